// The player on a real sound server: a private PulseAudio, or a private PipeWire, with a null sink,
// started by each test and ended with it, its monitor recorded. Every play whole, a new sound cuts the old off through a fade,
// nothing of a broken file, the server's own rate, and no stream at rest.
#include "platform/sound/sound_length.h"
#include "platform/sound/sound_output.h"
#include "platform/sound/sound_player.h"
#include "tests/platform/sound/sound_server.h"
#include "tests/platform/test_support.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace thump {
namespace {

using namespace std::chrono_literals;
using testing_support::Runs;
using testing_support::Server;
using testing_support::Shell;
using testing_support::Wave;
using testing_support::WriteFile;

class PulseSoundTest : public testing_support::SoundServerTest {
 protected:
  void StartServer(int rate) { SoundServerTest::StartServer(kind_, rate); }
  void Record(int rate) { SoundServerTest::Record(rate, "null.monitor"); }
  StreamSoundPlayer::Options Options(std::chrono::milliseconds idleClose = 10s, const std::string& library = "") const {
    return SoundServerTest::Options(kind_, idleClose, library);
  }

  Server kind_ = Server::kPulseAudio;
};

// The same plays on each server: PulseAudio through libpulse, PipeWire through its own API, and a
// device of ALSA's (through its pulse plugin to PulseAudio, which records what the device played).
class ServerSoundTest : public PulseSoundTest, public ::testing::WithParamInterface<Server> {
 protected:
  void SetUp() override { kind_ = GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Servers, ServerSoundTest, ::testing::Values(Server::kPulseAudio, Server::kPipeWire, Server::kAlsa),
                         [](const ::testing::TestParamInfo<Server>& info) {
                           if (info.param == Server::kAlsa) return "ALSA";
                           return info.param == Server::kPipeWire ? "PipeWire" : "PulseAudio";
                         });

// The servers whose client the player is itself: PulseAudio through libpulse, PipeWire through its own API.
class StoppedServerTest : public PulseSoundTest, public ::testing::WithParamInterface<Server> {
 protected:
  void SetUp() override { kind_ = GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Servers, StoppedServerTest, ::testing::Values(Server::kPulseAudio, Server::kPipeWire),
                         [](const ::testing::TestParamInfo<Server>& info) {
                           return info.param == Server::kPipeWire ? "PipeWire" : "PulseAudio";
                         });

char ProcessState(pid_t pid) {
  const std::string stat = Shell("cat /proc/" + std::to_string(pid) + "/stat 2>/dev/null");
  const std::size_t end = stat.rfind(") ");
  return end == std::string::npos ? '?' : stat[end + 2];
}

// A server that stops answering while the game plays (SIGSTOP) holds no play for good: each is handled, in
// silence, within the player's own deadlines, and a player that ends then does not wait on it. Once the
// server goes on (SIGCONT), sound comes back.
TEST_P(StoppedServerTest, PlaysOnInSilenceAndSoundComesBack) {
  StartServer(44100);
  Record(44100);
  const int frames = 44100 / 10;
  const std::string path = Write("dog1.wav", Wave(frames, 1100));
  const auto wholeSounds = [frames](const std::vector<std::int16_t>& heard) {
    const auto runs = Runs(heard);
    return std::count(runs.begin(), runs.end(), std::pair<int, int>{1100, frames});
  };
  StreamSoundPlayer player(Options());
  player.PlaySoundAsync(path);
  ASSERT_TRUE(player.WaitIdle(20s));
  ASSERT_TRUE(WaitToHear([&](const auto& heard) { return wholeSounds(heard) == 1; }));

  ASSERT_EQ(::kill(playerServer_, SIGSTOP), 0);
  ASSERT_TRUE(Eventually([&] { return ProcessState(playerServer_) == 'T'; }));
  // Each play is handled while the server stays stopped; a wait with no deadline would hold the worker for
  // good, and these would time out.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    player.PlaySoundAsync(path);
    EXPECT_TRUE(player.WaitIdle(20s));
  }
  {
    StreamSoundPlayer another(Options());
    another.PlaySoundAsync(path);
    EXPECT_TRUE(another.WaitIdle(20s));
  }  // its end joins its worker: it must not wait on the server either
  EXPECT_EQ(ProcessState(playerServer_), 'T');  // all of it while the server was stopped

