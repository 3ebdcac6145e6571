// The built-in pictures load from their resource paths in the formats, sizes and looks the windows rely on.
#include "assets/builtin.h"
#include "tests/assets/test_files.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace thump {
namespace {

using assettest::Le16;

std::vector<std::uint8_t> ResourceBytes(const char* path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = file.readAll();
  return {data.begin(), data.end()};
}

struct PictureCase {
  const char* path;
  QByteArray format;
  QSize size;
  int bitsPerPixel;  // in the file; 0 where the format has no such field
};

TEST(BuiltinPictures, EachLoadsInItsFormatAndSize) {
  const std::vector<PictureCase> cases{
      {assets::kBackground, "jpeg", {624, 663}, 0}, {assets::kIcon, "ico", {32, 32}, 4},
      {assets::kIconLarge, "png", {256, 256}, 0},   {assets::kMascot, "bmp", {140, 140}, 24},
      {assets::kEmptyHole, "bmp", {80, 80}, 24},    {assets::kFrames[0], "bmp", {80, 80}, 8},
      {assets::kFrames[1], "bmp", {80, 80}, 8},     {assets::kFrames[2], "bmp", {80, 80}, 8},
      {assets::kFrames[3], "bmp", {80, 80}, 8},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.path);
    QImageReader reader(c.path);
    EXPECT_EQ(reader.format(), c.format);
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), c.size);
    const auto bytes = ResourceBytes(c.path);
    if (c.format == "bmp") {
      EXPECT_EQ(Le16(bytes, 28), static_cast<std::uint32_t>(c.bitsPerPixel));
    } else if (c.format == "ico") {
      EXPECT_EQ(Le16(bytes, 6 + 6), static_cast<std::uint32_t>(c.bitsPerPixel));
    }
  }
}

TEST(BuiltinPictures, FrameThreeIsFrameOneAndTheOthersDiffer) {
  std::vector<std::vector<std::uint8_t>> frames;
  for (const char* path : assets::kFrames) frames.push_back(ResourceBytes(path));
  EXPECT_EQ(frames[2], frames[0]);
  EXPECT_EQ(std::set(frames.begin(), frames.end()).size(), 3u);
}

int CountPixels(const QImage& image, QRect area, const std::function<bool(QRgb)>& test) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += test(image.pixel(x, y)) ? 1 : 0;
  return n;
}

bool NearlyWhite(QRgb c) { return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 225; }

// Frames: 1 half up with the eyes out, 2 fully up, 3 as 1, 4 sunk with only the crown in the hole.
TEST(BuiltinPictures, FramesShowTheMoleRisingAndSinking) {
  std::vector<QImage> frames;
  for (const char* path : assets::kFrames) frames.emplace_back(path);
  const QRect sky(0, 0, 80, 24);  // above the mound: only a mole standing fully up reaches here
  const QRgb ground = frames[0].pixel(0, 0);
  const auto notGround = [ground](QRgb c) { return c != ground; };
  EXPECT_EQ(CountPixels(frames[0], sky, notGround), 0);
  EXPECT_GT(CountPixels(frames[1], sky, notGround), 300);
  EXPECT_EQ(CountPixels(frames[3], sky, notGround), 0);
  // The whites of the eyes.
  EXPECT_GT(CountPixels(frames[0], frames[0].rect(), NearlyWhite), 20);
  EXPECT_GT(CountPixels(frames[1], frames[1].rect(), NearlyWhite), 20);
  EXPECT_EQ(CountPixels(frames[3], frames[3].rect(), NearlyWhite), 0);
  // The red nose only when fully up.
  const auto red = [](QRgb c) { return qRed(c) > 170 && qGreen(c) < 80 && qBlue(c) < 80; };
  EXPECT_GT(CountPixels(frames[1], frames[1].rect(), red), 15);
  EXPECT_EQ(CountPixels(frames[0], frames[0].rect(), red), 0);
}

double Brightness(QRgb c) { return (qRed(c) + qGreen(c) + qBlue(c)) / 3.0; }

TEST(BuiltinPictures, TheEmptyHoleIsDarkInsideARingOfEarth) {
  const QImage hole(assets::kEmptyHole);
  const double inside = Brightness(hole.pixel(40, 50));
  const double ring = Brightness(hole.pixel(40, 68));
  const double ground = Brightness(hole.pixel(2, 2));
  EXPECT_LT(inside, 50);
  EXPECT_GT(ring, inside + 60);
  // Yellow-brown earth: more red than green, more green than blue.
  const QRgb earth = hole.pixel(40, 68);
  EXPECT_GT(qRed(earth), qGreen(earth));
  EXPECT_GT(qGreen(earth), qBlue(earth) + 30);
  EXPECT_GT(ground, inside + 80);
}

TEST(BuiltinPictures, TheMascotIsABrownFaceOnTan) {
  const QImage mascot(assets::kMascot);
  for (const QPoint corner : {QPoint(1, 1), QPoint(138, 1), QPoint(1, 138), QPoint(138, 138)}) {
    const QRgb c = mascot.pixel(corner);
    EXPECT_GT(qRed(c), 180);
    EXPECT_GT(qRed(c), qBlue(c) + 40);
  }
  const QRgb lens = mascot.pixel(48, 62);
  EXPECT_LT(Brightness(lens), 50) << "the sunglasses";
  const QRgb nose = mascot.pixel(70, 90);
  EXPECT_GT(qRed(nose), 150);
  EXPECT_LT(qGreen(nose), 80);
}

TEST(BuiltinPictures, TheIconIsAGreyMouseInSixteenColoursOnATransparentGround) {
  const QImage icon = QImage(assets::kIcon).convertToFormat(QImage::Format_ARGB32);
  const std::set<QRgb> standard{qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
                                qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
                                qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
                                qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
  std::set<QRgb> used;
  int clear = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const QRgb c = icon.pixel(x, y);
      if (qAlpha(c) == 0) {
        ++clear;
        continue;
      }
      EXPECT_EQ(qAlpha(c), 255);
      EXPECT_TRUE(standard.contains(c | 0xff000000u)) << std::hex << c;
      used.insert(c | 0xff000000u);
    }
  }
  EXPECT_EQ(qAlpha(icon.pixel(0, 31)), 0);
  EXPECT_EQ(qAlpha(icon.pixel(31, 31)), 0);
  EXPECT_GT(clear, 200);
  EXPECT_EQ(icon.pixel(16, 22) | 0xff000000u, qRgb(192, 192, 192)) << "the grey body";
  for (const QRgb c : used) EXPECT_EQ(qRed(c), qBlue(c)) << "only greys: " << std::hex << c;
}

TEST(BuiltinPictures, TheBackgroundIsAnInkPaintingWhiteAtTheTop) {
  const QImage painting(assets::kBackground);
  double top = 0;
  for (int x = 0; x < painting.width(); ++x) top += Brightness(painting.pixel(x, 2));
  EXPECT_GT(top / painting.width(), 248);
  // Ink: the crow is nearly black, and the lower hills are grey washes without colour.
  const int dark = CountPixels(painting, QRect(280, 0, 120, 110), [](QRgb c) { return Brightness(c) < 50; });
  EXPECT_GT(dark, 600);
  const QRgb wash = painting.pixel(300, 620);
  EXPECT_LT(Brightness(wash), 235);
  EXPECT_LT(std::abs(qRed(wash) - qBlue(wash)), 20);
}

}  // namespace
}  // namespace thump
