#pragma once
// The play on the sound player's one output stream: the library loaded once, the stream opened with a
// back-off while there is no device, and each sound queued behind a lead-in or behind the fade of the one
// it cuts off. The player's worker thread drives it alone, so it takes no lock: what other threads read
// of it the worker learns through Events and keeps under its own.

#include "platform/sound/sound_output.h"
#include "platform/sound/wave_cache.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace thump {

class SoundPlayback {
 public:
  /// Told on the worker's thread at the moment each thing happens.
  class Events {
   public:
    virtual void OpenFailed() = 0;  // the library or the device could not be opened
    virtual void Opened() = 0;
    virtual void Closed() = 0;
    virtual void Decoding() = 0;  // a file is about to be read and decoded
    virtual void Queued(std::chrono::microseconds length) = 0;  // a sound and its lead, `length` long, handed over

   protected:
    ~Events() = default;
  };

  SoundPlayback(std::unique_ptr<SoundOutput> output, Events& events);
  SoundPlayback(const SoundPlayback&) = delete;
  SoundPlayback& operator=(const SoundPlayback&) = delete;

  /// Queues the wave at `path`, cutting off the sound still playing; false when it cannot be played,
  /// and then the sound still playing goes on.
  bool Play(const std::string& path);
  bool open() const { return open_; }
  /// The last sound has been heard to its end.
  void Quiet() { output_->Quiet(); }
  /// The stream is kept through any silence once quiet, not closed after the idle time.
  bool keptAtRest() const { return output_->KeptAtRest(); }
  void Close();
  /// The worker's thread is about to end.
  void ThreadEnd() { output_->ThreadEnd(); }

 private:
  using Clock = std::chrono::steady_clock;

  bool EnsureLoaded();
  void Report(const std::string& what);
  bool PlayOrThrow(const std::string& path);
  std::vector<std::int16_t> FadeOfCurrent(std::size_t left) const;
  bool EnsureOpen();

  const std::unique_ptr<SoundOutput> output_;
  Events& events_;
  bool reported_ = false;  // a fault of ours was said on stderr
  bool loadTried_ = false;
  bool loaded_ = false;
  bool open_ = false;
  int rate_;
  Clock::time_point retryAt_{};
  Clock::duration retryDelay_;
  WaveCache cache_;
  WaveCache::Samples current_;  // the sound last queued
};

}  // namespace thump