  ASSERT_EQ(::kill(playerServer_, SIGCONT), 0);
  // The player opens a stream anew once its back-off is over, and a server catching up after the stop may
  // lose a sound played at that moment: plays, spaced wider than the sound, until one is heard whole again.
  const auto heardNow = [this] {
    QFile file(QString::fromStdString(recording_));
    return file.open(QIODevice::ReadOnly) ? testing_support::LeftChannel(file.readAll()) : std::vector<std::int16_t>();
  };
  const auto until = std::chrono::steady_clock::now() + 90s;
  while (wholeSounds(heardNow()) < 2 && std::chrono::steady_clock::now() < until) {
    player.PlaySoundAsync(path);
    ASSERT_TRUE(player.WaitIdle(20s));
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_GE(wholeSounds(heardNow()), 2) << "no sound was heard after the server went on";
}

// Ten plays spaced wider than the sound are all heard, each one whole, and no stream is open before, nor
// after its idle time; PipeWire's stays, out of the graph.
TEST_P(ServerSoundTest, PlaysAreWholeAndNoStreamAtRest) {
  StartServer(44100);
  Record(44100);
  const int frames = 44100 / 20;
  const std::string path = Write("dog1.wav", Wave(frames, 1200));
  StreamSoundPlayer player(Options(300ms));
  EXPECT_EQ(Streams(), 0);  // nothing opened before the first play
  for (int i = 0; i < 10; ++i) {
    player.PlaySoundAsync(path);
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(player.stats().played, 10);
  EXPECT_EQ(player.stats().opens, 1);
  const auto runs = Runs(Heard(OverAfter(10)));
  ASSERT_EQ(runs.size(), 10u);
  for (const auto& [value, length] : runs) {
    EXPECT_EQ(value, 1200);
    EXPECT_EQ(length, frames);
  }
  if (kind_ == Server::kPipeWire) {
    EXPECT_TRUE(Eventually([&] { return GameNodeAtRest(); })) << GameNodeState();
    EXPECT_TRUE(player.DeviceOpen());
    EXPECT_EQ(Streams(), 1);
    return;
  }
  // Closed after its idle time, and the server's stream with it.
  EXPECT_TRUE(Eventually([&] { return !player.DeviceOpen(); }));
  EXPECT_TRUE(Eventually([&] { return Streams() == 0; }));
}

// A new sound cuts off the one still playing through a short fade; the new one is heard whole and the old never resumes.
TEST_P(ServerSoundTest, NewSoundCutsOffTheOneStillPlaying) {
  StartServer(44100);
  Record(44100);
  const int shortFrames = 44100 / 20;
  const std::string longPath = Write("deaddog.wav", Wave(44100, 700));
  const std::string shortPath = Write("deaddoga.WAV", Wave(shortFrames, 1500));
  StreamSoundPlayer player(Options());
  player.PlaySoundAsync(longPath);
  // The cut comes once a tenth of a second of the old sound has been heard, however late it started.
  ASSERT_TRUE(WaitToHear([](const auto& heard) { return std::count(heard.begin(), heard.end(), 700) >= 44100 / 10; }));
  player.PlaySoundAsync(shortPath);
  const std::vector<std::int16_t> left =
      Heard([&](const auto& heard) { return Over()(heard) && std::count(heard.begin(), heard.end(), 1500) >= shortFrames; });
  const auto firstNew = std::find(left.begin(), left.end(), 1500);
  ASSERT_NE(firstNew, left.end());
  const auto lastOld = std::find(std::make_reverse_iterator(firstNew), left.rend(), 700).base();
  ASSERT_NE(lastOld, left.begin());
  const auto oldFrames = std::count(left.begin(), lastOld, 700);
  EXPECT_GT(oldFrames, 44100 / 10);
  EXPECT_LT(oldFrames, 44100 / 2);
  // Between them only the fade, falling from the old sound's level, and a few ms of silence: no click.
  EXPECT_LE(firstNew - lastOld, 44100 * 6 / 1000);
  EXPECT_TRUE(std::is_sorted(lastOld, firstNew, std::greater<>()));
  EXPECT_TRUE(std::all_of(lastOld, firstNew, [](std::int16_t s) { return s >= 0 && s < 700; }));
  EXPECT_GT(*lastOld, 600);  // the fade starts where the old sound was
  EXPECT_EQ(std::count(firstNew, firstNew + shortFrames, 1500), shortFrames);
  EXPECT_EQ(std::count(firstNew, left.end(), 1500), shortFrames);
  EXPECT_EQ(std::count(firstNew, left.end(), 700), 0);
}

// The cut lands where the old sound is: a tone runs on into its fade with no step larger than its own.
TEST_P(ServerSoundTest, CutOffOfAToneHasNoStep) {
  StartServer(44100);
  Record(44100);
  QByteArray tone = Wave(44100, 0, 44100, 2);  // 1 s of 200 Hz at a quarter of full scale
  for (int i = 0; i < 44100; ++i) {
    const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 200 * i / 44100.0));
    for (int c = 0; c < 2; ++c) std::memcpy(tone.data() + 44 + (2 * i + c) * 2, &v, 2);
  }
  const std::string longPath = Write("deaddog.wav", tone);
  const std::string shortPath = Write("gun3.wav", Wave(4410, 300));
  const auto shortsHeard = [](const std::vector<std::int16_t>& heard) {
    const auto runs = Runs(heard);
    return std::count(runs.begin(), runs.end(), std::pair<int, int>{300, 4410});
  };
  StreamSoundPlayer player(Options());
  for (int i = 0; i < 4; ++i) {
    player.PlaySoundAsync(longPath);
    std::this_thread::sleep_for(std::chrono::milliseconds(180 + 37 * i));
    player.PlaySoundAsync(shortPath);
    // The next tone only once this short sound has been heard whole, so no cut lands in it.
    ASSERT_TRUE(WaitToHear([&](const auto& heard) { return Over()(heard) && shortsHeard(heard) == i + 1; }));
  }
  const std::vector<std::int16_t> left = Heard(Over());
  int steepest = 0;
  for (std::size_t i = 1; i < left.size(); ++i) steepest = std::max(steepest, std::abs(left[i] - left[i - 1]));
  const int toneStep = static_cast<int>(8000 * 2 * M_PI * 200 / 44100.0) + 2;
  EXPECT_LE(steepest, toneStep + 300);  // the tone's own step, or the short sound's start from silence
  const auto runs = Runs(left);
  EXPECT_EQ(std::count(runs.begin(), runs.end(), std::pair<int, int>{300, 4410}), 4);  // each short sound whole
}

// A cut the worker writes late, after the place it chose has been played (a busy machine held it between
// the two), still fades from where the server is: the tone runs on into its fade with no step.
TEST_F(PulseSoundTest, CutWrittenLateStillFadesFromWhereTheServerIs) {
  StartServer(44100);
  Record(44100);
  std::vector<std::int16_t> tone(2 * 44100);  // 1 s of 200 Hz at a quarter of full scale, stereo
  for (std::size_t i = 0; i < tone.size() / 2; ++i) {
    tone[2 * i] = tone[2 * i + 1] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 200 * i / 44100.0));
  }
  const std::vector<std::int16_t> shortSound(2 * 4410, 300);
  const std::unique_ptr<SoundOutput> output = MakePulseOutput("libpulse.so.0", server_);
  ASSERT_TRUE(output->Load());
  ASSERT_TRUE(output->Open());
  ASSERT_EQ(output->Rate(), 44100);
  // Behind 5 ms of silence, as the player starts a sound on this output: a write "as soon as possible" may
  // land a moment in the past.
  ASSERT_TRUE(output->Replace({}, std::vector<std::int16_t>(2 * (44100 * 5 / 1000), 0), tone));
  ASSERT_TRUE(WaitToHear([](const auto& heard) { return std::count_if(heard.begin(), heard.end(), [](int v) { return v > 4000; }) > 0; }));
  // The player's fade of the tone from where FindCut cuts it, as the player makes it: 3 ms, then silence to 5 ms.
  const SoundOutput::Cut cut = output->FindCut();
  const std::size_t left = cut.framesLeft;
  ASSERT_GT(left, 44100u / 2);
  std::vector<std::int16_t> lead(2 * (44100 * 5 / 1000), 0);
  const std::size_t at = tone.size() / 2 - left;
  const std::size_t fadeFrames = 44100 * 3 / 1000;
  for (std::size_t f = 0; f < fadeFrames; ++f) {
    const float gain = static_cast<float>(fadeFrames - f) / static_cast<float>(fadeFrames + 1);
    for (std::size_t c = 0; c < 2; ++c) lead[2 * f + c] = static_cast<std::int16_t>(tone[2 * (at + f) + c] * gain);
  }
  std::this_thread::sleep_for(40ms);  // the worker held up: the place it chose is long played
  ASSERT_TRUE(output->Replace(cut, lead, shortSound));
  const std::vector<std::int16_t> played = Heard([](const auto& heard) {
    const auto runs = Runs(heard);
    return std::count(runs.begin(), runs.end(), std::pair<int, int>{300, 4410}) == 1 && testing_support::OverThenSilent(heard, 4410);
  });
  int steepest = 0;
  for (std::size_t i = 1; i < played.size(); ++i) steepest = std::max(steepest, std::abs(played[i] - played[i - 1]));
  const int toneStep = static_cast<int>(8000 * 2 * M_PI * 200 / 44100.0) + 2;
  EXPECT_LE(steepest, toneStep + 300);  // the tone's own step, or the short sound's start from silence
  output->Close();
}

