/*
 * Runs real audio daemons as child processes in a per-test folder, so that what a player sends to
 * a null sink can be recorded from a monitor and checked as samples. A Start method sets the
 * environment first, since the children inherit it, then spawns the daemons, waits until they
 * answer and leaves their addresses in server_ and pipewireSocket_ for Options, Pactl and Record.
 * A test calls Record before it plays, then waits through Heard or WaitToHear with a condition
 * such as Over, polled against the growing recording. The pids stay in servers_ and recorder_,
 * from which TearDown ends them.
 */
#include "tests/platform/sound/sound_server.h"

#include "platform/sound/sound_output.h"
#include "tests/platform/test_support.h"

#include <QDir>
#include <QFile>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace thump::testing_support {

using namespace std::chrono_literals;

pid_t Spawn(const std::vector<std::string>& argv, const std::string& output) {
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  // The parent leaves here, with -1 if the fork failed. A program that cannot be started shows
  // only as exit status 127 in the child, so callers learn of it when their wait for a socket or
  // an answer runs out.
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl took effect, no death signal will ever come. The changed
  // parent pid reveals that, and the child quits by itself.
  if (::getppid() != parent) ::_exit(127);
  if (std::FILE* out = std::freopen(output.c_str(), "w", stdout); out == nullptr) ::_exit(127);
  if (std::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(127);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

void End(pid_t& pid) {
  // kill treats 0 and -1 as a process group and as every process it may signal, so neither may get
  // past this line.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
  // A child reaped in the loop makes this call return -1, not 0, so only one still running after
  // 200 waits of 10 ms is killed.
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  // A second End on the same variable does nothing: Heard may end recorder_ before TearDown does.
  pid = -1;
}

// The exit status is dropped, and a command that could not be run gives an empty string, so
// callers judge by the text alone.
std::string Shell(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

void SoundServerTest::TearDown() {
  for (const pid_t pid : servers_) ::kill(pid, SIGCONT);  // a server a test stopped ends as any other
  End(recorder_);
  // Later processes are clients of earlier ones: wireplumber and pipewire-pulse go before the
  // pipewire they talk to, and the session bus goes last.
  for (auto it = servers_.rbegin(); it != servers_.rend(); ++it) End(*it);
  servers_.clear();
  ::unsetenv("ALSA_CONFIG_PATH");
}

std::string SoundServerTest::PrivateRuntime() {
  const std::string runtime = QFile::encodeName(dir_.filePath("run")).toStdString();
  ::mkdir(runtime.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("HOME", runtime.c_str(), 1);
  return runtime;
}

void SoundServerTest::StartPulseAudio(int rate) {
  const std::string socket = QFile::encodeName(dir_.filePath("native")).toStdString();
  server_ = "unix:" + socket;
  PrivateRuntime();
  // With -n PulseAudio skips its default script, so the two modules named here are all it starts
  // with, and the null sink is the only sink.
  playerServer_ = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "--disallow-module-loading=no", "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                         "-L", "module-null-sink sink_name=null rate=" + std::to_string(rate)});
  // Kept before the wait, so that TearDown also ends a server that never answered.
  Keep(playerServer_);
  if (!WaitForPulse()) FAIL() << "no PulseAudio: is it installed? (scripts/setup.sh)";
}

namespace {
// Allows about 5 s (200 waits of 25 ms). It uses stat because the paths waited for are sockets,
// which cannot be opened as files.
bool WaitForFile(const std::string& path) {
  struct stat st{};
  for (int i = 0; i < 200; ++i) {
    if (::stat(path.c_str(), &st) == 0) return true;
    std::this_thread::sleep_for(25ms);
  }
  return false;
}
}  // namespace

void SoundServerTest::StartPipeWire(int rate) {
  const std::string runtime = PrivateRuntime();
  // The graph's only rate comes from a fragment of the daemon's own configuration.
  const QString config = dir_.filePath("config");
  ::setenv("XDG_CONFIG_HOME", QFile::encodeName(config).constData(), 1);
  ::setenv("XDG_STATE_HOME", QFile::encodeName(dir_.filePath("state")).constData(), 1);
  const std::string r = std::to_string(rate);
  const std::string fragment =
      "context.properties = { default.clock.rate = " + r + " default.clock.allowed-rates = [ " + r + " ] }\n";
  ASSERT_TRUE(QDir().mkpath(config + "/pipewire/pipewire.conf.d"));
  ASSERT_TRUE(WriteFile(config + "/pipewire/pipewire.conf.d/null-sink.conf", QByteArray::fromStdString(fragment)));
  // wireplumber watches none of the machine's devices, whose cards would outrank the null sink, and so
  // no seats either: Debian 12's quits where no logind left /run/systemd, as in a container. Lua
  // fragments for wireplumber 0.4, a profile for 0.5; each ignores the other's.
  const QString wireplumber = config + "/wireplumber";
  for (const char* d : {"/main.lua.d", "/bluetooth.lua.d", "/wireplumber.conf.d"}) ASSERT_TRUE(QDir().mkpath(wireplumber + d));
  ASSERT_TRUE(WriteFile(wireplumber + "/main.lua.d/80-no-devices.lua",
                        "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n"));
  ASSERT_TRUE(WriteFile(wireplumber + "/bluetooth.lua.d/80-no-devices.lua", "bluez_monitor.enabled = false\n"));
  ASSERT_TRUE(WriteFile(wireplumber + "/wireplumber.conf.d/80-no-devices.conf",
                        "wireplumber.profiles = { main = { monitor.alsa = disabled monitor.alsa-midi = disabled "
                        "monitor.bluez = disabled monitor.bluez-midi = disabled monitor.v4l2 = disabled "
                        "monitor.libcamera = disabled support.logind = disabled } }\n"));
  // wireplumber needs a session bus: a private one.
  const std::string bus = QFile::encodeName(dir_.filePath("bus")).toStdString();
  Keep(Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus}));
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);
  ASSERT_TRUE(WaitForFile(bus)) << "no session bus: is dbus-daemon installed? (scripts/setup.sh)";
  pipewireSocket_ = runtime + "/pipewire-0";
  playerServer_ = Spawn({"pipewire"});
  Keep(playerServer_);
  ASSERT_TRUE(WaitForFile(pipewireSocket_)) << "no PipeWire: is it installed? (scripts/setup.sh)";
  Keep(Spawn({"wireplumber"}));
  // Set before the wait, because WaitForPulse reaches the server through Pactl, which reads
  // server_.
  server_ = "unix:" + runtime + "/pulse/native";
  Keep(Spawn({"pipewire-pulse"}));
  ASSERT_TRUE(WaitForPulse()) << "no pipewire-pulse: is it installed? (scripts/setup.sh)";
  Shell(Pactl("load-module module-null-sink sink_name=null rate=" + r + " >/dev/null"));
  // wireplumber is up once it has made the null sink the default one.
  for (int i = 0; i < 200; ++i) {
    // The quotes are part of the match: a default sink called "auto_null" does not pass for
    // "null".
    if (Shell("pw-metadata 0 default.audio.sink 2>/dev/null").find("\"null\"") != std::string::npos) return;
    std::this_thread::sleep_for(25ms);
  }
  FAIL() << "wireplumber never chose the null sink";
}

std::string SoundServerTest::UseAlsaConfig(const std::string& text) {
  const std::string path = QFile::encodeName(dir_.filePath("asound.conf")).toStdString();
  // EXPECT rather than ASSERT, here and in the other functions that return a value: ASSERT returns
  // nothing and compiles only in void functions.
  EXPECT_TRUE(WriteFile(QString::fromStdString(path), QByteArray::fromStdString(text)));
  ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
  return path;
}

void SoundServerTest::StartAlsaOnPulseAudio(int rate) {
  StartPulseAudio(rate);
  // The plug device has the sink's rate as its own, as a sound card's mixer has; it converts nothing
  // for the player, which asks for no resampling.
  UseAlsaConfig("pcm.!default { type plug slave { pcm { type pulse server \"" + server_ + "\" } rate " +
                std::to_string(rate) + " } }\n");
}

// Call this after the server has started: the factories copy the address as it is now. They copy
// `library` too, as a reference to it could dangle once this returns. The ALSA output is given no
// address, as it finds the server through ALSA_CONFIG_PATH.
StreamSoundPlayer::Options SoundServerTest::Options(Server kind, std::chrono::milliseconds idleClose,
                                                    const std::string& library) const {
  StreamSoundPlayer::Options options;
  options.idleClose = idleClose;
  switch (kind) {
    case Server::kAlsa:
      options.output = [library] { return MakeAlsaOutput(library.empty() ? "libasound.so.2" : library, ""); };
      break;
    case Server::kPipeWire:
      options.output = [library, socket = pipewireSocket_] {
        return MakePipeWireOutput(library.empty() ? "libpipewire-0.3.so.0" : library, socket);
      };
      break;
    case Server::kPulseAudio:
      options.output = [library, server = server_] {
        return MakePulseOutput(library.empty() ? "libpulse.so.0" : library, server);
      };
      break;
  }
  return options;
}

bool SoundServerTest::WaitForPulse() {
  for (int i = 0; i < 200; ++i) {
    // Shell gives back no exit status, so the echo turns the success of pactl into text.
    if (Shell(Pactl("info") + " >/dev/null 2>&1 && echo up").find("up") != std::string::npos) return true;
    std::this_thread::sleep_for(25ms);
  }
  return false;
}

// The short list has one line per stream, so newlines are counted. A server that does not answer
// also counts as 0.
int SoundServerTest::Streams() const {
  const std::string list = Shell(Pactl("list short sink-inputs 2>/dev/null"));
  return static_cast<int>(std::count(list.begin(), list.end(), '\n'));
}

// pw-dump finds the private daemon through the XDG_RUNTIME_DIR that PrivateRuntime set. Objects
// without info or props are passed over, and two nodes of that name would give two lines, which
// GameNodeAtRest takes as not at rest.
std::string SoundServerTest::GameNodeState() {
  std::string state = Shell("pw-dump 2>/dev/null | python3 -c '"
                            "import json, sys\n"
                            "for o in json.load(sys.stdin):\n"
                            "    i = o.get(\"info\") or {}\n"
                            "    if (i.get(\"props\") or {}).get(\"node.name\") == \"thumpaloo\": print(i.get(\"state\"))'");
  while (!state.empty() && state.back() == '\n') state.pop_back();
  return state;
}

bool SoundServerTest::GameNodeAtRest() {
  const std::string state = GameNodeState();
  return state == "idle" || state == "suspended";
}

void SoundServerTest::Record(int rate, const std::string& monitor) {
  recording_ = QFile::encodeName(dir_.filePath("heard.raw")).toStdString();
  recordRate_ = rate;
  // PipeWire runs its whole graph at the shortest period a node asks for: the recorder asks none shorter
  // than the game's own, so the game plays at the period it has on a desktop. PulseAudio's sink is held to 2 ms.
  const int latencyMs = pipewireSocket_.empty() ? 2 : (kPipeWirePeriodFrames * 1000 + 47999) / 48000;
  // The period is rounded up to whole milliseconds, as rounding down would ask for less than the
  // game's own: 480 frames give 10 ms, 481 give 11.
  recorder_ = Spawn({"parec", "-s", server_, "--device=" + monitor, "--format=s16le", "--channels=2",
                     "--rate=" + std::to_string(rate), "--raw", "--latency-msec=" + std::to_string(latencyMs)},
                    recording_);
  // A null sink with no client renders seconds ahead; the monitor hears it as it happens only once
  // the recorder's low latency has caught up with that lead.
  for (int i = 0; i < 200; ++i) {
    const std::string sinks = Shell(Pactl("list sinks"));
    const auto at = sinks.find("Latency: ");
    // The number starts 9 characters on, after "Latency: ", and is in microseconds: 1875 passes,
    // 2000000 does not. A low latency counts only once the recorder is attached, which the list of
    // source outputs shows.
    if (at != std::string::npos && std::atol(sinks.c_str() + at + 9) < 20000 && Shell(Pactl("list short source-outputs")).size() > 0) {
      return;
    }
    std::this_thread::sleep_for(25ms);
  }
  FAIL() << "the null sink never came down to a short latency";
}

// The condition is tested before the clock, so it is tried at least once, and once more after the
// last sleep. The deadline does not interrupt a slow `done`.
bool SoundServerTest::Eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + kHearingDeadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The recorder is still appending, so each poll opens and reads the whole file again. A file that
// is not there yet counts as nothing heard yet.
bool SoundServerTest::WaitToHear(const Hearing& done) {
  return Eventually([&] {
    QFile file(QString::fromStdString(recording_));
    return file.open(QIODevice::ReadOnly) && done(LeftChannel(file.readAll()));
  });
}

std::vector<std::int16_t> SoundServerTest::Heard(const Hearing& done) {
  EXPECT_TRUE(WaitToHear(done)) << "what was played was not heard within " << kHearingDeadline.count() << " s";
  // The recorder must be gone before the last read, so that the file no longer grows. The result
  // may hold more than `done` saw.
  End(recorder_);
  QFile file(QString::fromStdString(recording_));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return LeftChannel(file.readAll());
}

SoundServerTest::Hearing SoundServerTest::Over() const {
  // A tenth of a second in samples, 4410 at 44100 Hz. The rate comes from Record, which must have
  // been called first.
  const std::size_t silence = static_cast<std::size_t>(recordRate_ / 10);
  return [silence](const std::vector<std::int16_t>& left) { return OverThenSilent(left, silence); };
}

// Over alone may hold too early when plays are spaced out: sounds of 50 ms started every 200 ms
// leave gaps of 150 ms, longer than the silence it asks for. The count of runs rules those gaps
// out.
SoundServerTest::Hearing SoundServerTest::OverAfter(std::size_t sounds) const {
  return [sounds, over = Over()](const std::vector<std::int16_t>& left) { return over(left) && Runs(left).size() >= sounds; };
}

MuteSocket::MuteSocket(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A name that fills sun_path leaves no room for its closing zero, so it is refused, and
  // listening() stays false.
  if (static_cast<std::size_t>(name.size()) >= sizeof(address.sun_path)) return;
  std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
  fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd_ < 0) return;
  // The kernel completes connections into the backlog without an accept, so a client connects and
  // then waits for an answer that never comes.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd_, 4) != 0) {
    ::close(fd_);
    // Keeps the destructor from closing the descriptor a second time, and listening() false.
    fd_ = -1;
  }
}

MuteSocket::~MuteSocket() {
  if (fd_ >= 0) ::close(fd_);
}

void ExpectSilenceLookedForOnce(const StreamSoundPlayer::Options& options, const std::string& path) {
  StreamSoundPlayer player(options);
  for (int i = 0; i < 3; ++i) {
    player.PlaySoundAsync(path);
    // Waiting after each play makes it count by itself; plays queued together would replace one
    // another, and fewer than three would fail.
    ASSERT_TRUE(player.WaitIdle(std::chrono::seconds(5)));
  }
  EXPECT_EQ(player.stats().played, 0);
  EXPECT_EQ(player.stats().failed, 3);
  EXPECT_EQ(player.stats().openFailures, 1);
  EXPECT_FALSE(player.DeviceOpen());
}

std::string SoundServerTest::Write(const QString& name, const QByteArray& bytes) {
  EXPECT_TRUE(WriteFile(dir_.filePath(name), bytes));
  return QFile::encodeName(dir_.filePath(name)).toStdString();
}

}  // namespace thump::testing_support
