#include "assets/builtin_pictures.h"
#include "file_readers.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace thump::assets {
namespace {

using testing::ParseBmp;
using testing::ParseWave;
using testing::ReadFile;

const QString kDir = QStringLiteral(THUMPALOO_RUNTIME_DIR);

QString PathOf(const char* name) { return kDir + '/' + QLatin1String(name); }

const char* const kBitmaps[] = {"hole.bmp", "main.bmp", "punch.bmp", "tile.bmp"};
const char* const kWaves[] = {"gun1.WAV", "gun3.wav",     "dog1.wav",     "dog2.wav",     "dog3.wav",
                              "dog4.wav", "deaddog.wav", "deaddoga.WAV", "deaddogb.WAV", "deaddogc.WAV"};

double MeanDifference(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * a.width() * a.height());
}

// The program opens its files by exact name, so the case of each name, upper-case extensions too, must match.
TEST(RuntimeFiles, AllFourteenStandBesideTheExecutableByExactName) {
  const QStringList present = QDir(kDir).entryList(QDir::Files);
  const std::set<QString> names(present.begin(), present.end());
  for (const char* name : kBitmaps) EXPECT_TRUE(names.count(QLatin1String(name))) << name;
  for (const char* name : kWaves) EXPECT_TRUE(names.count(QLatin1String(name))) << name;
}

// Each bitmap is a 24-bit Windows BMP at the size of the box it goes into.
TEST(RuntimeFiles, BitmapsAreTwentyFourBitAtTheirSizes) {
  const struct {
    const char* name;
    int size;
  } cases[] = {{"hole.bmp", 80}, {"punch.bmp", 80}, {"main.bmp", 140}, {"tile.bmp", 140}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = ReadFile(PathOf(c.name));
    const auto info = ParseBmp(bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, c.size);
    EXPECT_EQ(info->height, c.size);
    EXPECT_EQ(info->bitsPerPixel, 24);
    EXPECT_EQ(info->compression, 0);
    EXPECT_EQ(info->declaredFileSize, static_cast<std::uint32_t>(bytes.size()));
    const int stride = (c.size * 3 + 3) / 4 * 4;
    EXPECT_EQ(static_cast<int>(info->pixelOffset) + stride * c.size, bytes.size());
    EXPECT_FALSE(QImage(PathOf(c.name), "bmp").isNull());
  }
}

// The hole file is the built-in empty hole, and the hit shows the same hole on the same ground.
TEST(RuntimeFiles, HoleAndPunchMatchTheBuiltInHole) {
  const QImage builtin = EmptyHole().convertToFormat(QImage::Format_RGB32);
  const QImage hole = QImage(PathOf("hole.bmp")).convertToFormat(QImage::Format_RGB32);
  const QImage punch = QImage(PathOf("punch.bmp")).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(hole, builtin);
  EXPECT_LT(MeanDifference(punch.copy(0, 72, 80, 8), hole.copy(0, 72, 80, 8)), 4.0) << "same ground and mound front";
  EXPECT_GT(MeanDifference(punch, hole), 15.0) << "but clearly a hit";
}

// The panel's normal picture is the mascot; after a hit it changes at a glance.
TEST(RuntimeFiles, PanelPicturesAreTheMascotAndAClearlyDifferentHurtOne) {
  const QImage mainPicture = QImage(PathOf("main.bmp")).convertToFormat(QImage::Format_RGB32);
  const QImage tile = QImage(PathOf("tile.bmp")).convertToFormat(QImage::Format_RGB32);
  EXPECT_LT(MeanDifference(mainPicture, Mascot().convertToFormat(QImage::Format_RGB32)), 2.0);
  EXPECT_GT(MeanDifference(mainPicture, tile), 20.0);
}

struct Measured {
  double seconds;
  double peakDb;
  double dcOffset;  // as a fraction of full scale
  int first;
  int last;
  int loudestInFirstMs;
  int loudestInLastMs;
  int peak;
};

