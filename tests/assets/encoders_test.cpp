// The file encoders write files that a standard reader decodes back to the same pixels and samples.
#include "assets/gen/encoders.h"
#include "assets/gen/quantize.h"
#include "tests/assets/test_files.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace thump::assetgen {
namespace {

using thump::assettest::Le16;
using thump::assettest::Le32;

// A failed decode gives a null image, which the size checks in the tests then catch. The reader
// opens the buffer itself.
QImage Decode(const Bytes& bytes, const char* format) {
  QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  QImageReader reader(&buffer, format);
  return reader.read();
}

// Distinct colours per pixel, so a wrong row stride or channel order shows.
QImage Pattern(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  // qRgb keeps the low eight bits of a channel, so row 4 gets green 285 - 256 = 29, still unlike
  // the 5, 75, 145 and 215 above it; a 5 x 5 pattern therefore has 25 distinct colours.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(40 * x + 10, 70 * y + 5, 255 - 30 * x - 20 * y));
  return image;
}

QImage Indexed(int w, int h, int colours) {
  QImage image(w, h, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int i = 0; i < colours; ++i) table.push_back(qRgb(i * 13 % 256, 255 - i * 7 % 256, i * 29 % 256));
  image.setColorTable(table);
  // The remainder keeps each index inside the table, and each row starts three entries further on:
  // with 7 colours, rows 0, 1 and 2 start at 0, 3 and 6.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, static_cast<uint>((x + 3 * y) % colours));
  return image;
}

// pixel() looks indexed pixels up in their colour table, so images of different formats can be
// compared; alpha is forced to opaque to leave it out. A failed ASSERT leaves only this helper,
// and the calling test goes on.
void ExpectSamePixels(const QImage& expected, const QImage& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x)
      ASSERT_EQ(expected.pixel(x, y) | 0xff000000u, actual.pixel(x, y) | 0xff000000u) << "at " << x << "," << y;
}

// Widths 1 to 5 need every amount of row padding, 0 to 3 bytes.
TEST(BmpEncoder, TwentyFourBitRoundTripsAtEveryRowPadding) {
  // Rows of 3, 6, 9, 12 and 15 bytes pad to 4, 8, 12, 12 and 16.
  for (int w = 1; w <= 5; ++w) {
    SCOPED_TRACE(w);
    const QImage image = Pattern(w, 3);
    const Bytes bmp = EncodeBmp24(image);
    EXPECT_EQ(Le16(bmp, 28), 24u);
    EXPECT_EQ(Le32(bmp, 2), bmp.size());
    ExpectSamePixels(image, Decode(bmp, "bmp"));
  }
}

TEST(BmpEncoder, EightBitKeepsItsColourTableAndRoundTrips) {
  for (int w = 1; w <= 5; ++w) {
    SCOPED_TRACE(w);
    const QImage image = Indexed(w, 4, 7);
    const Bytes bmp = EncodeBmp8(image);
    EXPECT_EQ(Le16(bmp, 28), 8u);
    EXPECT_EQ(Le32(bmp, 46), 7u);  // colours used
    // The pixels start after 14 bytes of file header, 40 of info header and 7 four-byte palette
    // entries, at 82.
    EXPECT_EQ(Le32(bmp, 10), 54u + 7 * 4);
    const QImage decoded = Decode(bmp, "bmp");
    // The pixel comparison alone would also pass a file decoded as true colour, so the format is
    // checked separately.
    EXPECT_EQ(decoded.format(), QImage::Format_Indexed8);
    ExpectSamePixels(image, decoded);
  }
}

TEST(BmpEncoder, EightBitRefusesAnImageWithoutAColourTable) {
  EXPECT_THROW(EncodeBmp8(Pattern(4, 4)), std::invalid_argument);
}

