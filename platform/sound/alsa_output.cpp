// ALSA as the sound output, for a desktop with no sound server: a thread of ours hands the device a few
// periods at a time from the sound in memory, so a cut-off's fade follows the last frame the device took
// and the device never holds more than a short while of the old sound. The thread sleeps once a sound and
// its trailing silence are written; the device stops between sounds and is closed after the player's idle
// time. libasound is opened with dlopen at the first play, as libpulse is, so start-up loads none of it.
#include "platform/sound/dl_symbol.h"
#include "platform/sound/sound_fade.h"
#include "platform/sound/sound_output.h"

#include <alsa/asoundlib.h>  // types and constants only; the functions come from AlsaApi

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace thump {
namespace {

constexpr unsigned kChannels = 2;
constexpr unsigned kPreferredRate = 44100;  // the rate the game's sounds are made at
constexpr snd_pcm_uframes_t kPeriodFrames = 512;  // ~12 ms: the onset and the wakeups while a sound plays
constexpr snd_pcm_uframes_t kPeriods = 4;
constexpr snd_pcm_uframes_t kAheadPeriods = 3;  // what the device holds of ours at most: the cut-off's delay
constexpr unsigned kStartMs = 5;  // of silence ahead of a sound on a device that had stopped
constexpr auto kStall = std::chrono::seconds(2);  // a device that takes nothing for this long has failed
constexpr std::size_t kMaxSoundFrames = 48000u * 60;  // a minute at most, as the other outputs hold

#define THUMPALOO_ALSA_FUNCTIONS(X)                                                                              \
  X(snd_lib_error_set_handler) X(snd_strerror) X(snd_pcm_open) X(snd_pcm_close) X(snd_pcm_hw_params_malloc)    \
  X(snd_pcm_hw_params_free) X(snd_pcm_hw_params_any) X(snd_pcm_hw_params_set_rate_resample)                     \
  X(snd_pcm_hw_params_set_access) X(snd_pcm_hw_params_set_format) X(snd_pcm_hw_params_set_channels)             \
  X(snd_pcm_hw_params_set_rate_near) X(snd_pcm_hw_params_set_period_size_near)                                  \
  X(snd_pcm_hw_params_set_buffer_size_near) X(snd_pcm_hw_params) X(snd_pcm_hw_params_get_period_size)           \
  X(snd_pcm_hw_params_get_buffer_size) X(snd_pcm_sw_params_malloc) X(snd_pcm_sw_params_free)                    \
  X(snd_pcm_sw_params_current) X(snd_pcm_sw_params_set_start_threshold) X(snd_pcm_sw_params_set_avail_min)      \
  X(snd_pcm_sw_params) X(snd_pcm_writei) X(snd_pcm_avail) X(snd_pcm_recover)                                   \
  X(snd_pcm_drop) X(snd_pcm_prepare)

struct AlsaApi {
  THUMPALOO_DL_FUNCTIONS(THUMPALOO_ALSA_FUNCTIONS)
};

// libasound prints its own complaints on every open that fails; the output says why once, itself.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

class AlsaOutput final : public SoundOutput {
 public:
  AlsaOutput(std::string library, std::string device)
      : library_(std::move(library)), device_(device.empty() ? "default" : std::move(device)) {}
  ~AlsaOutput() override { Close(); }

  bool Load() override {
    alsa_ = LoadLibraryFunctions<AlsaApi>(library_);
    if (alsa_ == nullptr) return false;
    static std::once_flag quieted;
    std::call_once(quieted, [this] { alsa_->snd_lib_error_set_handler(&QuietAlsa); });
    return true;
  }

  bool Open() override {
    if (pcm_ != nullptr) return true;
    // Non-blocking, so a device another program holds is refused at once instead of waited for; the
    // writes stay non-blocking too, and every wait for the device has a deadline.
    if (const int err = alsa_->snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK); err < 0) {
      pcm_ = nullptr;
      return Fail(err);
    }
    if (const int err = Configure(); err < 0) return Fail(err);
    failed_ = false;
    stop_ = false;
    try {
      feeder_ = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "thumpaloo-alsa");  // as `top -H` and perf show it
        Feed();
      });
    } catch (const std::system_error&) {
      Say("no thread to feed the device");
      Close();
      return false;
    }
    return true;
  }

  int Rate() const override { return static_cast<int>(rate_); }

  std::size_t FramesLeft() override {
    std::lock_guard lock(mutex_);
    const std::size_t end = leadFrames_ + soundFrames_;
    return at_ >= end ? 0 : std::min(soundFrames_, end - at_);
  }

  bool Replace(const std::vector<std::int16_t>& lead, const std::vector<std::int16_t>& sound) override {
    if (pcm_ == nullptr || failed_) return false;
    if (sound.size() / kChannels > kMaxSoundFrames) return false;
    // Built before the lock: nothing that can throw runs while the feeder may wait for it.
    const std::size_t startFrames = rate_ * kStartMs / 1000;
    std::vector<std::int16_t> all;
    all.reserve(startFrames * kChannels + lead.size() + sound.size());
    all.insert(all.end(), lead.begin(), lead.end());
    all.insert(all.end(), sound.begin(), sound.end());
    {
      std::lock_guard lock(mutex_);
      // The feeder may have handed the device more of the old sound since the player made its fade:
      // the fade is made again from the frame after the last one handed over.
      std::size_t leadFrames = lead.size() / kChannels;
      const std::size_t oldEnd = leadFrames_ + soundFrames_;
      FadeOldInto(all, leadFrames, samples_, at_, oldEnd, kChannels);
      // A device that stopped after the last sound may lose the first ms of its new start.
      if (dropAsked_ || (at_ >= oldEnd && tailLeft_ == 0)) {
        all.insert(all.begin(), startFrames * kChannels, 0);  // within what was reserved: no allocation
        leadFrames += startFrames;
      }
      samples_.swap(all);
      leadFrames_ = leadFrames;
      soundFrames_ = sound.size() / kChannels;
      at_ = 0;
      tailLeft_ = buffer_;
      dropAsked_ = false;
    }
    wake_.notify_one();
    return true;
  }

  // Heard to its end: the device is stopped, so it wakes no one until the next sound.
  void Quiet() override {
    if (pcm_ == nullptr) return;
    {
      std::lock_guard lock(mutex_);
      at_ = leadFrames_ + soundFrames_;
      tailLeft_ = 0;
      dropAsked_ = true;
    }
    wake_.notify_one();
  }

  bool NeedsLeadIn() const override { return false; }  // the output puts its own ahead of every start

  void Close() override {
    if (feeder_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        stop_ = true;
      }
      wake_.notify_one();
      feeder_.join();
    }
    if (pcm_ != nullptr) alsa_->snd_pcm_close(pcm_);
    pcm_ = nullptr;
    std::lock_guard lock(mutex_);
    samples_.clear();
    samples_.shrink_to_fit();
    at_ = leadFrames_ = soundFrames_ = tailLeft_ = 0;
    dropAsked_ = false;
  }

 private:
  // S16 stereo at a rate the device plays without converting, a short period, and a start at the first frame.
  int Configure() {
    snd_pcm_hw_params_t* hw = nullptr;
    if (const int err = alsa_->snd_pcm_hw_params_malloc(&hw); err < 0) return err;
    rate_ = kPreferredRate;
    snd_pcm_uframes_t period = kPeriodFrames;
    snd_pcm_uframes_t buffer = kPeriodFrames * kPeriods;
    int err = alsa_->snd_pcm_hw_params_any(pcm_, hw);
    // No resampling in libasound: the player decodes the sounds at whatever rate the device takes.
    if (err >= 0) err = alsa_->snd_pcm_hw_params_set_rate_resample(pcm_, hw, 0);
    if (err >= 0) err = alsa_->snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err >= 0) err = alsa_->snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16);
    if (err >= 0) err = alsa_->snd_pcm_hw_params_set_channels(pcm_, hw, kChannels);
    if (err >= 0) err = alsa_->snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate_, nullptr);
    if (err >= 0) err = alsa_->snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, nullptr);
    if (err >= 0) err = alsa_->snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer);
    if (err >= 0) err = alsa_->snd_pcm_hw_params(pcm_, hw);
    if (err >= 0) err = alsa_->snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    if (err >= 0) err = alsa_->snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    alsa_->snd_pcm_hw_params_free(hw);
    if (err < 0) return err;
    if (rate_ < 8000 || rate_ > 192000 || period == 0 || buffer < period) return -EINVAL;
    period_ = period;
    buffer_ = buffer;
    // A device whose buffer is long (dmix's) is not filled: what it holds of the old sound delays a cut-off.
    ahead_ = std::max(period_, std::min(buffer_, kAheadPeriods * period_));
    snd_pcm_sw_params_t* sw = nullptr;
    if ((err = alsa_->snd_pcm_sw_params_malloc(&sw)) < 0) return err;
    err = alsa_->snd_pcm_sw_params_current(pcm_, sw);
    if (err >= 0) err = alsa_->snd_pcm_sw_params_set_start_threshold(pcm_, sw, 1);
    if (err >= 0) err = alsa_->snd_pcm_sw_params_set_avail_min(pcm_, sw, period_);
    if (err >= 0) err = alsa_->snd_pcm_sw_params(pcm_, sw);
    alsa_->snd_pcm_sw_params_free(sw);
    return err;
  }

  // The feeder's thread: the sound, then a buffer of silence (so a device that runs on past our last
  // frame plays nothing stale), then it sleeps until the next sound. While it feeds, it sleeps until a
  // period of room has opened, by the device's own count of what it holds: a device's readiness to poll
  // means a different fill level on each plugin, and a wait on the wrong one spins.
  void Feed() {
    using Clock = std::chrono::steady_clock;
    std::vector<std::int16_t> chunk(ahead_ * kChannels);
    std::size_t pending = 0;  // frames of `chunk` taken from the sound and not yet written
    std::size_t written = 0;
    snd_pcm_sframes_t lastAvail = -1;
    Clock::time_point moved = Clock::now();  // when the device last took a frame, or was first asked to
    std::unique_lock lock(mutex_);
    while (!stop_) {
      if (dropAsked_) {
        dropAsked_ = false;
        pending = 0;
        lock.unlock();
        alsa_->snd_pcm_drop(pcm_);
        alsa_->snd_pcm_prepare(pcm_);
        lock.lock();
        continue;
      }
      if (pending == 0 && at_ >= leadFrames_ + soundFrames_ && tailLeft_ == 0) {
        wake_.wait(lock);  // no timeout: nothing of ours wakes while no sound plays
        lastAvail = -1;
        moved = Clock::now();
        continue;
      }
      lock.unlock();
      const snd_pcm_sframes_t avail = alsa_->snd_pcm_avail(pcm_);
      if (avail < 0) {
        const bool recovered = alsa_->snd_pcm_recover(pcm_, static_cast<int>(avail), 1) >= 0;
        lock.lock();
        if (!recovered) return Broke("the device failed");
        continue;
      }
      const Clock::time_point now = Clock::now();
      if (avail != lastAvail) moved = now;
      lastAvail = avail;
      const snd_pcm_uframes_t held = buffer_ - std::min<snd_pcm_uframes_t>(static_cast<snd_pcm_uframes_t>(avail), buffer_);
      const snd_pcm_uframes_t step = std::min(period_, ahead_);
      if (held + step > ahead_) {
        if (now - moved > kStall) {
          lock.lock();
          return Broke("the device stopped taking sound");
        }
        // Until the device has played what stands between it and a period of room.
        const auto frames = static_cast<long long>(held + step - ahead_);
        std::this_thread::sleep_for(std::chrono::microseconds(std::max(1000LL, frames * 1'000'000 / rate_)));
        lock.lock();
        continue;
      }
      const std::size_t room = ahead_ - held;
      if (pending == 0) {
        lock.lock();
        pending = Take(chunk, room);
        written = 0;
        lock.unlock();
      }
      const std::size_t n = std::min(pending, room);
      const snd_pcm_sframes_t wrote = alsa_->snd_pcm_writei(pcm_, chunk.data() + written * kChannels, n);
      if (wrote == -EAGAIN) {
        std::this_thread::sleep_for(std::chrono::microseconds(period_ * 1'000'000 / rate_));
      } else if (wrote < 0) {
        if (alsa_->snd_pcm_recover(pcm_, static_cast<int>(wrote), 1) < 0) {
          lock.lock();
          return Broke("the device failed");
        }
      } else {
        pending -= static_cast<std::size_t>(wrote);
        written += static_cast<std::size_t>(wrote);
      }
      lock.lock();
    }
  }

  // With the lock held: up to `room` frames of what is next, the sound and then its trailing silence.
  std::size_t Take(std::vector<std::int16_t>& chunk, std::size_t room) {
    const std::size_t end = leadFrames_ + soundFrames_;
    const std::size_t fromSound = at_ < end ? std::min(room, end - at_) : 0;
    std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(at_ * kChannels), fromSound * kChannels, chunk.begin());
    at_ += fromSound;
    const std::size_t silence = std::min(room - fromSound, tailLeft_);
    std::fill_n(chunk.begin() + static_cast<std::ptrdiff_t>(fromSound * kChannels), silence * kChannels, 0);
    tailLeft_ -= silence;
    return fromSound + silence;
  }

  // With the lock held, on the feeder, which then ends: the device is given up until the player closes it.
  void Broke(const char* why) {
    failed_ = true;
    Say(why);
    at_ = leadFrames_ + soundFrames_;
    tailLeft_ = 0;
  }

  bool Fail(int err) {
    Say(alsa_->snd_strerror(err));
    Close();
    return false;
  }

  void Say(const char* why) {
    if (said_.exchange(true)) return;
    std::fprintf(stderr, "thumpaloo: no sound: ALSA: %s: %s\n", device_.c_str(), why);
  }

  const std::string library_;
  const std::string device_;
  const AlsaApi* alsa_ = nullptr;
  snd_pcm_t* pcm_ = nullptr;
  unsigned rate_ = kPreferredRate;
  snd_pcm_uframes_t period_ = kPeriodFrames;
  snd_pcm_uframes_t buffer_ = kPeriodFrames * kPeriods;
  snd_pcm_uframes_t ahead_ = kPeriodFrames * kAheadPeriods;
  std::atomic<bool> said_{false};  // stderr once for this output, however often it is retried
  std::atomic<bool> failed_{false};  // the device stopped or failed under the feeder
  std::thread feeder_;

  // Shared with the feeder.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::int16_t> samples_;  // the lead, then the sound
  std::size_t leadFrames_ = 0;
  std::size_t soundFrames_ = 0;
  std::size_t at_ = 0;  // the next frame handed to the device
  std::size_t tailLeft_ = 0;  // frames of silence still to follow the sound
  bool dropAsked_ = false;
  bool stop_ = false;
};

}  // namespace

std::unique_ptr<SoundOutput> MakeAlsaOutput(const std::string& library, const std::string& device) {
  return std::make_unique<AlsaOutput>(library, device);
}

}  // namespace thump