Measured Measure(const testing::Wave& wave) {
  Measured m{};
  m.seconds = static_cast<double>(wave.samples.size()) / wave.sampleRate;
  double sum = 0;
  for (std::int16_t s : wave.samples) {
    m.peak = std::max(m.peak, std::abs(static_cast<int>(s)));
    sum += s;
  }
  m.peakDb = 20 * std::log10(m.peak / 32768.0);
  m.dcOffset = std::abs(sum / static_cast<double>(wave.samples.size())) / 32768.0;
  m.first = std::abs(static_cast<int>(wave.samples.front()));
  m.last = std::abs(static_cast<int>(wave.samples.back()));
  const size_t ms = static_cast<size_t>(wave.sampleRate / 1000);
  for (size_t i = 0; i < ms; ++i) {
    m.loudestInFirstMs = std::max(m.loudestInFirstMs, std::abs(static_cast<int>(wave.samples[i])));
    m.loudestInLastMs =
        std::max(m.loudestInLastMs, std::abs(static_cast<int>(wave.samples[wave.samples.size() - 1 - i])));
  }
  return m;
}

// Every wave is plain 16-bit mono PCM with a consistent header.
TEST(RuntimeFiles, WavesArePcmSixteenBitMono) {
  for (const char* name : kWaves) {
    SCOPED_TRACE(name);
    const QByteArray bytes = ReadFile(PathOf(name));
    const auto wave = ParseWave(bytes);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->format, 1);
    EXPECT_EQ(wave->channels, 1);
    EXPECT_TRUE(wave->sampleRate == 22050 || wave->sampleRate == 44100) << wave->sampleRate;
    EXPECT_EQ(wave->bitsPerSample, 16);
    EXPECT_EQ(wave->blockAlign, 2);
    EXPECT_EQ(wave->byteRate, wave->sampleRate * 2);
    EXPECT_EQ(wave->riffSize, static_cast<std::uint32_t>(bytes.size() - 8));
  }
}

// Each wave is short, loud enough without clipping, silent at both ends and centred on zero.
TEST(RuntimeFiles, WavesAreShortLevelledFadedAndCentred) {
  for (const char* name : kWaves) {
    SCOPED_TRACE(name);
    const auto wave = ParseWave(ReadFile(PathOf(name)));
    ASSERT_TRUE(wave);
    ASSERT_FALSE(wave->samples.empty());
    const Measured m = Measure(*wave);
    EXPECT_GE(m.seconds, 0.1);
    EXPECT_LE(m.seconds, 1.0);
    EXPECT_GE(m.peakDb, -12.0);
    EXPECT_LE(m.peakDb, -0.5);
    EXPECT_LE(m.first, 33) << "no click at the start";
    EXPECT_LE(m.last, 33) << "no click at the end";
    EXPECT_LT(m.loudestInFirstMs, m.peak / 4) << "faded in";
    EXPECT_LT(m.loudestInLastMs, m.peak / 20) << "faded out";
    EXPECT_LT(m.dcOffset, 0.002);
  }
}

// Ten sounds, ten different waves: no call or cry is a copy of another.
TEST(RuntimeFiles, EveryWaveIsDifferent) {
  std::set<QByteArray> seen;
  for (const char* name : kWaves) EXPECT_TRUE(seen.insert(ReadFile(PathOf(name))).second) << name;
}

double Rms(const std::vector<std::int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// A shot is a sharp crack: its loudest moment comes at once, and its tail dies away.
TEST(RuntimeFiles, ShotsCrackAtOnceAndDecay) {
  for (const char* name : {"gun1.WAV", "gun3.wav"}) {
    SCOPED_TRACE(name);
    const auto wave = ParseWave(ReadFile(PathOf(name)));
    ASSERT_TRUE(wave);
    const auto& s = wave->samples;
    const auto loudest = std::max_element(s.begin(), s.end(), [](std::int16_t a, std::int16_t b) {
      return std::abs(static_cast<int>(a)) < std::abs(static_cast<int>(b));
    });
    EXPECT_LT(static_cast<double>(loudest - s.begin()) / wave->sampleRate, 0.02);
    const size_t tenth = static_cast<size_t>(wave->sampleRate / 10);
    EXPECT_LT(Rms(s, s.size() - tenth, s.size()), Rms(s, 0, tenth) / 8);
  }
}

}  // namespace
}  // namespace thump::assets
