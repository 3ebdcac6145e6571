// ALSA as the sound output, for a desktop with no sound server: a thread of ours hands the device a few
// periods at a time from the sound in memory, so a cut-off's fade follows the last frame the device took
// and the device never holds more than a short while of the old sound. The thread sleeps once a sound and
// its trailing silence are written; the device stops between sounds and is closed after the player's idle
// time.
#include "platform/sound/alsa_api.h"
#include "platform/sound/sound_fade.h"
#include "platform/sound/sound_length.h"
#include "platform/sound/sound_output.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace thump {
namespace {

constexpr unsigned kChannels = AlsaDevice::kChannels;
constexpr snd_pcm_uframes_t kAheadPeriods = 3;  // what the device holds of ours at most: the cut-off's delay
constexpr unsigned kStartMs = 5;  // of silence ahead of a sound on a device that had stopped
constexpr auto kStall = std::chrono::seconds(2);  // a device that takes nothing for this long has failed

class AlsaOutput final : public SoundOutput {
 public:
  AlsaOutput(std::string library, std::string device) : device_(std::move(library), std::move(device)) {}
  ~AlsaOutput() override { Close(); }

  bool Load() override { return device_.Load(); }

  bool Open() override {
    if (device_.IsOpen()) return true;
    if (!device_.Open()) {
      Close();
      return false;
    }
    // A device whose buffer is long (dmix's) is not filled: what it holds of the old sound delays a cut-off.
    ahead_ = std::max(device_.period(), std::min(device_.buffer(), kAheadPeriods * device_.period()));
    failed_ = false;
    stop_ = false;
    try {
      feeder_ = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "thumpaloo-alsa");  // as `top -H` and perf show it
        Feed();
      });
    } catch (const std::system_error&) {
      device_.Say("no thread to feed the device");
      Close();
      return false;
    }
    return true;
  }

  int Rate() const override { return static_cast<int>(device_.rate()); }

  Cut FindCut() override {
    std::lock_guard lock(mutex_);
    const std::size_t end = leadFrames_ + soundFrames_;
    return {at_ >= end ? 0 : std::min(soundFrames_, end - at_), -1};
  }

  // The fade is made again here from the feeder's place, so the cut's own place is not needed.
  bool Replace(const Cut&, const std::vector<std::int16_t>& lead, const std::vector<std::int16_t>& sound) override {
    if (!device_.IsOpen() || failed_) return false;
    if (sound.size() / kChannels > MaxSoundFrames(static_cast<int>(device_.rate()))) return false;
    // Built before the lock: nothing that can throw runs while the feeder may wait for it.
    const std::size_t startFrames = device_.rate() * kStartMs / 1000;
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
      tailLeft_ = device_.buffer();
      dropAsked_ = false;
    }
    wake_.notify_one();
    return true;
  }

  // Heard to its end: the device is stopped, so it wakes no one until the next sound.
  void Quiet() override {
    if (!device_.IsOpen()) return;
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
    device_.Close();
    std::lock_guard lock(mutex_);
    samples_.clear();
    samples_.shrink_to_fit();
    at_ = leadFrames_ = soundFrames_ = tailLeft_ = 0;
    dropAsked_ = false;
  }

 private:
  // The feeder's thread: the sound, then a buffer of silence (so a device that runs on past our last
  // frame plays nothing stale), then it sleeps until the next sound. While it feeds, it sleeps until a
  // period of room has opened, by the device's own count of what it holds: a device's readiness to poll
  // means a different fill level on each plugin, and a wait on the wrong one spins.
  void Feed() {
    using Clock = std::chrono::steady_clock;
    const unsigned rate = device_.rate();
    const snd_pcm_uframes_t period = device_.period();
    const snd_pcm_uframes_t buffer = device_.buffer();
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
        device_.Drop();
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
      const snd_pcm_sframes_t avail = device_.Avail();
      if (avail < 0) {
        const bool recovered = device_.Recover(avail);
        lock.lock();
        if (!recovered) return Broke("the device failed");
        continue;
      }
      const Clock::time_point now = Clock::now();
      if (avail != lastAvail) moved = now;
      lastAvail = avail;
      const snd_pcm_uframes_t held = buffer - std::min<snd_pcm_uframes_t>(static_cast<snd_pcm_uframes_t>(avail), buffer);
      const snd_pcm_uframes_t step = std::min(period, ahead_);
      if (held + step > ahead_) {
        if (now - moved > kStall) {
          lock.lock();
          return Broke("the device stopped taking sound");
        }
        // Until the device has played what stands between it and a period of room.
        const auto frames = static_cast<long long>(held + step - ahead_);
        std::this_thread::sleep_for(std::chrono::microseconds(std::max(1000LL, frames * 1'000'000 / rate)));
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
      const snd_pcm_sframes_t wrote = device_.Write(chunk.data() + written * kChannels, n);
      if (wrote == -EAGAIN) {
        std::this_thread::sleep_for(std::chrono::microseconds(period * 1'000'000 / rate));
      } else if (wrote < 0) {
        if (!device_.Recover(wrote)) {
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
    device_.Say(why);
    at_ = leadFrames_ + soundFrames_;
    tailLeft_ = 0;
  }

  AlsaDevice device_;
  snd_pcm_uframes_t ahead_ = AlsaDevice::kPeriodFrames * kAheadPeriods;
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
