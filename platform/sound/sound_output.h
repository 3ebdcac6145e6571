#pragma once
// Where the sound player's samples go: one stream of interleaved S16 stereo, opened at the first play
// and closed after a silence. The player's worker is the only caller.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace thump {

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;

  /// Opens the audio library; false when it is missing or lacks a function. Called until it succeeds once.
  virtual bool Load() = 0;
  /// Opens the device or stream; false when there is none.
  virtual bool Open() = 0;
  /// The stream's sample rate once open: the sounds are decoded at it, so nothing resamples them again.
  virtual int Rate() const = 0;
  /// Frames of the sound last started that are not yet heard; 0 when it is over.
  virtual std::size_t FramesLeft() = 0;
  /// Drops whatever is still to play and plays `lead` and then `sound`, both interleaved stereo.
  virtual bool Replace(const std::vector<std::int16_t>& lead, const std::vector<std::int16_t>& sound) = 0;
  /// The last sound has been heard to its end; the stream may stop asking for data.
  virtual void Quiet() {}
  virtual void Close() = 0;
  /// The worker's thread is about to end.
  virtual void ThreadEnd() {}
  /// True for an output whose first ms may be lost at opening, so a little silence goes first.
  virtual bool NeedsLeadIn() const { return true; }
  /// What goes ahead of every sound at least, in ms: a server that places a write "as soon as
  /// possible" may place its first frames a moment in the past, and those are never heard.
  virtual int LeadMs() const { return 0; }
};

/// SDL2, opened with dlopen at the first play: `driver` as SDL names it, empty for its own choice.
std::unique_ptr<SoundOutput> MakeSdlOutput(const std::string& library, const std::string& driver);

/// libpulse's asynchronous API, opened with dlopen at the first play: PulseAudio, or PipeWire through
/// pipewire-pulse. `server` empty for the default one.
std::unique_ptr<SoundOutput> MakePulseOutput(const std::string& library, const std::string& server);

#ifndef THUMPALOO_PIPEWIRE_PERIOD
#define THUMPALOO_PIPEWIRE_PERIOD 512
#endif
/// The graph's period that PipeWire's output asks for while it plays, in frames at 48 kHz.
inline constexpr int kPipeWirePeriodFrames = THUMPALOO_PIPEWIRE_PERIOD;

/// PipeWire's own API (libpipewire-0.3), opened with dlopen at the first play. `remote` is the daemon's
/// socket, a name in XDG_RUNTIME_DIR or a path; empty for the default one.
std::unique_ptr<SoundOutput> MakePipeWireOutput(const std::string& library, const std::string& remote);

/// ALSA (libasound), opened with dlopen at the first play: `device` as ALSA names it, empty for "default".
std::unique_ptr<SoundOutput> MakeAlsaOutput(const std::string& library, const std::string& device);

/// What PipeWire's daemon serves, as its registry lists it.
struct PipeWireSurvey {
  bool answers = false;      // a daemon took the connection and answered
  bool audioSink = false;    // it has a sound device (a node of class Audio/Sink)
  bool pulseBridge = false;  // pipewire-pulse is among its clients: the pulse socket is PipeWire's
};
enum class DesktopSound { kPipeWire, kPulse };
/// Which output plays on this desktop; `pulseSocket`: a pulse server's socket is there to reach.
DesktopSound ChooseDesktopSound(const PipeWireSurvey& pipewire, bool pulseSocket);

/// PipeWire's own output where PipeWire serves the desktop's sound, else libpulse; chosen at the first open.
/// Where no sound server answers at all, ALSA, until one does.
std::unique_ptr<SoundOutput> MakeDesktopOutput(const std::string& pipewireLibrary, const std::string& pulseLibrary,
                                               const std::string& alsaLibrary);

}  // namespace thump
