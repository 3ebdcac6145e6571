// Sound: one output stream, fed by a worker thread that sleeps while idle. The output library is
// opened at the first play, so nothing of it is loaded before the first window.
#include "platform/sound/sound_player.h"
#include "platform/sound/sound_output.h"
#include "platform/sound/sound_playback.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>

namespace thump {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kExitWait = std::chrono::milliseconds(300);
// The sound is heard a little after it was handed over: the stream is told it is over only later.
constexpr auto kQuietMargin = std::chrono::milliseconds(250);

}  // namespace

// The thread, its one pending play and the stats the other threads read; the play itself is the
// SoundPlayback's, which tells the worker what to count.
class StreamSoundPlayer::Worker final : private SoundPlayback::Events {
 public:
  explicit Worker(Options options)
      : options_(std::move(options)), playback_(options_.output ? options_.output() : MakeDesktopOutput(), *this) {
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
      thread_ = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "thumpaloo-sound");  // as `top -H` and the bench tell it apart
        Run();
      });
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
        const bool played = playback_.Play(path);
        lock.lock();
        ++(played ? stats_.played : stats_.failed);
        done_ = ticket;
        handled_.notify_all();
      } else if (playback_.open()) {
        const Clock::time_point now = Clock::now();
        if (!quiet_ && now >= quietAt_ + kQuietMargin) {
          lock.unlock();
          playback_.Quiet();  // the sound is over: the stream need not be fed until the next one
          lock.lock();
          quiet_ = true;
        } else if (quiet_ && playback_.keptAtRest()) {
          wake_.wait(lock);  // kept, quiet: nothing of ours wakes until the next play
        } else if (now >= quietAt_ + options_.idleClose) {
          lock.unlock();
          playback_.Close();
          lock.lock();
        } else {
          wake_.wait_until(lock, quiet_ ? quietAt_ + options_.idleClose : quietAt_ + kQuietMargin);
        }
      } else {
        wake_.wait(lock);  // no timeout: nothing of ours wakes while the game is quiet
      }
    }
    lock.unlock();
    playback_.Close();
    playback_.ThreadEnd();
    lock.lock();
    stopped_ = true;
    handled_.notify_all();
  }

  // What the play tells, kept under mutex_ with the rest of what the loop and the callers read.
  void OpenFailed() override {
    std::lock_guard lock(mutex_);
    ++stats_.openFailures;
  }
  void Opened() override {
    std::lock_guard lock(mutex_);
    deviceOpen_ = true;
    ++stats_.opens;
  }
  void Closed() override {
    std::lock_guard lock(mutex_);
    deviceOpen_ = false;
  }
  void Decoding() override {
    std::lock_guard lock(mutex_);
    ++stats_.decodes;
  }
  void Queued(std::chrono::microseconds length) override {
    std::lock_guard lock(mutex_);
    quietAt_ = Clock::now() + length;
    quiet_ = false;
  }

  const Options options_;
  SoundPlayback playback_;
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
  Clock::time_point quietAt_{};  // when the sound last started ends
  bool quiet_ = true;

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
