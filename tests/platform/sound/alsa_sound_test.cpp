// ALSA's output where no sound server answers, beyond the plays every server passes (pulse_sound_test.cpp):
// which output a desktop with no server gets, nothing of it open at rest, and silence said once when the
// device or the library is missing. The device is a private ALSA configuration's `file` device, which
// writes every frame it is handed to a file in the test's folder, over a `null` device.
#include "platform/sound/sound_player.h"
#include "tests/platform/sound/sound_server.h"
#include "tests/platform/test_support.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace thump {
namespace {

using namespace std::chrono_literals;
using testing_support::Runs;
using testing_support::Wave;

class AlsaSoundTest : public testing_support::SoundServerTest {
 protected:
  // No server of either kind to answer: an empty runtime folder, and a pulse server that is not there.
  void SetUp() override {
    PrivateRuntime();
    ::setenv("PULSE_SERVER", ("unix:" + QFile::encodeName(dir_.filePath("nobody")).toStdString()).c_str(), 1);
    played_ = QFile::encodeName(dir_.filePath("played.raw")).toStdString();
    UseAlsaConfig("pcm.!default { type file slave.pcm { type null } file \"" + played_ + "\" format \"raw\" }\n");
  }
  void TearDown() override {
    ::unsetenv("PULSE_SERVER");
    ::unsetenv("PIPEWIRE_CONFIG_DIR");
    SoundServerTest::TearDown();
  }

  // The left channel of every frame the device was handed.
  std::vector<std::int16_t> Played() const {
    QFile file(QString::fromStdString(played_));
    return file.open(QIODevice::ReadOnly) ? testing_support::LeftChannel(file.readAll()) : std::vector<std::int16_t>();
  }

  // A PulseAudio where the desktop looks for one, its null sink recorded.
  void StartPulseAudioForTheDesktop() {
    StartPulseAudio(44100);
    Record(44100, "null.monitor");
    ::setenv("PULSE_SERVER", server_.c_str(), 1);
  }

  // One play of `path` (a 200 ms sound of 1100) heard whole on that PulseAudio, and none of it on ALSA's device.
  void ExpectHeardOnPulseAudioAlone(StreamSoundPlayer& player, const std::string& path) {
    const int played = player.stats().played;
    player.PlaySoundAsync(path);
    ASSERT_TRUE(player.WaitIdle(5s));
    EXPECT_EQ(player.stats().played, played + 1);
    EXPECT_TRUE(WaitHeard({{1100, 44100 / 5}}));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(played_)));
  }

  // Waits, with a generous deadline, until the device's file, or the server's recording, holds `runs`.
  bool WaitPlayed(const std::vector<std::pair<int, int>>& runs) const { return WaitFor(played_, runs); }
  bool WaitHeard(const std::vector<std::pair<int, int>>& runs) const { return WaitFor(recording_, runs); }
  static bool WaitFor(const std::string& path, const std::vector<std::pair<int, int>>& runs) {
    for (int i = 0; i < 1000; ++i) {
      QFile file(QString::fromStdString(path));
      if (file.open(QIODevice::ReadOnly) && Runs(testing_support::LeftChannel(file.readAll())) == runs) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  static bool WaitClosed(const StreamSoundPlayer& player) {
    for (int i = 0; i < 500 && player.DeviceOpen(); ++i) std::this_thread::sleep_for(10ms);
    return !player.DeviceOpen();
  }

  std::string played_;
};

// What this process holds open: its file descriptors' targets, and its threads by name.
std::vector<std::string> OpenFiles() {
  std::vector<std::string> files;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    files.push_back(std::filesystem::read_symlink(fd.path(), error).string());
  }
  return files;
}
std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    names.push_back(name);
  }
  return names;
}
// A joined thread may linger in /proc for a moment: waits, with a generous deadline, for `count` threads,
// none of them the ALSA output's feeder.
bool WaitThreadsAtRest(std::size_t count) {
  for (int i = 0; i < 500; ++i) {
    const std::vector<std::string> names = ThreadNames();
    if (names.size() == count && std::count(names.begin(), names.end(), "thumpaloo-alsa") == 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// With no server at all the desktop's own choice plays on ALSA: each play whole, said nothing of the servers
// it looked for, even by a libpipewire without its configuration, and once the player's idle time is over
// neither the device's file nor its feeder is left.
TEST_F(AlsaSoundTest, DesktopWithNoServerPlaysOnAlsaAndHoldsNothingAtRest) {
  const int frames = 44100 / 5;
  const std::string path = Write("dog1.wav", Wave(frames, 1300));
  ASSERT_TRUE(QDir(dir_.path()).mkpath("no-pipewire-config"));
  setenv("PIPEWIRE_CONFIG_DIR", QFile::encodeName(dir_.filePath("no-pipewire-config")).constData(), 1);
  StreamSoundPlayer::Options options;  // the desktop's own choice
  options.idleClose = 300ms;
  const std::size_t threadsBefore = ThreadNames().size();
  testing::internal::CaptureStderr();
  {
    StreamSoundPlayer player(options);
    // The player's worker starts at the first play and sleeps between plays until the player ends.
    const std::size_t threadsAtRest = threadsBefore + 1;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      player.PlaySoundAsync(path);
      ASSERT_TRUE(player.WaitIdle(5s));
      // The device is open anew at each round, and its file begins anew: the first sound whole in it, and
      // only then the next, which would otherwise cut it off.
      ASSERT_TRUE(WaitPlayed({{1300, frames}}));
      player.PlaySoundAsync(path);  // while the device is still open
      ASSERT_TRUE(player.WaitIdle(5s));
      ASSERT_TRUE(WaitPlayed({{1300, frames}, {1300, frames}}));
      EXPECT_TRUE(player.DeviceOpen());
      std::vector<std::string> files = OpenFiles();
      EXPECT_EQ(std::count(files.begin(), files.end(), played_), 1);  // what is looked for below, while open
      const std::vector<std::string> threads = ThreadNames();
      EXPECT_EQ(std::count(threads.begin(), threads.end(), "thumpaloo-alsa"), 1);  // the same for the feeder
      EXPECT_GT(threads.size(), threadsAtRest);
      EXPECT_TRUE(WaitClosed(player));
      files = OpenFiles();
      EXPECT_EQ(std::count(files.begin(), files.end(), played_), 0);
      EXPECT_TRUE(WaitThreadsAtRest(threadsAtRest));
    }
    EXPECT_EQ(player.stats().played, 4);
    EXPECT_EQ(player.stats().opens, 2);
  }
  EXPECT_TRUE(WaitThreadsAtRest(threadsBefore));  // the worker ends with the player
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Runs(Played()), (std::vector<std::pair<int, int>>{{1300, frames}, {1300, frames}}));
}

// A server that takes connections and never answers is no reason to play on ALSA, whose default device
// may lead to that very server: the play is silence, within the player's deadline.
TEST_F(AlsaSoundTest, DesktopWithAServerThatNeverAnswersDoesNotFallToAlsa) {
  const QString socketPath = dir_.filePath("mute");
  const testing_support::MuteSocket mute(socketPath);
  ASSERT_TRUE(mute.listening());
  ::setenv("PULSE_SERVER", ("unix:" + QFile::encodeName(socketPath).toStdString()).c_str(), 1);
  StreamSoundPlayer player{StreamSoundPlayer::Options{}};
  player.PlaySoundAsync(Write("dog1.wav", Wave(441, 1000)));
  EXPECT_TRUE(player.WaitIdle(10s));
  EXPECT_EQ(player.stats().played, 0);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(played_)));
}

