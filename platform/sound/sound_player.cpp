// Sound: one output stream, fed by a worker thread that sleeps while idle. The output library is
// opened at the first play, so nothing of it is loaded before the first window.
#include "platform/sound/sound_player.h"
#include "platform/sound/output_choice.h"
#include "platform/sound/sound_output.h"
#include "platform/sound/wave_decoder.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace thump {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChannels = 2;
constexpr int kFirstRate = 44100;  // the rate a wave is checked at before any stream tells its own
constexpr int kFadeMs = 3;  // of fade when a sound is cut off
constexpr int kLeadInMs = 5;
// With no device at all, every probe may print the audio library's complaints: probe ever less often.
constexpr auto kFirstRetry = std::chrono::seconds(5);
constexpr auto kLongestRetry = std::chrono::seconds(60);
constexpr std::size_t kMaxCachedSounds = 64;
constexpr std::size_t kMaxCachedSamples = 32u * 1024 * 1024;  // 64 MB of decoded sound at most
constexpr auto kExitWait = std::chrono::milliseconds(300);
// The sound is heard a little after it was handed over: the stream is told it is over only later.
constexpr auto kQuietMargin = std::chrono::milliseconds(250);

// A wave decoded for one rate.
struct Decoded {
  int rate = 0;
  std::vector<std::int16_t> samples;
};
using Samples = std::shared_ptr<const Decoded>;

Samples Decode(const std::string& path, int rate, wave::FileIdentity* identity) {
  std::vector<std::int16_t> out = wave::DecodeFile(path, wave::Target{rate, static_cast<int>(kChannels)}, identity);
  if (out.empty()) return nullptr;
  return std::make_shared<const Decoded>(Decoded{rate, std::move(out)});
}

}  // namespace

class StreamSoundPlayer::Worker {
 public:
  explicit Worker(Options options) : options_(std::move(options)), output_(MakeOutput(options_)) {
    std::lock_guard lock(RegistryMutex());
    Registry().insert(this);
  }

  ~Worker() {
    {
      std::lock_guard lock(RegistryMutex());
      Registry().erase(this);
    }
    AskToQuit();
    if (thread_.joinable()) thread_.join();
  }

  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Request(const std::string& path) {
    if (!Started()) {
      std::lock_guard lock(mutex_);
      ++stats_.failed;
      return;
    }
    {
      std::lock_guard lock(mutex_);
      if (quit_) return;
      pending_ = path;  // a play still waiting is superseded, as the new sound cuts off the old
      ++requested_;
    }
    wake_.notify_one();
  }

