// Every kind of BMP and JPEG the game may be given still loads, with each pixel as the file defines it.
#include "platform/pictures/picture.h"
#include "platform/pictures/picture_loader.h"
#include "tests/fuzz/picture_seeds.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace thump::fuzz {
namespace {

std::string SeedPath(const std::string& name) { return std::string(THUMPALOO_PICTURE_SEEDS) + "/" + name; }

QImage Load(const std::string& path) {
  QtPictureLoader loader;
  const PicturePtr picture = loader.LoadPictureFile(path);
  return dynamic_cast<const QtPicture&>(*picture).image();
}

// Each BMP kind loads with exactly the pixels written, in a 32-bit form; the committed seed is the
// encoder's output, so the corpus and this table cannot drift apart.
TEST(PictureSeeds, EveryBmpKindLoadsWithItsPixels) {
  for (const BmpSeed& seed : BmpSeeds()) {
    SCOPED_TRACE(seed.name);
    QFile file(QString::fromStdString(SeedPath(seed.name)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "run make_picture_seeds";
    EXPECT_EQ(file.readAll(), seed.bytes) << "the committed seed differs from the encoder's output";
    const QImage image = Load(SeedPath(seed.name));
    ASSERT_EQ(image.size(), seed.expected.size());
    EXPECT_EQ(image.depth(), 32);
    EXPECT_TRUE(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        << image.format();
    const QImage got = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage want = seed.expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int wrong = 0;
    for (int y = 0; y < want.height(); ++y) {
      for (int x = 0; x < want.width(); ++x) {
        if (got.pixel(x, y) != want.pixel(x, y) && wrong++ < 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got.pixel(x, y) << " instead of "
                        << want.pixel(x, y);
        }
      }
    }
  }
}

// Baseline, progressive, grey and CMYK JPEGs load at their size with their colours (within JPEG's loss).
TEST(PictureSeeds, EveryJpegKindLoadsWithItsColours) {
  for (const JpegSeed& seed : JpegSeeds()) {
    SCOPED_TRACE(seed.name);
    const QImage image = Load(SeedPath(seed.name));
    EXPECT_EQ(image.width(), seed.width);
    EXPECT_EQ(image.height(), seed.height);
    EXPECT_EQ(image.depth(), 32);
    for (const auto& [at, colour] : seed.probes) {
      const QRgb got = image.pixel(at);
      EXPECT_LE(std::abs(qRed(got) - qRed(colour)) + std::abs(qGreen(got) - qGreen(colour)) +
                    std::abs(qBlue(got) - qBlue(colour)),
                12)
          << at.x() << "," << at.y() << ": " << std::hex << got << " instead of " << colour;
    }
  }
}

}  // namespace
}  // namespace thump::fuzz
