#pragma once
// A real sound server for the player's tests: started by the test, in a private XDG_RUNTIME_DIR, and
// ended with it, however it ends. Its null sink's monitor is recorded through the pulse protocol,
// which PulseAudio and pipewire-pulse both speak.

#include "platform/sound/sound_player.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace thump::testing_support {

/// Starts `argv` as a child that the kernel ends with this process, however this process ends.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& output = "/dev/null");
/// TERM, up to 2 s, then KILL; reaped. `pid` becomes -1.
void End(pid_t& pid);
/// The standard output of a shell command.
std::string Shell(const std::string& command);

/// Three plays of `path` on a player with nothing to play on: each is silence and handled at once, and
/// the output is looked for once, not on every play.
void ExpectSilenceLookedForOnce(const StreamSoundPlayer::Options& options, const std::string& path);

/// A Unix socket at `path` that takes connections into its backlog and never answers: a server that hangs.
class MuteSocket {
 public:
  explicit MuteSocket(const QString& path);
  ~MuteSocket();
  MuteSocket(const MuteSocket&) = delete;
  MuteSocket& operator=(const MuteSocket&) = delete;
  /// True once it listens.
  bool listening() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

/// kAlsa: the ALSA output on a private ALSA configuration whose default device leads, through ALSA's
/// pulse plugin, to a private PulseAudio's null sink at that sink's rate.
enum class Server { kPulseAudio, kPipeWire, kAlsa };

class SoundServerTest : public ::testing::Test {
 protected:
  void TearDown() override;

  /// A private PulseAudio with a null sink "null" at `rate`; server_ is its socket.
  void StartPulseAudio(int rate);
  /// A private PipeWire session: a session bus, pipewire at `rate` as the graph's only rate,
  /// wireplumber, and pipewire-pulse (server_ is its socket), with a null sink "null" made through it.
  void StartPipeWire(int rate);
  /// A private PulseAudio, and ALSA_CONFIG_PATH at a configuration whose default device plays on it at `rate`.
  void StartAlsaOnPulseAudio(int rate);
  void StartServer(Server kind, int rate) {
    if (kind == Server::kAlsa) return StartAlsaOnPulseAudio(rate);
    kind == Server::kPipeWire ? StartPipeWire(rate) : StartPulseAudio(rate);
  }
  /// Points ALSA_CONFIG_PATH at a private configuration of `text` alone; TearDown points it back.
  std::string UseAlsaConfig(const std::string& text);
  /// The player's options for the output that plays on `kind`, on the server just started, through
  /// `library` (empty: the output's own).
  StreamSoundPlayer::Options Options(Server kind, std::chrono::milliseconds idleClose, const std::string& library = "") const;
  /// PipeWire's socket, once started.
  std::string pipewireSocket_;
  /// The process the player's output talks to, once started: pulseaudio, or PipeWire's daemon.
  pid_t playerServer_ = -1;

  /// A private XDG_RUNTIME_DIR (and HOME) for the server and the player, in this test's folder.
  std::string PrivateRuntime();
  /// Keeps `pid` to be ended with the test, the newest first.
  void Keep(pid_t pid) { servers_.push_back(pid); }
  /// Waits until `pactl info` answers on server_.
  bool WaitForPulse();

  std::string Pactl(const std::string& args) const { return "pactl -s '" + server_ + "' " + args; }
  /// The server's streams that play (sink inputs).
  int Streams() const;
  /// On PipeWire: the state of the game's stream's node ("running", "idle", "suspended"), empty while there is none.
  static std::string GameNodeState();
  /// On PipeWire: true while the game's stream is there, out of the graph.
  static bool GameNodeAtRest();

  /// Records `monitor` at `rate`, S16 stereo: with a 2 ms fragment, on PipeWire with the game's own period.
  void Record(int rate, const std::string& monitor);

  using Hearing = std::function<bool(const std::vector<std::int16_t>&)>;
  /// Waits until the left channel of what the monitor heard so far holds `done`, or kHearingDeadline
  /// passes: a busy machine plays late, not wrong. False if it never did.
  bool WaitToHear(const Hearing& done);
  /// Waits as WaitToHear, then ends the recording: the left channel of what the monitor heard.
  std::vector<std::int16_t> Heard(const Hearing& done);
  /// A sound was heard and then a tenth of a second of silence: the last play is over.
  Hearing Over() const;
  /// Over, after `sounds` runs of equal samples (Runs) at least.
  Hearing OverAfter(std::size_t sounds) const;
  /// Waits up to kHearingDeadline for `done` to hold.
  static bool Eventually(const std::function<bool()>& done);
  static constexpr std::chrono::seconds kHearingDeadline{20};

  std::string Write(const QString& name, const QByteArray& bytes);

  QTemporaryDir dir_;
  std::string server_;  // the pulse protocol's address, "unix:/..."
  std::string recording_;
  int recordRate_ = 0;
  pid_t recorder_ = -1;
  std::vector<pid_t> servers_;
};

}  // namespace thump::testing_support