TEST(IcoEncoder, MaskedPixelsReadBackTransparentAndTheRestKeepTheirColour) {
  QImage image = Indexed(32, 32, 16);
  constexpr int kClear = 5;
  const Bytes ico = EncodeIco4(image, kClear);
  EXPECT_EQ(Le16(ico, 2), 1u);  // an icon
  EXPECT_EQ(Le16(ico, 4), 1u);  // one image
  EXPECT_EQ(ico.at(8), 16);     // colours
  EXPECT_EQ(Le16(ico, 12), 4u); // bits per pixel
  // The byte count in the directory entry, plus the 6-byte header and the 16-byte entry, must
  // reach exactly the end of the file.
  EXPECT_EQ(Le32(ico, 14) + 22, ico.size());
  const QImage decoded = Decode(ico, "ico").convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(decoded.size(), QSize(32, 32));
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const int index = image.pixelIndex(x, y);
      if (index == kClear) {
        ASSERT_EQ(qAlpha(decoded.pixel(x, y)), 0) << x << "," << y;
      } else {
        ASSERT_EQ(decoded.pixel(x, y), image.color(index) | 0xff000000u) << x << "," << y;
      }
    }
  }
}

// Seventeen is the first count that a 4-bit index cannot address.
TEST(IcoEncoder, RefusesMoreThanSixteenColours) {
  EXPECT_THROW(EncodeIco4(Indexed(32, 32, 17), 0), std::invalid_argument);
}

TEST(WavEncoder, WritesSixteenBitMonoPcmAndClampsOutOfRangeSamples) {
  const std::vector<float> in{-2.0f, -1.0f, -0.5f, 0.0f, 0.25f, 1.0f, 3.0f};
  const Bytes wav = EncodeWav16(in, 22050);
  const thump::assettest::Wave w = thump::assettest::ParseWave(wav);
  EXPECT_EQ(w.format, 1u);
  EXPECT_EQ(w.channels, 1u);
  EXPECT_EQ(w.rate, 22050u);
  EXPECT_EQ(w.bits, 16u);
  EXPECT_EQ(Le32(wav, 28), 44100u);  // bytes per second
  // Each expected value is the sample clamped to -1..1, times 32767 and rounded: -0.5 gives
  // -16383.5, stored as -16384, and 0.25 gives 8191.75, stored as 8192.
  const std::vector<std::int16_t> expected{-32767, -32767, -16384, 0, 8192, 32767, 32767};
  ASSERT_EQ(w.samples.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(static_cast<std::int16_t>(Le16(wav, 44 + 2 * i)), expected[i]) << i;
  }
}

TEST(WriteFile, FailsLoudlyWhenThePathCannotBeWritten) {
  EXPECT_THROW(WriteFile("/nonexistent-dir/x.bmp", Bytes{1, 2, 3}), std::runtime_error);
}

// Flat cartoon pictures have few colours; those must come through exactly.
TEST(Quantizer, KeepsEveryColourWhenThereAreFewEnough) {
  const QImage image = Pattern(5, 5);
  const QList<QRgb> palette = MedianCutPalette(image, 256);
  EXPECT_EQ(palette.size(), 25);
  ExpectSamePixels(image, ToIndexed(image, palette));
}

TEST(Quantizer, ReducesAGradientToTheLimitWithSmallError) {
  QImage image(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
  const QList<QRgb> palette = MedianCutPalette(image, 256);
  EXPECT_LE(palette.size(), 256);
  // The 4096 pixels all differ, sixteen times the limit, so colours must be merged; this lower
  // bound catches a palette that leaves much of its room unused.
  EXPECT_GE(palette.size(), 200);
  const QImage indexed = ToIndexed(image, palette);
  int worst = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const QRgb a = image.pixel(x, y);
      const QRgb b = indexed.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b))});
    }
  }
  // This is the largest error of one channel at one pixel, so a single bad match fails where an
  // average would hide it.
  EXPECT_LE(worst, 24);
  EXPECT_EQ(palette, MedianCutPalette(image, 256));  // the same table every time
}

}  // namespace
}  // namespace thump::assetgen
