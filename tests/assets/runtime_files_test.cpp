// The files the game reads by name stand beside the executable, under their exact names, and are sound.
#include "assets/builtin.h"
#include "rules/game_state.h"
#include "tests/assets/test_files.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace thump {
namespace {

namespace fs = std::filesystem;
using assettest::Le16;
using assettest::ReadBytes;
using assettest::RuntimeDir;

// The Start, Stop and Exit buttons and a miss play these; the window's commands name them.
constexpr std::string_view kButtonShot = "gun1.WAV";
constexpr std::string_view kMissShot = "gun3.wav";

std::string Bare(std::string_view wave) { return std::string(wave.substr(wave.find_first_not_of('/'))); }

std::set<std::string> DirectoryNames() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(RuntimeDir())) names.insert(entry.path().filename().string());
  return names;
}

std::vector<std::string> AllWaves() {
  std::vector<std::string> names{std::string(kButtonShot), std::string(kMissShot)};
  for (std::string_view w : kCallSounds) names.push_back(Bare(w));
  for (std::string_view w : kHitSounds) names.push_back(Bare(w));
  return names;
}

TEST(RuntimeFiles, EveryNameTheGameLoadsIsThereCharacterForCharacter) {
  const std::set<std::string> present = DirectoryNames();
  std::vector<std::string> wanted{std::string(kHoleBmp), std::string(kMainBmp), std::string(kPunchBmp),
                                  std::string(kTileBmp)};
  for (const std::string& w : AllWaves()) wanted.push_back(w);
  for (const std::string& name : wanted) EXPECT_TRUE(present.contains(name)) << name;
}

TEST(RuntimeFiles, UpperCaseExtensionsAreNotLowerCased) {
  const std::set<std::string> present = DirectoryNames();
  for (const char* name : {"gun1.WAV", "deaddoga.WAV", "deaddogb.WAV", "deaddogc.WAV"}) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_TRUE(present.contains(name)) << name;
    EXPECT_FALSE(present.contains(lower)) << lower;
  }
}

struct BitmapCase {
  std::string_view name;
  int size;  // square
};

TEST(RuntimeFiles, BitmapsAreTwentyFourBitAtTheSizesOfThePicturesTheyReplace) {
  const std::vector<BitmapCase> cases{{kHoleBmp, 80}, {kPunchBmp, 80}, {kMainBmp, 140}, {kTileBmp, 140}};
  for (const BitmapCase& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const fs::path path = RuntimeDir() / c.name;
    const auto bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(Le16(bytes, 28), 24u);
    const QImage image(QString::fromStdString(path.string()), "bmp");
    EXPECT_EQ(image.size(), QSize(c.size, c.size));
  }
}

// Share of pixels whose colour differs clearly between two pictures of one size.
double Changed(const QImage& a, const QImage& b) {
  int changed = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 30) ++changed;
    }
  }
  return static_cast<double>(changed) / (a.width() * a.height());
}

QImage Runtime(std::string_view name) { return QImage(QString::fromStdString((RuntimeDir() / name).string())); }

TEST(RuntimeFiles, NewGameRestoresTheLookOfTheBuiltInEmptyHole) {
  EXPECT_EQ(Changed(Runtime(kHoleBmp), QImage(assets::kEmptyHole)), 0.0);
}

TEST(RuntimeFiles, AHitVisiblyChangesTheHoleAndThePanel) {
  EXPECT_GT(Changed(Runtime(kPunchBmp), Runtime(kHoleBmp)), 0.25);
  EXPECT_GT(Changed(Runtime(kTileBmp), Runtime(kMainBmp)), 0.25);
}

struct WaveLimit {
  std::string name;
  double maxSeconds;
};

// A call plays once per mole cycle; at level 4 a cycle is four 80 ms ticks.
constexpr double kFastestCycleSeconds = 4 * 0.080;

TEST(RuntimeFiles, WavesArePlayableQuietAtBothEndsAndShortEnoughForPlay) {
  std::vector<WaveLimit> cases{{std::string(kButtonShot), 0.5}, {std::string(kMissShot), 0.5}};
  for (std::string_view w : kCallSounds) cases.push_back({Bare(w), kFastestCycleSeconds});
  for (std::string_view w : kHitSounds) cases.push_back({Bare(w), 0.6});
  for (const WaveLimit& c : cases) {
    SCOPED_TRACE(c.name);
    const assettest::Wave w = assettest::ParseWave(ReadBytes(RuntimeDir() / c.name));
    EXPECT_EQ(w.format, 1u);
    EXPECT_EQ(w.channels, 1u);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.bits, 16u);
    ASSERT_FALSE(w.samples.empty());
    const double seconds = static_cast<double>(w.samples.size()) / w.rate;
    EXPECT_GT(seconds, 0.05);
    EXPECT_LE(seconds, c.maxSeconds);
    float peak = 0;
    for (const float s : w.samples) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.3f) << "too quiet to hear";
    EXPECT_LT(peak, 0.95f) << "clips";
    // A sound that starts or stops off zero clicks.
    EXPECT_LT(std::abs(w.samples.front()), 0.01f);
    EXPECT_LT(std::abs(w.samples.back()), 0.01f);
  }
}

TEST(RuntimeFiles, TheTenSoundsAreTenDifferentSounds) {
  std::set<std::vector<std::uint8_t>> distinct;
  for (const std::string& name : AllWaves()) distinct.insert(ReadBytes(RuntimeDir() / name));
  EXPECT_EQ(distinct.size(), 10u);
}

}  // namespace
}  // namespace thump