// The longest sound the decoder takes is taken whole by every output at the server's rate; a frame more
// and the decoder refuses it, so no output is ever handed one it would refuse.
TEST_P(ServerSoundTest, TheLongestSoundIsTakenByEveryOutput) {
  StartServer(48000);
  const int longest = kMaxSoundSeconds * 44100;
  const std::string whole = Write("dog1.wav", Wave(longest, 700));
  const std::string over = Write("dog2.wav", Wave(longest + 1, 700));
  StreamSoundPlayer player(Options());
  player.PlaySoundAsync(whole);
  ASSERT_TRUE(player.WaitIdle(20s));
  EXPECT_EQ(player.stats().played, 1);
  EXPECT_EQ(player.stats().failed, 0);
  player.PlaySoundAsync(over);
  ASSERT_TRUE(player.WaitIdle(20s));
  EXPECT_EQ(player.stats().played, 1);
  EXPECT_EQ(player.stats().failed, 1);
}

// A wave that cannot be played opens no stream and is not heard; the sound already playing goes on.
TEST_P(ServerSoundTest, BrokenWaveIsSilenceAndLeavesTheCurrentOne) {
  StartServer(44100);
  Record(44100);
  const std::string broken = Write("dog2.wav", QByteArray("RIFF\x10\0\0\0WAVEjunkjunkjunk", 24));
  const int frames = 44100 / 5;
  const std::string good = Write("dog1.wav", Wave(frames, 900));
  StreamSoundPlayer player(Options());
  player.PlaySoundAsync(broken);
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_FALSE(player.DeviceOpen());
  EXPECT_EQ(Streams(), 0);
  player.PlaySoundAsync(good);
  ASSERT_TRUE(WaitToHear([](const auto& heard) { return std::count(heard.begin(), heard.end(), 900) > 0; }));
  player.PlaySoundAsync(broken);  // while the good one plays
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(player.stats().failed, 2);
  EXPECT_EQ(Runs(Heard(Over())), (std::vector<std::pair<int, int>>{{900, frames}}));
}

