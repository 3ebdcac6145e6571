#pragma once

#include "rules/services.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace thump {

/// Plays waves on one output stream, from a worker thread that starts at the first play and sleeps
/// while idle; while the process can start no thread more, plays are silence. The stream opens
/// on the first play and closes after `idleClose` of silence, so a paused game costs no wakeups.
/// The sound server's own library is the output: PipeWire's where PipeWire serves the desktop's sound,
/// else libpulse, and ALSA where no server answers; SDL2 is the other, for the tests' dummy and disk
/// drivers. Each is opened with dlopen at the first play.
class StreamSoundPlayer final : public SoundPlayer {
 public:
  enum class Output { kDesktop, kPulse, kPipeWire, kAlsa, kSdl };
  struct Options {
    /// kDesktop chooses kPipeWire or kPulse at the first play, each with its defaults, or kAlsa where
    /// no sound server answers.
    Output output = Output::kDesktop;
    /// For kSdl: the SDL audio driver ("pulseaudio", "alsa", "dummy", "disk", ...); empty for SDL's
    /// own choice. For kPulse: the server ("unix:/run/user/1000/pulse/native"); for kPipeWire: the
    /// daemon's socket ("pipewire-0", or a path); for kAlsa: the device ("default", "hw:1");
    /// empty for the default.
    std::string driver;
    /// The library, opened by the worker at the first play; empty for the output's own
    /// ("libpulse.so.0", "libpipewire-0.3.so.0", "libasound.so.2", "libSDL2-2.0.so.0"). Missing, or lacking a function
    /// the player needs: every play is silence.
    std::string library;
    /// Silence after which the stream is closed.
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
