// The sound player: silent when it cannot play, never blocking, every play whole.
#include "platform/sound/sound_player.h"
#include "platform/sound/sound_playback.h"
#include "tests/fuzz/wave_seeds.h"
#include "tests/fakes/sdl_output.h"
#include "tests/platform/sound/sound_server.h"
#include "tests/platform/test_support.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace thump {
namespace {

using namespace std::chrono_literals;
using testing_support::LeftChannel;
using testing_support::Runs;
using testing_support::Wave;
using testing_support::WriteFile;

constexpr int kRate = 44100;

class SoundTest : public ::testing::Test {
 protected:
  std::string Write(const QString& name, const QByteArray& bytes) {
    EXPECT_TRUE(WriteFile(dir_.filePath(name), bytes));
    return PathOf(name);
  }
  std::string PathOf(const QString& name) const { return QFile::encodeName(dir_.filePath(name)).toStdString(); }

  static StreamSoundPlayer::Options Driver(const char* driver, std::chrono::milliseconds idleClose = 3000ms) {
    StreamSoundPlayer::Options options;
    options.output = [driver] { return MakeSdlOutput(driver); };
    options.idleClose = idleClose;
    return options;
  }

  QTemporaryDir dir_;
};

// Waits until `done` holds, polling; false after `timeout`.
template <typename F>
bool Eventually(F done, std::chrono::milliseconds timeout = 3000ms) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A wave that cannot be played, or a machine with no audio device, is ignored: no device stays open, nothing breaks.
TEST_F(SoundTest, UnplayableSoundsAreIgnored) {
  struct Case {
    const char* name;
    const char* driver;
    QByteArray bytes;  // empty: no file
  };
  const std::vector<Case> cases = {
      {"no device", "no-such-driver", Wave(4410, 1000)},
      {"missing file", "dummy", {}},
      {"broken file", "dummy", QByteArray("RIFF\x10\0\0\0WAVEjunkjunkjunk", 24)},
      {"random bytes", "dummy", QByteArray(2000, '\x5A')},
      {"no samples", "dummy", Wave(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.bytes.isEmpty() ? PathOf("missing.wav") : Write("dog1.wav", c.bytes);
    StreamSoundPlayer player(Driver(c.driver));
    player.PlaySoundAsync(path);
    player.PlaySoundAsync(path);
    ASSERT_TRUE(player.WaitIdle(5s));
    EXPECT_EQ(player.stats().played, 0);
    EXPECT_GE(player.stats().failed, 1);
    EXPECT_FALSE(player.DeviceOpen());
  }
}

// An output that plays nothing and throws from Replace while `thrower` is set.
class ThrowingOutput final : public SoundOutput {
 public:
  explicit ThrowingOutput(std::function<void()>& thrower) : thrower_(thrower) {}
  bool Load() override { return true; }
  bool Open() override { return true; }
  int Rate() const override { return kRate; }
  Cut FindCut() override { return {}; }
  bool Replace(const Cut&, const std::vector<std::int16_t>&, const std::vector<std::int16_t>&) override {
    if (thrower_) thrower_();
    return true;
  }
  void Close() override {}

 private:
  std::function<void()>& thrower_;
};

struct NoEvents final : SoundPlayback::Events {
  void OpenFailed() override {}
  void Opened() override {}
  void Closed() override {}
  void Decoding() override {}
  void Queued(std::chrono::microseconds) override {}
};

// What a full memory throws costs that wave alone, silently; any other exception is a fault of ours, said
// once on stderr with what it was. Either way the play fails and the next one plays.
TEST_F(SoundTest, OnlyAFullMemoryIsTakenQuietly) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    const char* said;  // empty: nothing on stderr
  };
  const std::vector<Case> cases = {
      {"a full memory", [] { throw std::bad_alloc(); }, ""},
      {"a standard exception", [] { throw std::out_of_range("index 9 past 4"); }, "std::out_of_range: index 9 past 4"},
      {"something else", [] { throw 42; }, ": int"},
  };
  const std::string path = Write("dog1.wav", Wave(441, 1000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::function<void()> thrower = c.thrower;
    NoEvents events;
    SoundPlayback playback(std::make_unique<ThrowingOutput>(thrower), events);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(playback.Play(path));
    EXPECT_FALSE(playback.Play(path));
    const std::string said = testing::internal::GetCapturedStderr();
    if (*c.said == '\0') {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    thrower = nullptr;
    EXPECT_TRUE(playback.Play(path));
  }
}

// Without a usable SDL2 library the game plays on in silence: missing, or lacking the functions the player needs.
TEST_F(SoundTest, NoSoundLibraryIsSilence) {
  struct Case {
    const char* name;
    std::string library;
  };
  const std::vector<Case> cases = {
      {"missing file", PathOf("libSDL2-missing.so.0")},
      {"no such name", "libSDL2-no-such-version.so.0"},
      {"not SDL", "libm.so.6"},
  };
  const std::string path = Write("dog1.wav", Wave(441, 1000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamSoundPlayer::Options options = Driver("dummy");
    options.output = [&c] { return MakeSdlOutput("dummy", c.library); };
    testing_support::ExpectSilenceLookedForOnce(options, path);
  }
  // The real library still plays after the failures.
  StreamSoundPlayer player(Driver("dummy"));
  player.PlaySoundAsync(path);
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(player.stats().played, 1);
}

// The waves a fuzzing run found to crash or blow up the player: each is refused or played within
// bounds, and the worker plays the next good wave.
QByteArray Bytes(const wave_seeds::Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())); }
wave_seeds::Bytes WithField16(wave_seeds::Bytes b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  return b;
}
wave_seeds::Bytes WithField32(wave_seeds::Bytes b, std::size_t at, std::uint32_t v) {
  return WithField16(WithField16(std::move(b), at, static_cast<std::uint16_t>(v)), at + 2, static_cast<std::uint16_t>(v >> 16));
}
constexpr std::size_t kChannelsAt = 22, kRateAt = 24, kBlockAlignAt = 32, kDataSizeAt = 40;  // in a plain 16-byte fmt

TEST_F(SoundTest, HostileHeadersAreRefusedOrPlayedWithinBounds) {
  using wave_seeds::Kind;
  using wave_seeds::Make;
  struct Case {
    const char* name;
    wave_seeds::Bytes bytes;
    bool plays;
  };
  wave_seeds::Bytes huge = Make({Kind::kPcm8, 1, 8000, 1, false});
  huge.resize(32u * 1024 * 1024, 0x80);  // a well-formed 32 MiB 8 kHz wave: over an hour
  huge = WithField32(std::move(huge), kDataSizeAt, static_cast<std::uint32_t>(huge.size() - 44));
  const std::vector<Case> cases = {
      {"300 bytes at 1 Hz", Make({Kind::kPcm8, 1, 1, 300, false}), false},
      {"0 Hz", Make({Kind::kPcm16, 1, 0, 300, false}), false},
      {"2^32-1 Hz", WithField32(Make({Kind::kPcm16, 1, 44100, 300, false}), kRateAt, 0xFFFFFFFF), false},
      {"100 Hz", Make({Kind::kPcm8, 1, 100, 300, false}), false},
      {"no channels", WithField16(Make({Kind::kPcm16, 1, 44100, 300, false}), kChannelsAt, 0), false},
      {"65535 channels", WithField16(Make({Kind::kPcm16, 1, 44100, 300, false}), kChannelsAt, 65535), false},
      {"data size past the end", WithField32(Make({Kind::kPcm16, 1, 44100, 441, false}), kDataSizeAt, 0xFFFFFFF0), true},
      {"32 MiB at 8 kHz", huge, false},
      {"31 s at 8 kHz", Make({Kind::kPcm8, 1, 8000, 31 * 8000, false}), false},
      {"small IMA ADPCM at 1 Hz", Make({Kind::kIma, 1, 1, 3, false}), false},
      {"IMA ADPCM at 1 kHz", Make({Kind::kIma, 1, 1000, 3, false}), true},
      {"IMA ADPCM with 32772-byte blocks", WithField16(Make({Kind::kIma, 1, 44100, 3, false}), kBlockAlignAt, 32772), false},
      {"MS ADPCM at 8 Hz", Make({Kind::kMsAdpcm, 2, 8, 2, false}), false},
      {"MS ADPCM at 1 kHz", Make({Kind::kMsAdpcm, 2, 1000, 2, false}), true},
      {"300 bytes at 1 kHz", Make({Kind::kPcm8, 1, 1000, 300, false}), true},
  };
  const std::string good = Write("dog1.wav", Wave(441, 1000));
  StreamSoundPlayer player(Driver("dummy", 10s));
  int played = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string path = Write(QString("hostile%1.wav").arg(i), Bytes(c.bytes));
    player.PlaySoundAsync(path);
    ASSERT_TRUE(player.WaitIdle(10s));
    played += c.plays ? 1 : 0;
    EXPECT_EQ(player.stats().played, played);
    player.PlaySoundAsync(good);
    ASSERT_TRUE(player.WaitIdle(5s));
    EXPECT_EQ(player.stats().played, ++played);
  }
}

// A refused file is decoded once; it is read again only when it has changed.
TEST_F(SoundTest, RefusedFileIsDecodedOnceUntilItChanges) {
  const QByteArray broken = Bytes(wave_seeds::Make({wave_seeds::Kind::kPcm8, 1, 1, 300, false}));
  const std::string path = Write("dog2.wav", broken);
  StreamSoundPlayer player(Driver("dummy", 10s));
  for (int i = 0; i < 3; ++i) {
    player.PlaySoundAsync(path);
    ASSERT_TRUE(player.WaitIdle(5s));
  }
  EXPECT_EQ(player.stats().decodes, 1);
  EXPECT_EQ(player.stats().failed, 3);
  QByteArray other = broken;
  other[other.size() - 1] = 'x';  // the same size, new contents: a new modification time
  std::this_thread::sleep_for(10ms);
  Write("dog2.wav", other);
  player.PlaySoundAsync(path);
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(player.stats().decodes, 2);
  Write("dog2.wav", Wave(441, 1000));  // mended
  player.PlaySoundAsync(path);
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(player.stats().decodes, 3);
  EXPECT_EQ(player.stats().played, 1);
}

// With no audio device, plays in quick succession do not probe for one again each time.
TEST_F(SoundTest, NoDeviceIsNotProbedOnEveryPlay) {
  const std::string path = Write("dog1.wav", Wave(441, 1000));
  StreamSoundPlayer player(Driver("no-such-driver"));
  for (int i = 0; i < 5; ++i) {
    player.PlaySoundAsync(path);
    ASSERT_TRUE(player.WaitIdle(5s));
  }
  EXPECT_EQ(player.stats().failed, 5);
  EXPECT_EQ(player.stats().openFailures, 1);
}

// A directory or a pipe named like a wave is refused without blocking the player.
TEST_F(SoundTest, WhatIsNotARegularFileIsIgnored) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("gun1.WAV"));
  ASSERT_EQ(std::system(("mkfifo '" + PathOf("gun3.wav") + "'").c_str()), 0);
  StreamSoundPlayer player(Driver("dummy"));
  player.PlaySoundAsync(PathOf("gun1.WAV"));
  ASSERT_TRUE(player.WaitIdle(5s));
  player.PlaySoundAsync(PathOf("gun3.wav"));
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(player.stats().failed, 2);
}