// A sound longer than a server holds of one stream (4 MiB) is refused whole rather than cut short,
// and the sound playing goes on.
TEST_F(PulseSoundTest, SoundLongerThanTheServerHoldsIsRefused) {
  StartServer(44100);
  Record(44100);
  const std::string tooLong = Write("deaddoga.WAV", Wave(44100 * 25, 500));
  const int frames = 44100 / 5;
  const std::string good = Write("dog1.wav", Wave(frames, 900));
  StreamSoundPlayer player(Options());
  player.PlaySoundAsync(good);
  ASSERT_TRUE(WaitToHear([](const auto& heard) { return std::count(heard.begin(), heard.end(), 900) > 0; }));
  player.PlaySoundAsync(tooLong);  // while the good one plays
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(player.stats().failed, 1);
  EXPECT_EQ(Runs(Heard(Over())), (std::vector<std::pair<int, int>>{{900, frames}}));
}

// The stream takes the server's own rate, so the server resamples nothing; the sound keeps its length.
TEST_P(ServerSoundTest, StreamRunsAtTheServersRate) {
  StartServer(48000);
  Record(48000);
  const std::string path = Write("gun1.WAV", Wave(4410, 1000, 44100, 1));  // 100 ms
  StreamSoundPlayer player(Options());
  player.PlaySoundAsync(path);
  ASSERT_TRUE(player.WaitIdle(5s));
  std::string inputs;
  EXPECT_TRUE(Eventually([&] { return (inputs = Shell(Pactl("list sink-inputs"))).find("s16le 2ch 48000Hz") != std::string::npos; }))
      << inputs;
  int loud = 0;
  for (std::int16_t s : Heard(Over())) loud += s > 500 ? 1 : 0;
  EXPECT_NEAR(loud, 4800, 10);
}

// A server that takes the connection and never answers holds a play no longer than the player's own
// deadline, not libpulse's 30 s, and counts as no server.
TEST_F(PulseSoundTest, ServerThatNeverAnswersIsSilenceWithinTheDeadline) {
  const QString socketPath = dir_.filePath("mute");
  const testing_support::MuteSocket mute(socketPath);
  ASSERT_TRUE(mute.listening());
  server_ = "unix:" + QFile::encodeName(socketPath).toStdString();
  {
    StreamSoundPlayer player(Options());
    player.PlaySoundAsync(Write("dog1.wav", Wave(441, 1000)));
    EXPECT_TRUE(player.WaitIdle(10s));
    EXPECT_EQ(player.stats().played, 0);
    EXPECT_EQ(player.stats().openFailures, 1);
  }
}

// With no server to talk to, or no libpulse, every play is silence and returns; neither is looked for on every play.
TEST_F(PulseSoundTest, NoServerOrNoLibraryIsSilence) {
  server_ = "unix:" + QFile::encodeName(dir_.filePath("nobody")).toStdString();
  const std::string path = Write("dog1.wav", Wave(441, 1000));
  for (const char* library : {"", "libpulse-no-such-version.so.0", "libm.so.6"}) {
    SCOPED_TRACE(library);
    testing_support::ExpectSilenceLookedForOnce(Options(10s, library), path);
  }
}

}  // namespace
}  // namespace thump
