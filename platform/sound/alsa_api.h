#pragma once
// libasound for the sound output: one playback device, opened non-blocking as S16 stereo at a rate it plays
// without converting, with a short period. Every call is the caller's to time; none of them waits for the
// device. libasound is opened with dlopen at the first play, as libpulse is, so start-up loads none of it.

#include <alsa/asoundlib.h>  // types and constants only; the functions come from AlsaApi

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

namespace thump {

struct AlsaApi;

class AlsaDevice {
 public:
  static constexpr unsigned kChannels = 2;  // the device's frames: interleaved S16 stereo
  static constexpr unsigned kPreferredRate = 44100;  // the rate the game's sounds are made at
  static constexpr snd_pcm_uframes_t kPeriodFrames = 512;  // ~12 ms: the onset and the wakeups while a sound plays
  static constexpr snd_pcm_uframes_t kPeriods = 4;

  AlsaDevice(std::string library, std::string device)
      : library_(std::move(library)), device_(device.empty() ? "default" : std::move(device)) {}
  ~AlsaDevice() { Close(); }
  AlsaDevice(const AlsaDevice&) = delete;
  AlsaDevice& operator=(const AlsaDevice&) = delete;

  /// Opens libasound and quiets its own complaints, once per process; false when it is missing or lacks a function.
  bool Load();
  /// Opens and configures the device; false, said once and closed, when it cannot.
  bool Open();
  bool IsOpen() const { return pcm_ != nullptr; }
  unsigned rate() const { return rate_; }
  snd_pcm_uframes_t period() const { return period_; }
  snd_pcm_uframes_t buffer() const { return buffer_; }
  /// Frames of room in the device's buffer, or a negative error.
  snd_pcm_sframes_t Avail();
  /// Writes up to `frames` frames from `samples`: how many the device took, or a negative error (-EAGAIN: none).
  snd_pcm_sframes_t Write(const std::int16_t* samples, snd_pcm_uframes_t frames);
  /// After an error from Avail or Write: false when the device cannot go on.
  bool Recover(snd_pcm_sframes_t err);
  /// Stops the device, dropping what it holds, and makes it ready to start at the next write.
  void Drop();
  void Close();
  /// Why there is no sound, on stderr once for this device, however often it is retried. Safe from any thread.
  void Say(const char* why);

 private:
  int Configure();
  bool Fail(int err);

  const std::string library_;
  const std::string device_;
  const AlsaApi* alsa_ = nullptr;
  snd_pcm_t* pcm_ = nullptr;
  unsigned rate_ = kPreferredRate;
  snd_pcm_uframes_t period_ = kPeriodFrames;
  snd_pcm_uframes_t buffer_ = kPeriodFrames * kPeriods;
  std::atomic<bool> said_{false};
};

}  // namespace thump