  bool WaitIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return handled_.wait_for(lock, timeout, [&] { return done_ == requested_ || stopped_; });
  }

  bool DeviceOpen() const { return deviceOpen_.load(); }

  Stats stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
  }

  static void CloseAllForExit() noexcept {
    std::lock_guard registryLock(RegistryMutex());
    for (Worker* worker : Registry()) {
      worker->AskToQuit();
      std::unique_lock lock(worker->mutex_);
      worker->handled_.wait_for(lock, kExitWait, [&] { return worker->stopped_; });
    }
  }

 private:
  static std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::set<Worker*>& Registry() {
    static std::set<Worker*> workers;
    return workers;
  }

  // The thread starts at the first play, so a game that never plays has none. A process at its limit
  // of threads cannot start it: that play is silence, the game goes on, and the next play tries again.
  bool Started() {
    if (thread_.joinable()) return true;
    {
      std::lock_guard lock(mutex_);
      if (quit_) return false;
      stopped_ = false;
    }
    try {
      thread_ = std::thread([this] { Run(); });
      return true;
    } catch (const std::system_error& error) {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      if (!saidNoThread_) std::fprintf(stderr, "thumpaloo: no sound: cannot start the sound thread: %s\n", error.what());
      saidNoThread_ = true;
      return false;
    }
  }

  void AskToQuit() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_one();
  }

  void Run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
      if (pending_) {
        const std::string path = std::move(*pending_);
        pending_.reset();
        const std::uint64_t ticket = requested_;
        lock.unlock();
        if (options_.beforePlay) options_.beforePlay();
        const bool played = Play(path);
        lock.lock();
        ++(played ? stats_.played : stats_.failed);
        done_ = ticket;
        handled_.notify_all();
      } else if (open_) {
        const Clock::time_point now = Clock::now();
        if (!quiet_ && now >= quietAt_ + kQuietMargin) {
          lock.unlock();
          output_->Quiet();  // the sound is over: the stream need not be fed until the next one
          lock.lock();
          quiet_ = true;
        } else if (now >= quietAt_ + options_.idleClose) {
          lock.unlock();
          CloseOutput();
          lock.lock();
        } else {
          wake_.wait_until(lock, quiet_ ? quietAt_ + options_.idleClose : quietAt_ + kQuietMargin);
        }
      } else {
        wake_.wait(lock);  // no timeout: nothing of ours wakes while the game is quiet
      }
    }
    lock.unlock();
    CloseOutput();
    output_->ThreadEnd();
    lock.lock();
    stopped_ = true;
    handled_.notify_all();
  }

  // The library is opened on the first play, here on the worker, so no start-up waits for it.
  bool EnsureLoaded() {
    if (loaded_) return true;
    if (loadTried_) return false;
    loadTried_ = true;
    loaded_ = output_->Load();
    if (loaded_) return true;
    std::lock_guard lock(mutex_);
    ++stats_.openFailures;
    return false;
  }

  // Whatever a wave throws (an allocation that fails, most likely) costs that wave, never the process.
  bool Play(const std::string& path) {
    try {
      return PlayOrThrow(path);
    } catch (...) {
      return false;
    }
  }

  bool PlayOrThrow(const std::string& path) {
    if (!EnsureLoaded()) return false;
    Samples samples = Load(path, rate_);
    if (!samples) return false;  // the sound still playing goes on
    const bool fresh = !open_;
    if (!EnsureOpen()) return false;
    if (output_->Rate() != rate_) {  // a stream at another rate than the last: decoded anew for it
      rate_ = output_->Rate();
      samples = Load(path, rate_);
      if (!samples) return false;
    }
    const std::size_t rate = static_cast<std::size_t>(rate_);
    // A stream just started may lose its first ms; a little silence ahead keeps the sound whole.
    std::vector<std::int16_t> lead = fresh ? (output_->NeedsLeadIn() ? std::vector<std::int16_t>(rate * kLeadInMs / 1000 * kChannels, 0)
                                                                     : std::vector<std::int16_t>())
                                           : FadeOfCurrent(output_->FramesLeft());
    lead.resize(std::max(lead.size(), rate * static_cast<std::size_t>(output_->LeadMs()) / 1000 * kChannels), 0);
    const bool queued = output_->Replace(lead, samples->samples);
    current_ = queued ? samples : nullptr;
    if (!queued) return false;
    const std::size_t frames = (lead.size() + samples->samples.size()) / kChannels;
    std::lock_guard lock(mutex_);
    quietAt_ = Clock::now() + std::chrono::microseconds(static_cast<long long>(frames * 1'000'000 / rate));
    quiet_ = false;
    return true;
  }

  // The next few ms of the sound being cut off, faded to silence: a cut in mid-wave would click.
  std::vector<std::int16_t> FadeOfCurrent(std::size_t left) const {
    const std::size_t total = current_ ? current_->samples.size() / kChannels : 0;
    if (left == 0 || left > total) return {};
    const std::size_t at = (total - left) * kChannels;
    const std::size_t frames = std::min(left, static_cast<std::size_t>(rate_) * kFadeMs / 1000);
    std::vector<std::int16_t> fade(frames * kChannels);
    for (std::size_t f = 0; f < frames; ++f) {
      const float gain = static_cast<float>(frames - f) / static_cast<float>(frames + 1);
      for (std::size_t c = 0; c < kChannels; ++c) {
        const std::size_t i = f * kChannels + c;
        fade[i] = static_cast<std::int16_t>(static_cast<float>(current_->samples[at + i]) * gain);
      }
    }
    return fade;
  }

  // A refused file is decoded once: it is tried again only when it is no longer the same file.
  Samples Load(const std::string& path, int rate) {
    if (const auto found = cache_.find(path); found != cache_.end() && found->second->rate == rate) {
      return found->second;
    }
    const std::optional<wave::FileIdentity> now = wave::IdentityOf(path);
    if (!now) return nullptr;  // missing, or a pipe or a directory: nothing to decode
    if (const auto refused = refused_.find(path); refused != refused_.end() && refused->second == *now) {
      return nullptr;
    }
    wave::FileIdentity read = *now;
    {
      std::lock_guard lock(mutex_);
      ++stats_.decodes;
    }
    Samples samples = Decode(path, rate, &read);
    if (!samples) {
      if (refused_.size() >= kMaxCachedSounds) refused_.clear();
      refused_[path] = read;
      return nullptr;
    }
    refused_.erase(path);
    if (cache_.size() >= kMaxCachedSounds || cachedSamples_ + samples->samples.size() > kMaxCachedSamples) {
      cache_.clear();
      cachedSamples_ = 0;
    }
    cache_[path] = samples;
    cachedSamples_ += samples->samples.size();
    return samples;
  }

  bool EnsureOpen() {
    if (open_) return true;
    const Clock::time_point now = Clock::now();
    if (now < retryAt_) return false;  // no device a moment ago: don't pay for the probe on every play
    if (!output_->Open()) {
      {
        std::lock_guard lock(mutex_);
        ++stats_.openFailures;
      }
      retryAt_ = now + retryDelay_;
      retryDelay_ = std::min<Clock::duration>(retryDelay_ * 2, kLongestRetry);
      return false;
    }
    retryDelay_ = kFirstRetry;
    std::lock_guard lock(mutex_);
    open_ = true;
    deviceOpen_ = true;
    ++stats_.opens;
    return true;
  }

  void CloseOutput() {
    output_->Close();
    current_ = nullptr;
    std::lock_guard lock(mutex_);
    open_ = false;
    deviceOpen_ = false;
  }

  const Options options_;
  const std::unique_ptr<SoundOutput> output_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  mutable std::condition_variable handled_;
  std::optional<std::string> pending_;
  std::uint64_t requested_ = 0;
  std::uint64_t done_ = 0;
  bool quit_ = false;
  bool stopped_ = true;  // no thread runs
  bool saidNoThread_ = false;
  Stats stats_;
  std::atomic<bool> deviceOpen_{false};
  bool open_ = false;  // changed by the worker under mutex_
  Clock::time_point quietAt_{};  // when the sound last started ends
  bool quiet_ = true;

  // Touched by the worker thread only.
  bool loadTried_ = false;
  bool loaded_ = false;
  int rate_ = kFirstRate;
  Clock::time_point retryAt_{};
  Clock::duration retryDelay_ = kFirstRetry;
  std::unordered_map<std::string, Samples> cache_;
  std::size_t cachedSamples_ = 0;
  std::unordered_map<std::string, wave::FileIdentity> refused_;  // as the file was when refused
  Samples current_;  // the sound last queued

  std::thread thread_;
};

StreamSoundPlayer::StreamSoundPlayer() : StreamSoundPlayer(Options{}) {}
StreamSoundPlayer::StreamSoundPlayer(Options options) : worker_(std::make_unique<Worker>(std::move(options))) {}
StreamSoundPlayer::~StreamSoundPlayer() = default;

void StreamSoundPlayer::PlaySoundAsync(const std::string& path) { worker_->Request(path); }
bool StreamSoundPlayer::WaitIdle(std::chrono::milliseconds timeout) const { return worker_->WaitIdle(timeout); }
bool StreamSoundPlayer::DeviceOpen() const { return worker_->DeviceOpen(); }
StreamSoundPlayer::Stats StreamSoundPlayer::stats() const { return worker_->stats(); }

namespace detail {
void CloseAudioForExit() noexcept { StreamSoundPlayer::Worker::CloseAllForExit(); }
}  // namespace detail

}  // namespace thump