// The path is used exactly: "gun1.wav" does not find "gun1.WAV".
TEST_F(SoundTest, FileNamesAreCaseExact) {
  Write("gun1.WAV", Wave(441, 1000));
  StreamSoundPlayer player(Driver("dummy"));
  player.PlaySoundAsync(PathOf("gun1.wav"));
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(player.stats().failed, 1);
  player.PlaySoundAsync(PathOf("gun1.WAV"));
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(player.stats().played, 1);
}

// PlaySoundAsync returns at once even while the worker is busy, and only the newest waiting play is kept.
TEST_F(SoundTest, PlayNeverWaitsForTheWorker) {
  const std::string path = Write("dog2.wav", Wave(441, 1000));
  std::mutex mutex;
  std::condition_variable cv;
  bool held = false;
  bool release = false;
  StreamSoundPlayer::Options options = Driver("dummy");
  options.beforePlay = [&] {
    std::unique_lock lock(mutex);
    held = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  };
  StreamSoundPlayer player(options);
  player.PlaySoundAsync(path);
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return held; });
  }
  for (int i = 0; i < 5; ++i) player.PlaySoundAsync(path);  // the worker is held: these must not block
  EXPECT_FALSE(player.WaitIdle(0ms));
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(player.stats().played, 2);  // the first and the last; the four between were cut off before starting
}

