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
  /// Where the sound last started would be cut off now.
  struct Cut {
    std::size_t framesLeft = 0;  // of that sound, not yet heard; 0 when it is over
    std::int64_t at = -1;        // the output's own mark of the place; -1: none
  };
  /// Finds the cut; changes nothing.
  virtual Cut FindCut() = 0;
  /// Drops whatever is still to play from `cut` on (all of it, with a Cut{}) and plays `lead` and then
  /// `sound` there, both interleaved stereo; the player makes `lead` from the frames left at `cut`.
  virtual bool Replace(const Cut& cut, const std::vector<std::int16_t>& lead, const std::vector<std::int16_t>& sound) = 0;
  /// The last sound has been heard to its end; the stream may stop asking for data.
  virtual void Quiet() {}
  /// True for a stream that costs nothing once quiet and takes long to make again: the player keeps it
  /// through any silence instead of closing it after its idle time.
  virtual bool KeptAtRest() const { return false; }
  /// The server went away or failed under the open stream: the next play opens a new one.
  virtual bool Lost() const { return false; }
  virtual void Close() = 0;
  /// The worker's thread is about to end.
  virtual void ThreadEnd() {}
  /// True for an output whose first ms may be lost at opening, so a little silence goes first.
  virtual bool NeedsLeadIn() const { return true; }
  /// What goes ahead of every sound at least, in ms: a server that places a write "as soon as
  /// possible" may place its first frames a moment in the past, and those are never heard.
  virtual int LeadMs() const { return 0; }
};

// Each output opens its library (a file name, as dlopen takes it) at the first play; a library missing, or
// lacking a function the player needs, makes every play silence.

/// libpulse's asynchronous API, opened with dlopen at the first play: PulseAudio, or PipeWire through
/// pipewire-pulse. `server` ("unix:/run/user/1000/pulse/native") empty for the default one.
std::unique_ptr<SoundOutput> MakePulseOutput(const std::string& library, const std::string& server);

/// The graph's period that the game asks PipeWire for while it plays, in frames at 48 kHz, through
/// PipeWire's own API or pipewire-pulse: its onset and its wakeups.
inline constexpr int kPipeWirePeriodFrames = 512;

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
std::unique_ptr<SoundOutput> MakeDesktopOutput(const std::string& pipewireLibrary = "libpipewire-0.3.so.0",
                                               const std::string& pulseLibrary = "libpulse.so.0",
                                               const std::string& alsaLibrary = "libasound.so.2");

}  // namespace thump
