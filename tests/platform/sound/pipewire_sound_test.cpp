// PipeWire's own output, beyond the plays that every server passes (pulse_sound_test.cpp): which output
// a desktop gets, and silence when there is no daemon, no library, or a daemon that never answers.
#include "platform/sound/sound_player.h"
#include "platform/sound/sound_output.h"
#include "tests/platform/sound/sound_server.h"
#include "tests/platform/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace thump {
namespace {

using namespace std::chrono_literals;
using testing_support::Server;
using testing_support::Shell;
using testing_support::Wave;

// A desktop gets PipeWire's own stream only where PipeWire plays sound and no other pulse server holds the card.
TEST(DesktopSoundChoice, PipeWireOnlyWhereItServesTheSound) {
  struct Case {
    const char* desktop;
    PipeWireSurvey pipewire;
    bool pulseSocket;
    DesktopSound expected;
  };
  const Case cases[] = {
      {"GNOME: PipeWire with pipewire-pulse", {true, true, true}, true, DesktopSound::kPipeWire},
      {"PipeWire with no pulse bridge at all", {true, true, false}, false, DesktopSound::kPipeWire},
      {"KDE: PulseAudio, PipeWire for screen sharing", {true, false, false}, true, DesktopSound::kPulse},
      {"PulseAudio, PipeWire with sinks of its own", {true, true, false}, true, DesktopSound::kPulse},
      {"PulseAudio, no PipeWire", {false, false, false}, true, DesktopSound::kPulse},
      {"nothing at all", {false, false, false}, false, DesktopSound::kPulse},
      {"PipeWire for video, no pulse server", {true, false, false}, false, DesktopSound::kPulse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseDesktopSound(c.pipewire, c.pulseSocket), c.expected) << c.desktop;
  }
}

class PipeWireSoundTest : public testing_support::SoundServerTest {};

// On a PipeWire desktop the game's own player plays through PipeWire's API, not through pipewire-pulse.
TEST_F(PipeWireSoundTest, DesktopWithPipeWireGetsItsOwnStream) {
  StartPipeWire(48000);
  Record(48000, "null.monitor");
  ::setenv("PULSE_SERVER", server_.c_str(), 1);
  const std::string path = Write("dog1.wav", Wave(48000 / 5, 1300, 48000));
  StreamSoundPlayer::Options options;  // the desktop's own choice
  StreamSoundPlayer player(options);
  player.PlaySoundAsync(path);
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(player.stats().played, 1);
  std::string inputs;
  EXPECT_TRUE(Eventually([&] {
    return (inputs = Shell(Pactl("list sink-inputs"))).find("application.name = \"Thumpaloo\"") != std::string::npos;
  })) << inputs;
  EXPECT_EQ(inputs.find("client.api = \"pipewire-pulse\""), std::string::npos) << inputs;
  EXPECT_EQ(testing_support::Runs(Heard(Over())), (std::vector<std::pair<int, int>>{{1300, 48000 / 5}}));
  ::unsetenv("PULSE_SERVER");
}

// On a desktop where PulseAudio serves the sound and no PipeWire answers, the player plays through
// libpulse, and says nothing of the PipeWire it looked for.
TEST_F(PipeWireSoundTest, DesktopWithPulseAudioGetsLibpulse) {
  StartPulseAudio(44100);
  Record(44100, "null.monitor");
  ::setenv("PULSE_SERVER", server_.c_str(), 1);
  const std::string path = Write("dog1.wav", Wave(44100 / 5, 1100));
  testing::internal::CaptureStderr();
  {
    StreamSoundPlayer player{StreamSoundPlayer::Options{}};
    player.PlaySoundAsync(path);
    EXPECT_TRUE(player.WaitIdle(5s));
    EXPECT_EQ(player.stats().played, 1);
    EXPECT_TRUE(WaitToHear(Over()));
  }
  const std::string said = testing::internal::GetCapturedStderr();
  ::unsetenv("PULSE_SERVER");
  EXPECT_EQ(said, "");
  EXPECT_EQ(testing_support::Runs(Heard(Over())), (std::vector<std::pair<int, int>>{{1100, 44100 / 5}}));
}

// The stream takes the graph's rate, whatever the daemon runs at, so nothing resamples the sounds.
TEST_F(PipeWireSoundTest, StreamTakesTheGraphsRate) {
  StartPipeWire(44100);
  const std::string path = Write("gun1.WAV", Wave(4410, 1000, 22050, 1));
  StreamSoundPlayer player(Options(Server::kPipeWire, 10s));
  player.PlaySoundAsync(path);
  ASSERT_TRUE(player.WaitIdle(5s));
  const std::string inputs = Shell(Pactl("list sink-inputs"));
  EXPECT_NE(inputs.find("s16le 2ch 44100Hz"), std::string::npos) << inputs;
}

// Between sounds the stream is left out of the graph, so the graph may stop; it stays there, linked, through
// a rest far past the player's idle time, and the next sound plays on it, whole.
TEST_F(PipeWireSoundTest, StreamIsInactiveBetweenSounds) {
  StartPipeWire(48000);
  Record(48000, "null.monitor");
  const std::string longer = Write("gun3.wav", Wave(48000, 1000, 48000));  // 1 s: long enough to be seen running
  const std::string shorter = Write("dog1.wav", Wave(4800, 1200, 48000));
  StreamSoundPlayer player(Options(Server::kPipeWire, 200ms));
  player.PlaySoundAsync(longer);
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_TRUE(Eventually([&] { return GameNodeState() == "running"; }));
  // The sound, then the player's margin before it tells the stream.
  EXPECT_TRUE(Eventually([&] { return GameNodeAtRest(); })) << GameNodeState();
  std::this_thread::sleep_for(1s);  // five times the idle time: a stream that closes then would be gone
  EXPECT_TRUE(player.DeviceOpen());
  EXPECT_TRUE(GameNodeAtRest()) << GameNodeState();
  player.PlaySoundAsync(shorter);
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(player.stats().opens, 1);
  EXPECT_EQ(testing_support::Runs(Heard(OverAfter(2))), (std::vector<std::pair<int, int>>{{1000, 48000}, {1200, 4800}}));
}

// A daemon that restarts while the stream rests costs no sound: the next play finds the stream lost and opens
// one on the new daemon, and nothing on stderr says there is no sound.
TEST_F(PipeWireSoundTest, StreamKeptAtRestOutlivesARestartOfTheDaemon) {
  StartPipeWire(48000);
  const std::string path = Write("dog1.wav", Wave(4800, 1300, 48000));
  StreamSoundPlayer player(Options(Server::kPipeWire, 200ms));
  testing::internal::CaptureStderr();
  player.PlaySoundAsync(path);
  EXPECT_TRUE(player.WaitIdle(5s));
  EXPECT_TRUE(Eventually([&] { return GameNodeAtRest(); })) << GameNodeState();
  TearDown();  // every server ends, the stream at rest
  StartPipeWire(48000);
  Record(48000, "null.monitor");
  player.PlaySoundAsync(path);
  EXPECT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(player.stats().played, 2);
  EXPECT_EQ(player.stats().opens, 2);
  EXPECT_EQ(testing_support::Runs(Heard(Over())), (std::vector<std::pair<int, int>>{{1300, 4800}}));
}

// The graph's thread of ours runs real-time while a sound plays, as PipeWire's own threads do, so a busy
// machine does not make the graph wait for our periods.
TEST_F(PipeWireSoundTest, GraphThreadOfOursRunsRealTime) {
  if (!testing_support::ThreadsMayRunRealTime()) GTEST_SKIP() << "this process may not run a thread real-time here";
  // Our own threads' scheduling policies, from /proc: 1 is SCHED_FIFO, 2 SCHED_RR.
  const auto realTimeThreads = [] {
    int count = 0;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile stat("/proc/self/task/" + task + "/stat");
      if (!stat.open(QIODevice::ReadOnly)) continue;
      const QByteArray line = stat.readAll();
      const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
      if (fields.size() > 38 && (fields[38] == "1" || fields[38] == "2")) ++count;  // the 41st field
    }
    return count;
  };
  EXPECT_EQ(realTimeThreads(), 0);
  StartPipeWire(48000);
  const std::string path = Write("deaddog.wav", Wave(48000, 700, 48000));  // 1 s
  StreamSoundPlayer player(Options(Server::kPipeWire, 10s));
  player.PlaySoundAsync(path);
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_TRUE(Eventually([&] { return realTimeThreads() >= 1; }));
}

