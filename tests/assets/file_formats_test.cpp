#include "assets/gen/file_formats.h"
#include "file_readers.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

#include <set>

namespace thump::assets {
namespace {

QImage Read(const QByteArray& bytes, const char* format) {
  QImage image;
  image.loadFromData(bytes, format);
  return image;
}

// A picture whose every pixel differs, so a misplaced row or byte shows.
QImage Gradient(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 37 % 256, y * 53 % 256, (x * 11 + y * 7) % 256));
  return image;
}

QImage Indexed(int w, int h, const QVector<QRgb>& palette) {
  QImage image(w, h, QImage::Format_Indexed8);
  image.setColorTable(palette);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, static_cast<uint>((x + 2 * y) % palette.size()));
  return image;
}

// Rows of a bitmap are padded to four bytes; widths that need padding must still read back exactly.
TEST(FileFormats, Bmp24RoundTripsAtAnyWidth) {
  for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(5, 7), QSize(80, 80), QSize(141, 3)}) {
    SCOPED_TRACE(size.width());
    const QImage original = Gradient(size.width(), size.height());
    const QByteArray bytes = EncodeBmp24(original);
    const auto info = testing::ParseBmp(bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->bitsPerPixel, 24);
    EXPECT_EQ(info->declaredFileSize, static_cast<std::uint32_t>(bytes.size()));
    EXPECT_EQ(Read(bytes, "bmp").convertToFormat(QImage::Format_RGB32), original);
  }
}

// An 8-bit bitmap keeps its palette and its indices, so the frames stay palette pictures once loaded.
TEST(FileFormats, Bmp8KeepsPaletteAndIndices) {
  const QVector<QRgb> palette = {qRgb(0, 0, 0), qRgb(200, 10, 10), qRgb(10, 200, 10), qRgb(250, 250, 250),
                                 qRgb(90, 60, 30)};
  for (const QSize size : {QSize(3, 3), QSize(80, 80), QSize(7, 2)}) {
    SCOPED_TRACE(size.width());
    const QImage original = Indexed(size.width(), size.height(), palette);
    const QImage back = Read(EncodeBmp8(original), "bmp");
    ASSERT_EQ(back.format(), QImage::Format_Indexed8);
    EXPECT_EQ(back.size(), original.size());
    for (int y = 0; y < back.height(); ++y)
      for (int x = 0; x < back.width(); ++x) EXPECT_EQ(back.pixel(x, y), original.pixel(x, y));
  }
}

// The icon's mask decides what is see-through; the colour planes decide the rest.
TEST(FileFormats, IcoMaskBecomesAlpha) {
  const QVector<QRgb> palette = {qRgb(0, 0, 0), qRgb(128, 128, 128), qRgb(255, 255, 255), qRgb(255, 0, 0)};
  for (int side : {16, 32}) {
    SCOPED_TRACE(side);
    const QImage colours = Indexed(side, side, palette);
    std::vector<bool> opaque(static_cast<size_t>(side * side));
    for (int i = 0; i < side * side; ++i) opaque[static_cast<size_t>(i)] = (i / side + i % side) % 3 != 0;
    const QImage back = Read(EncodeIco4(colours, opaque), "ico").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(back.size(), QSize(side, side));
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const QRgb got = back.pixel(x, y);
        if (opaque[static_cast<size_t>(y * side + x)]) {
          EXPECT_EQ(qAlpha(got), 255);
          EXPECT_EQ(got & 0xffffff, colours.pixel(x, y) & 0xffffff);
        } else {
          EXPECT_EQ(qAlpha(got), 0);
        }
      }
  }
}

// A wave's sizes in its header agree with its samples, and the samples come back in order.
TEST(FileFormats, WavHeaderMatchesSamples) {
  const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768, 1234, 0};
  const QByteArray bytes = EncodeWav16(samples, 22050);
  const auto wave = testing::ParseWave(bytes);
  ASSERT_TRUE(wave);
  EXPECT_EQ(wave->sampleRate, 22050);
  EXPECT_EQ(wave->byteRate, 44100);
  EXPECT_EQ(wave->riffSize, static_cast<std::uint32_t>(bytes.size() - 8));
  EXPECT_EQ(wave->samples, samples);
  EXPECT_EQ(bytes.size(), 44 + 2 * static_cast<int>(samples.size()));
}

// A picture with no more colours than the palette allows comes through the reduction unchanged.
TEST(FileFormats, PaletteReductionIsExactWhenColoursFit) {
  const QImage original = Indexed(20, 9, {qRgb(1, 2, 3), qRgb(200, 100, 50), qRgb(50, 100, 200), qRgb(250, 250, 0),
                                          qRgb(0, 128, 0), qRgb(128, 128, 128), qRgb(255, 255, 255)})
                              .convertToFormat(QImage::Format_RGB32);
  const QVector<QRgb> palette = MedianCutPalette({original}, 16);
  EXPECT_EQ(palette.size(), 7);
  const QImage reduced = ToIndexed(original, palette);
  EXPECT_EQ(reduced.convertToFormat(QImage::Format_RGB32), original);
}

// Reducing a many-coloured picture stays within the limit and close to the original.
TEST(FileFormats, PaletteReductionKeepsToTheLimit) {
  const QImage original = Gradient(64, 64);
  for (int limit : {16, 256}) {
    SCOPED_TRACE(limit);
    const QVector<QRgb> palette = MedianCutPalette({original}, limit);
    EXPECT_LE(palette.size(), limit);
    EXPECT_GE(palette.size(), limit * 3 / 4);
    const QImage reduced = ToIndexed(original, palette);
    double error = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const QRgb a = original.pixel(x, y);
        const QRgb b = reduced.pixel(x, y);
        error += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
      }
    EXPECT_LT(error / (64 * 64 * 3), limit == 16 ? 40.0 : 12.0);
  }
}

}  // namespace
}  // namespace thump::assets
