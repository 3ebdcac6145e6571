#pragma once

#include "platform/sound/sound_output.h"
#include "rules/services.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace thump {

/// Plays waves on one output stream, from a worker thread that starts at the first play and sleeps
/// while idle; while the process can start no thread more, plays are silence. The stream opens
/// on the first play and closes after `idleClose` of silence, so a paused game costs no wakeups;
/// PipeWire's stays open, out of the graph, since it wakes nothing then and is slow to make again.
/// The sound server's own library is the output: PipeWire's where PipeWire serves the desktop's sound,
/// else libpulse, and ALSA where no server answers, each opened with dlopen at the first play.
class StreamSoundPlayer final : public SoundPlayer {
 public:
  struct Options {
    /// Makes the output, once, with the player: one of sound_output.h's, on the server, device or
    /// library it names. Empty for the desktop's own (MakeDesktopOutput).
    std::function<std::unique_ptr<SoundOutput>()> output;
    /// Silence after which the stream is closed, unless its output keeps it at rest.
    std::chrono::milliseconds idleClose{3000};
    /// Runs on the worker before each play; lets tests hold the worker.
    std::function<void()> beforePlay;
  };

  struct Stats {
    int played = 0;  // sounds handed to an open device
    int failed = 0;  // plays ignored: missing or broken wave, or no device
    int opens = 0;   // times the device was opened
    int openFailures = 0;  // times no device could be opened; retried ever less often
    int decodes = 0;  // files read and decoded; a refused file is read again only once it has changed
  };

  StreamSoundPlayer();
  explicit StreamSoundPlayer(Options options);
  ~StreamSoundPlayer() override;
  StreamSoundPlayer(const StreamSoundPlayer&) = delete;
  StreamSoundPlayer& operator=(const StreamSoundPlayer&) = delete;

  /// Hands `path` to the worker and returns at once. The new sound cuts off the
  /// one still playing; a wave that cannot be played leaves it alone.
  void PlaySoundAsync(const std::string& path) override;

  /// Waits until every play asked for so far was handled; false on timeout.
  bool WaitIdle(std::chrono::milliseconds timeout) const;
  /// True while the audio device is open.
  bool DeviceOpen() const;
  Stats stats() const;

  class Worker;

 private:
  std::unique_ptr<Worker> worker_;
};

namespace detail {
/// Closes every open audio device, waiting a short bounded time for each: the ways out of the program call it.
void CloseAudioForExit() noexcept;
}  // namespace detail

}  // namespace thump
