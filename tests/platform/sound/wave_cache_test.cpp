// The player's wave cache: a wave is decoded once per rate, and the caps empty it rather than let it grow.
#include "platform/sound/wave_cache.h"
#include "tests/platform/test_support.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace thump {
namespace {

using testing_support::Wave;
using testing_support::WriteFile;

class WaveCacheTest : public ::testing::Test {
 protected:
  std::string Write(const QString& name, const QByteArray& bytes) {
    EXPECT_TRUE(WriteFile(dir_.filePath(name), bytes));
    return QFile::encodeName(dir_.filePath(name)).toStdString();
  }
  std::function<void()> Counter() {
    return [this] { ++decodes_; };
  }

  QTemporaryDir dir_;
  int decodes_ = 0;
};

// A wave is kept for the rate it was decoded at: asked at another, it is decoded anew and replaces it.
TEST_F(WaveCacheTest, OneRateIsKeptPerWave) {
  const std::string path = Write("a.wav", Wave(441, 1000));
  WaveCache cache(Counter());
  const WaveCache::Samples first = cache.Load(path, 44100);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->samples.size(), 441u * WaveCache::kChannels);
  EXPECT_EQ(cache.Load(path, 44100), first);
  EXPECT_EQ(decodes_, 1);
  const WaveCache::Samples other = cache.Load(path, 48000);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->rate, 48000);
  EXPECT_EQ(other->samples.size(), 480u * WaveCache::kChannels);
  EXPECT_EQ(cache.Load(path, 48000), other);
  EXPECT_EQ(decodes_, 2);
  EXPECT_NE(cache.Load(path, 44100), first);  // decoded again: a path keeps one rate
  EXPECT_EQ(decodes_, 3);
}

// Past either cap the cache is emptied before the new wave goes in; up to them, every wave stays.
TEST_F(WaveCacheTest, CapsEmptyTheCache) {
  struct Case {
    const char* name;
    std::size_t maxSounds;
    std::size_t maxSamples;
    std::vector<int> frames;  // of each wave, loaded in order; then the first and the last again
    int decodes;
  };
  constexpr std::size_t kPlenty = 1'000'000;
  const std::vector<Case> cases = {
      {"under both caps", 3, kPlenty, {100, 100, 100}, 3},
      {"one wave too many", 2, kPlenty, {100, 100, 100}, 4},
      {"samples filled exactly", 64, 600, {100, 100, 100}, 3},
      {"one sample too many", 64, 599, {100, 100, 100}, 4},
      {"a wave past the samples cap alone is still kept", 64, 100, {100}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    decodes_ = 0;
    WaveCache cache(Counter(), c.maxSounds, c.maxSamples);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      paths.push_back(Write(QString("w%1.wav").arg(i), Wave(c.frames[i], 1000)));
      ASSERT_TRUE(cache.Load(paths.back(), 44100));
    }
    ASSERT_TRUE(cache.Load(paths.front(), 44100));
    ASSERT_TRUE(cache.Load(paths.back(), 44100));  // the newest wave survives the emptying it caused
    EXPECT_EQ(decodes_, c.decodes);
  }
}

// A wave decoded again for a new rate takes the place of the old one in both caps: the other waves stay.
TEST_F(WaveCacheTest, CapsCountAWaveOnceWhateverItsRate) {
  struct Case {
    const char* name;
    std::size_t maxSounds;
    std::size_t maxSamples;
  };
  // Two waves of 100 frames at 44.1 kHz hold 400 samples; the second at 48 kHz, 418.
  const std::vector<Case> cases = {
      {"the count cap", 2, 1'000'000},
      {"the samples cap", 64, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    decodes_ = 0;
    const std::string kept = Write("kept.wav", Wave(100, 1000));
    const std::string changing = Write("changing.wav", Wave(100, 1000));
    WaveCache cache(Counter(), c.maxSounds, c.maxSamples);
    const WaveCache::Samples first = cache.Load(kept, 44100);
    ASSERT_TRUE(first);
    for (int round = 0; round < 3; ++round) {
      ASSERT_TRUE(cache.Load(changing, 44100));
      ASSERT_TRUE(cache.Load(changing, 48000));
    }
    EXPECT_EQ(decodes_, 7);
    EXPECT_EQ(cache.Load(kept, 44100), first);  // never emptied: not decoded again
    EXPECT_EQ(decodes_, 7);
  }
}

// The refused files are remembered up to the same count, then forgotten: the waves kept are not.
TEST_F(WaveCacheTest, RefusedFilesAreForgottenPastTheCap) {
  const std::string good = Write("good.wav", Wave(100, 1000));
  std::vector<std::string> refused;
  for (int i = 0; i < 3; ++i) refused.push_back(Write(QString("bad%1.wav").arg(i), QByteArray(2000, '\x5A')));
  WaveCache cache(Counter(), 2);
  const WaveCache::Samples kept = cache.Load(good, 44100);
  ASSERT_TRUE(kept);
  for (const std::string& path : refused) EXPECT_FALSE(cache.Load(path, 44100));
  EXPECT_EQ(decodes_, 4);
  EXPECT_FALSE(cache.Load(refused[2], 44100));  // remembered: not read again
  EXPECT_EQ(decodes_, 4);
  EXPECT_FALSE(cache.Load(refused[0], 44100));  // forgotten when the third came: read again
  EXPECT_EQ(decodes_, 5);
  EXPECT_EQ(cache.Load(good, 44100), kept);
  EXPECT_EQ(decodes_, 5);
}

}  // namespace
}  // namespace thump
