#include "assets/builtin_pictures.h"
#include "file_readers.h"

#include <QImageReader>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>

namespace thump::assets {
namespace {

using testing::ParseBmp;
using testing::ReadFile;

int RedPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      if (qRed(c) > 170 && qGreen(c) < 90 && qBlue(c) < 90) ++count;
    }
  return count;
}

// Mean difference per channel over a band of rows, 0..255.
double BandDifference(const QImage& a, const QImage& b, int fromRow, int toRow) {
  double sum = 0;
  int n = 0;
  for (int y = fromRow; y < toRow; ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
      n += 3;
    }
  return sum / n;
}

struct StoredPicture {
  const char* resource;
  int width;
  int height;
  int bitsPerPixel;
};

// Each built-in picture is stored in the format and size the windows rely on.
TEST(BuiltinPictures, BitmapsHaveTheirSizeAndDepth) {
  const StoredPicture pictures[] = {
      {":/thumpaloo/mascot.bmp", 140, 140, 24},  {":/thumpaloo/empty_hole.bmp", 80, 80, 24},
      {":/thumpaloo/frame1.bmp", 80, 80, 8},     {":/thumpaloo/frame2.bmp", 80, 80, 8},
      {":/thumpaloo/frame3.bmp", 80, 80, 8},     {":/thumpaloo/frame4.bmp", 80, 80, 8},
  };
  for (const StoredPicture& picture : pictures) {
    SCOPED_TRACE(picture.resource);
    const QByteArray bytes = ReadFile(picture.resource);
    const auto info = ParseBmp(bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, picture.width);
    EXPECT_EQ(info->height, picture.height);
    EXPECT_EQ(info->bitsPerPixel, picture.bitsPerPixel);
    EXPECT_EQ(info->compression, 0);
    EXPECT_EQ(info->declaredFileSize, static_cast<std::uint32_t>(bytes.size()));
  }
}

// The accessors return the decoded pictures at their sizes.
TEST(BuiltinPictures, AccessorsDecodeTheResources) {
  const struct {
    const char* name;
    QImage image;
    QSize size;
  } cases[] = {
      {"background", Background(), {624, 663}},
      {"mascot", Mascot(), {140, 140}},
      {"empty hole", EmptyHole(), {80, 80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.image.isNull());
    EXPECT_EQ(c.image.size(), c.size);
    EXPECT_FALSE(c.image.hasAlphaChannel());
  }
}

// The background is a JPEG and, as the field's backdrop, white at the top and pale behind the holes.
TEST(BuiltinPictures, BackgroundIsAPaleJpeg) {
  QImageReader reader(":/thumpaloo/background.jpg");
  EXPECT_EQ(reader.format(), "jpeg");
  const QImage image = Background();
  ASSERT_FALSE(image.isNull());
  double top = 0;
  for (int x = 0; x < 120; ++x) top += qGray(image.pixel(x, 2));
  EXPECT_GT(top / 120, 235) << "white at the top";
  double field = 0;
  int n = 0;
  for (int y = 80; y < 356; y += 4)
    for (int x = 56; x < 332; x += 4, ++n) field += qGray(image.pixel(x, y));
  EXPECT_GT(field / n, 170) << "pale enough behind the holes";
}

// The four frames share one 8-bit palette, frame 3 is frame 1 byte for byte, and the others differ.
TEST(BuiltinPictures, FramesArePaletteImagesWithFrameThreeAsOne) {
  const std::vector<QImage> frames = AnimationFrames();
  ASSERT_EQ(frames.size(), 4u);
  for (const QImage& frame : frames) {
    EXPECT_EQ(frame.size(), QSize(80, 80));
    EXPECT_EQ(frame.format(), QImage::Format_Indexed8);
    EXPECT_LE(frame.colorCount(), 256);
    EXPECT_GT(frame.colorCount(), 16) << "shaded, not flat";
    EXPECT_EQ(frame.colorTable(), frames[0].colorTable());
  }
  EXPECT_EQ(ReadFile(":/thumpaloo/frame3.bmp"), ReadFile(":/thumpaloo/frame1.bmp"));
  EXPECT_EQ(frames[2], frames[0]);
  EXPECT_NE(frames[1], frames[0]);
  EXPECT_NE(frames[3], frames[0]);
  EXPECT_NE(frames[3], frames[1]);
}

// The frames and the empty hole show one hole: the same ground and the same front of the mound.
TEST(BuiltinPictures, FramesSitInTheEmptyHole) {
  const QImage hole = EmptyHole().convertToFormat(QImage::Format_RGB32);
  const std::vector<QImage> frames = AnimationFrames();
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const QImage frame = frames[i].convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(BandDifference(frame, hole, 72, 80), 4.0);
    EXPECT_LT(BandDifference(frame.copy(0, 0, 8, 80), hole.copy(0, 0, 8, 80), 0, 80), 4.0);
  }
}

// Only the fully risen mole shows its red nose; half out, only the eyes clear the rim.
TEST(BuiltinPictures, OnlyTheRisenMoleShowsItsNose) {
  const std::vector<QImage> frames = AnimationFrames();
  EXPECT_GT(RedPixels(frames[1]), 25);
  EXPECT_LT(RedPixels(frames[0]), 5);
  EXPECT_LT(RedPixels(frames[3]), 5);
  EXPECT_GT(RedPixels(Mascot()), 100) << "the mascot's red nose and mouth";
}

// The icon is a single 32 x 32, 16-colour image with an AND mask that Qt's reader turns into alpha.
TEST(BuiltinPictures, IconIsSixteenColoursWithAMask) {
  const QByteArray ico = ReadFile(":/thumpaloo/thumpaloo.ico");
  ASSERT_GE(ico.size(), 22);
  EXPECT_EQ(testing::Le16(ico, 0), 0);
  EXPECT_EQ(testing::Le16(ico, 2), 1) << "an icon, not a cursor";
  ASSERT_EQ(testing::Le16(ico, 4), 1);
  EXPECT_EQ(static_cast<std::uint8_t>(ico[6]), 32);
  EXPECT_EQ(static_cast<std::uint8_t>(ico[7]), 32);
  EXPECT_EQ(static_cast<std::uint8_t>(ico[8]), 16);
  EXPECT_EQ(testing::Le16(ico, 12), 4) << "bits per pixel";
  const int offset = static_cast<int>(testing::Le32(ico, 18));
  EXPECT_EQ(testing::Le32(ico, offset + 8), 64u) << "colour and mask planes";
  EXPECT_EQ(testing::Le16(ico, offset + 14), 4);
  // The AND mask follows the header, 16 palette entries and the 4-bit pixels.
  const int mask = offset + 40 + 16 * 4 + 16 * 32;
  ASSERT_EQ(ico.size(), mask + 4 * 32);
  int transparent = 0;
  for (int i = mask; i < ico.size(); ++i)
    for (int b = 0; b < 8; ++b) transparent += (static_cast<std::uint8_t>(ico[i]) >> b) & 1;
  EXPECT_GT(transparent, 200);
  EXPECT_LT(transparent, 1024 - 200);

  const QIcon icon = WindowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
  const QImage image = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(image.size(), QSize(32, 32));
  EXPECT_EQ(qAlpha(image.pixel(31, 31)), 0) << "a corner is see-through";
  EXPECT_EQ(qAlpha(image.pixel(18, 20)), 255) << "the mouse's body is solid";
  const QRgb body = image.pixel(18, 20);
  EXPECT_LT(std::abs(qRed(body) - qBlue(body)), 24) << "grey";
}

}  // namespace
}  // namespace thump::assets