// With no daemon to talk to, or no libpipewire, every play is silence and returns; neither is looked for on every play.
TEST_F(PipeWireSoundTest, NoDaemonOrNoLibraryIsSilence) {
  pipewireSocket_ = QFile::encodeName(dir_.filePath("nobody")).toStdString();
  const std::string path = Write("dog1.wav", Wave(441, 1000));
  for (const char* library : {"", "libpipewire-no-such-version.so.0", "libm.so.6"}) {
    SCOPED_TRACE(library);
    testing_support::ExpectSilenceLookedForOnce(Options(Server::kPipeWire, 10s, library), path);
  }
}

// A daemon that takes the connection and never answers holds a play no longer than the player's deadline.
TEST_F(PipeWireSoundTest, DaemonThatNeverAnswersIsSilenceWithinTheDeadline) {
  const QString socketPath = dir_.filePath("mute");
  const testing_support::MuteSocket mute(socketPath);
  ASSERT_TRUE(mute.listening());
  pipewireSocket_ = QFile::encodeName(socketPath).toStdString();
  {
    StreamSoundPlayer player(Options(Server::kPipeWire, 10s));
    player.PlaySoundAsync(Write("dog1.wav", Wave(441, 1000)));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(player.WaitIdle(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(player.stats().played, 0);
    EXPECT_EQ(player.stats().openFailures, 1);
  }
}

// A daemon that goes away under a playing stream leaves the next plays silent, never a crash or a hang.
TEST_F(PipeWireSoundTest, DaemonThatGoesAwayMidPlayIsSilence) {
  StartPipeWire(48000);
  const std::string path = Write("deaddog.wav", Wave(48000, 700, 48000));
  StreamSoundPlayer player(Options(Server::kPipeWire, 200ms));
  player.PlaySoundAsync(path);
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(player.stats().played, 1);
  TearDown();  // every server ends while the sound plays
  std::this_thread::sleep_for(100ms);
  player.PlaySoundAsync(path);
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_TRUE(Eventually([&] { return !player.DeviceOpen(); }));  // the lost stream closed
  player.PlaySoundAsync(path);
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(player.stats().played, 1);
  EXPECT_EQ(player.stats().failed, 2);
  EXPECT_FALSE(player.DeviceOpen());
}

}  // namespace
}  // namespace thump