// A desktop with a sound server plays on it, even where ALSA's default device would also play.
TEST_F(AlsaSoundTest, DesktopWithPulseAudioPrefersItToAlsa) {
  StartPulseAudioForTheDesktop();
  const std::string path = Write("dog1.wav", Wave(44100 / 5, 1100));
  StreamSoundPlayer player{StreamSoundPlayer::Options{}};
  ExpectHeardOnPulseAudioAlone(player, path);
}

// ALSA plays only until a server answers: a server started later takes the next open.
TEST_F(AlsaSoundTest, ServerStartedLaterTakesOverFromAlsa) {
  const std::string path = Write("dog1.wav", Wave(44100 / 5, 1100));
  StreamSoundPlayer::Options options;
  options.idleClose = 300ms;
  StreamSoundPlayer player(options);
  player.PlaySoundAsync(path);
  ASSERT_TRUE(player.WaitIdle(5s));
  ASSERT_TRUE(WaitClosed(player));
  EXPECT_EQ(Runs(Played()), (std::vector<std::pair<int, int>>{{1100, 44100 / 5}}));
  ASSERT_TRUE(QFile::remove(QString::fromStdString(played_)));
  StartPulseAudioForTheDesktop();
  ExpectHeardOnPulseAudioAlone(player, path);
}

// With no such device, or no libasound, every play is silence and returns, said once; neither is looked for on every play.
TEST_F(AlsaSoundTest, NoDeviceOrNoLibraryIsSilenceSaidOnce) {
  struct Case {
    const char* what;
    const char* device;
    const char* library;
    const char* said;
  };
  const Case cases[] = {
      {"no such device", "thumpaloo_nowhere", "", "thumpaloo: no sound: ALSA: thumpaloo_nowhere: "},
      {"no library", "", "libasound-no-such-version.so.2", "thumpaloo: no sound: libasound-no-such-version.so.2"},
      {"a library without ALSA's functions", "", "libm.so.6", "thumpaloo: no sound: "},
  };
  const std::string path = Write("dog1.wav", Wave(441, 1000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamSoundPlayer::Options options;
    options.output = [&c] { return MakeAlsaOutput(*c.library != '\0' ? c.library : "libasound.so.2", c.device); };
    testing::internal::CaptureStderr();
    testing_support::ExpectSilenceLookedForOnce(options, path);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(played_)));
}

}  // namespace
}  // namespace thump