// The device opens on the first play, closes after the idle time, and opens again for the next play.
TEST_F(SoundTest, DeviceClosesWhenIdleAndReopens) {
  const std::string path = Write("dog3.wav", Wave(441, 1000));
  StreamSoundPlayer player(Driver("dummy", 150ms));
  EXPECT_FALSE(player.DeviceOpen());  // not opened at start-up
  player.PlaySoundAsync(path);
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_TRUE(player.DeviceOpen());
  EXPECT_TRUE(Eventually([&] { return !player.DeviceOpen(); }));
  player.PlaySoundAsync(path);
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(player.stats().opens, 2);
  EXPECT_EQ(player.stats().played, 2);
}

// Destroying the player while it plays closes the device and returns.
TEST_F(SoundTest, DestroyingWhilePlayingIsClean) {
  const std::string path = Write("dog4.wav", Wave(kRate * 2, 1000));
  for (int i = 0; i < 3; ++i) {
    StreamSoundPlayer player(Driver("dummy"));
    player.PlaySoundAsync(path);
    if (i > 0) {
      ASSERT_TRUE(player.WaitIdle(5s));
    }
  }
}


class DiskSoundTest : public SoundTest {
 protected:
  void SetUp() override {
    output_ = dir_.filePath("out.raw");
    setenv("SDL_DISKAUDIOFILE", QFile::encodeName(output_).constData(), 1);
  }
  void TearDown() override { unsetenv("SDL_DISKAUDIOFILE"); }
  QByteArray Output() const {
    QFile file(output_);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // SDL's disk driver writes the device's frames as they are due, silence included: what a busy machine
  // writes late is waited for, up to a generous deadline, never counted within a fixed time.
  bool WaitToHear(const std::function<bool(const std::vector<std::int16_t>&)>& done) const {
    return Eventually([&] { return done(LeftChannel(Output())); }, 20s);
  }
  static bool Over(const std::vector<std::int16_t>& left) { return testing_support::OverThenSilent(left, kRate / 10); }
  QString output_;
};

// Ten plays spaced wider than the sound are all heard, each one whole.
TEST_F(DiskSoundTest, TenPlaysAreAllHeardWhole) {
  const int frames = kRate / 20;  // 50 ms
  const std::string path = Write("dog1.wav", Wave(frames, 1200));
  {
    StreamSoundPlayer player(Driver("disk", 10s));
    for (int i = 0; i < 10; ++i) {
      player.PlaySoundAsync(path);
      std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(player.WaitIdle(5s));
    EXPECT_EQ(player.stats().played, 10);
    EXPECT_TRUE(WaitToHear([](const auto& left) { return Over(left) && Runs(left).size() >= 10; }));
  }
  const auto runs = Runs(LeftChannel(Output()));
  ASSERT_EQ(runs.size(), 10u);
  for (const auto& [value, length] : runs) {
    EXPECT_EQ(value, 1200);
    EXPECT_EQ(length, frames);
  }
}

// A new sound cuts off the one still playing after a fade of a few ms; the new one is heard whole and the old never resumes.
TEST_F(DiskSoundTest, NewSoundCutsOffTheOneStillPlaying) {
  const int longFrames = kRate;  // 1 s
  const int shortFrames = kRate / 20;
  const int fadeFrames = kRate * 3 / 1000;
  const std::string longPath = Write("deaddog.wav", Wave(longFrames, 700));
  const std::string shortPath = Write("deaddoga.WAV", Wave(shortFrames, 1500));
  {
    StreamSoundPlayer player(Driver("disk", 10s));
    player.PlaySoundAsync(longPath);
    // The cut comes once a tenth of a second of the old sound has been written, however late it started.
    ASSERT_TRUE(WaitToHear([](const auto& left) { return std::count(left.begin(), left.end(), 700) >= kRate / 10; }));
    player.PlaySoundAsync(shortPath);
    EXPECT_TRUE(WaitToHear([&](const auto& left) { return Over(left) && std::count(left.begin(), left.end(), 1500) >= shortFrames; }));
  }
  const std::vector<std::int16_t> left = LeftChannel(Output());
  const auto firstNew = std::find(left.begin(), left.end(), 1500);
  ASSERT_NE(firstNew, left.end());
  const auto lastOld = std::find(std::make_reverse_iterator(firstNew), left.rend(), 700).base();
  ASSERT_NE(lastOld, left.begin());
  const auto oldFrames = std::count(left.begin(), lastOld, 700);
  EXPECT_GT(oldFrames, 0);
  EXPECT_LT(oldFrames, longFrames / 2);
  // Between them only the fade: falling, quieter than the old sound, and short.
  EXPECT_EQ(firstNew - lastOld, fadeFrames);
  EXPECT_TRUE(std::is_sorted(lastOld, firstNew, std::greater<>()));
  EXPECT_TRUE(std::all_of(lastOld, firstNew, [](std::int16_t s) { return s > 0 && s < 700; }));
  EXPECT_EQ(std::count(firstNew, left.end(), 1500), shortFrames);
  EXPECT_EQ(std::count(firstNew, firstNew + shortFrames, 1500), shortFrames);
  EXPECT_EQ(std::count(firstNew, left.end(), 700), 0);
}

// A play that cannot be heard leaves the sound already playing alone.
TEST_F(DiskSoundTest, UnplayableSoundLeavesTheCurrentOne) {
  const int frames = kRate / 5;  // 200 ms
  const std::string path = Write("dog1.wav", Wave(frames, 900));
  {
    StreamSoundPlayer player(Driver("disk", 10s));
    player.PlaySoundAsync(path);
    ASSERT_TRUE(WaitToHear([](const auto& left) { return std::count(left.begin(), left.end(), 900) > 0; }));
    player.PlaySoundAsync(PathOf("dog9.wav"));  // while the first one plays
    ASSERT_TRUE(player.WaitIdle(5s));
    EXPECT_TRUE(WaitToHear(Over));
  }
  EXPECT_EQ(Runs(LeftChannel(Output())), (std::vector<std::pair<int, int>>{{900, frames}}));
}

// Waves in other formats are converted for the device and still play.
TEST_F(DiskSoundTest, OtherFormatsAreConverted) {
  const std::string path = Write("gun1.WAV", Wave(22050 / 10, 1000, 22050, 1));
  {
    StreamSoundPlayer player(Driver("disk", 10s));
    player.PlaySoundAsync(path);
    ASSERT_TRUE(player.WaitIdle(5s));
    EXPECT_EQ(player.stats().played, 1);
    EXPECT_TRUE(WaitToHear(Over));
  }
  int loud = 0;
  for (std::int16_t s : LeftChannel(Output())) loud += s > 500 ? 1 : 0;
  EXPECT_NEAR(loud, kRate / 10, kRate / 100);
}

}  // namespace
}  // namespace thump
