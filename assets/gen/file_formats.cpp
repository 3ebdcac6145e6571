/*
 * Encodes QImages and 16-bit samples into BMP, ICO and WAV byte arrays, and reduces true-colour
 * pictures to a palette. For indexed output, MedianCutPalette first derives colours from one or
 * more images, then ToIndexed maps a picture onto them, and the result suits EncodeBmp8 or, with
 * at most 16 colours, EncodeIco4. Transparency does not survive ToIndexed, so the icon encoder
 * takes it as a separate list of flags. The functions share no mutable state.
 */
#include "file_formats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace thump::assets {
namespace {

// Low byte first, whatever the byte order of the machine running this.
void Put16(QByteArray& out, std::uint16_t v) {
  out.append(static_cast<char>(v & 0xff));
  out.append(static_cast<char>((v >> 8) & 0xff));
}

void Put32(QByteArray& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

constexpr std::uint32_t kPixelsPerMeter = 3780;  // 96 dpi

// The height is taken as given, so the icon encoder can pass a doubled one. A colour count of 0
// suits 24-bit images, which have no table.
void PutInfoHeader(QByteArray& out, int width, int height, int bits, std::uint32_t imageBytes, int colours) {
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<std::uint16_t>(bits));
  Put32(out, 0);  // BI_RGB
  Put32(out, imageBytes);
  Put32(out, kPixelsPerMeter);
  Put32(out, kPixelsPerMeter);
  Put32(out, static_cast<std::uint32_t>(colours));
  Put32(out, 0);
}

void PutFileHeader(QByteArray& out, std::uint32_t fileSize, std::uint32_t pixelOffset) {
  out.append("BM", 2);
  Put32(out, fileSize);
  Put32(out, 0);
  Put32(out, pixelOffset);
}

// Bytes per row, rounded up to whole 32-bit words: 20 pixels at 4 bits are 80 bits, so 3 words or
// 12 bytes.
int Stride(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

// Missing entries become black, so the table always has the length that the caller counted into
// its offsets.
void PutPalette(QByteArray& out, const QVector<QRgb>& table, int entries) {
  for (int i = 0; i < entries; ++i) {
    const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
    out.append(static_cast<char>(qBlue(c)));
    out.append(static_cast<char>(qGreen(c)));
    out.append(static_cast<char>(qRed(c)));
    out.append('\0');
  }
}

}  // namespace

// Accepts any format, since the conversion to RGB32 guarantees the 4-byte pixels read below; alpha
// is not written.
QByteArray EncodeBmp24(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  const int w = image.width();
  const int h = image.height();
  const int stride = Stride(w, 24);
  const auto imageBytes = static_cast<std::uint32_t>(stride * h);
  QByteArray out;
  PutFileHeader(out, 54 + imageBytes, 54);
  PutInfoHeader(out, w, h, 24, imageBytes, 0);
  for (int y = h - 1; y >= 0; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      out.append(static_cast<char>(qBlue(line[x])));
      out.append(static_cast<char>(qGreen(line[x])));
      out.append(static_cast<char>(qRed(line[x])));
    }
    // The pixels fill w * 3 bytes; zeros complete the stride that imageBytes already counts.
    for (int p = w * 3; p < stride; ++p) out.append('\0');
  }
  return out;
}

// Always writes a full table of 256 entries, so the pixels start at 1078 however short the palette
// is. The image must be Indexed8, because its bytes are copied as indices.
QByteArray EncodeBmp8(const QImage& image) {
  Q_ASSERT(image.format() == QImage::Format_Indexed8);
  const int w = image.width();
  const int h = image.height();
  const int stride = Stride(w, 8);
  const auto imageBytes = static_cast<std::uint32_t>(stride * h);
  const std::uint32_t offset = 54 + 256 * 4;
  QByteArray out;
  PutFileHeader(out, offset + imageBytes, offset);
  PutInfoHeader(out, w, h, 8, imageBytes, 256);
  PutPalette(out, image.colorTable(), 256);
  for (int y = h - 1; y >= 0; --y) {
    out.append(reinterpret_cast<const char*>(image.constScanLine(y)), w);
    for (int p = w; p < stride; ++p) out.append('\0');
  }
  return out;
}

// `opaque` needs w * h flags, row by row from the top. It is indexed by y * w + x, so writing the
// rows bottom-up does not change its layout.
QByteArray EncodeIco4(const QImage& image, const std::vector<bool>& opaque) {
  Q_ASSERT(image.format() == QImage::Format_Indexed8 && image.colorCount() <= 16);
  const int w = image.width();
  const int h = image.height();
  const int xorStride = Stride(w, 4);
  const int andStride = Stride(w, 1);
  // A 48 x 48 icon has strides of 24 and 8, giving 40 + 64 + 32 * 48 = 1640.
  const auto bytes = static_cast<std::uint32_t>(40 + 16 * 4 + (xorStride + andStride) * h);
  QByteArray out;
  Put16(out, 0);
  Put16(out, 1);  // icon
  Put16(out, 1);  // one image
  // Narrowing turns 256 into 0, which is how the format spells that size.
  out.append(static_cast<char>(w));
  out.append(static_cast<char>(h));
  out.append(static_cast<char>(16));
  out.append('\0');
  Put16(out, 1);  // planes
  Put16(out, 4);  // bits per pixel
  Put32(out, bytes);
  Put32(out, 6 + 16);
  // The icon's bitmap header counts the colour and mask planes together, hence twice the height.
  PutInfoHeader(out, w, 2 * h, 4, static_cast<std::uint32_t>((xorStride + andStride) * h), 16);
  PutPalette(out, image.colorTable(), 16);
  for (int y = h - 1; y >= 0; --y) {
    const uchar* line = image.constScanLine(y);
    // Each step packs two pixels into a byte and runs over the padding too: a width of 20 gives 12
    // bytes, so x reaches 22.
    for (int x = 0; x < xorStride * 2; x += 2) {
      auto index = [&](int px) -> int {
        // The width test must come first, since past the row's end the flag would belong to
        // another row or lie outside the list.
        if (px >= w || !opaque[static_cast<size_t>(y * w + px)]) return 0;
        return line[px] & 0x0f;
      };
      out.append(static_cast<char>((index(x) << 4) | index(x + 1)));
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    for (int byte = 0; byte < andStride; ++byte) {
      int bits = 0;
      for (int b = 0; b < 8; ++b) {
        const int x = byte * 8 + b;
        // Padding bits count as transparent. With a width of 20 and opaque pixels 16 to 19, the
        // third byte is 0x0F.
        const bool transparent = x >= w || !opaque[static_cast<size_t>(y * w + x)];
        if (transparent) bits |= 0x80 >> b;
      }
      out.append(static_cast<char>(bits));
    }
  }
  return out;
}

// The samples are already 16-bit, so they are written without scaling. 1000 of them give 2000 data
// bytes, a RIFF size of 2036 and a file of 2044 bytes.
QByteArray EncodeWav16(const std::vector<std::int16_t>& samples, int sampleRate) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  QByteArray out;
  out.append("RIFF", 4);
  Put32(out, 36 + dataBytes);
  out.append("WAVE", 4);
  out.append("fmt ", 4);
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, static_cast<std::uint32_t>(sampleRate));
  Put32(out, static_cast<std::uint32_t>(sampleRate * 2));
  Put16(out, 2);
  Put16(out, 16);
  out.append("data", 4);
  Put32(out, dataBytes);
  // The cast keeps the two's complement bits, so -2 is stored as FE FF.
  for (std::int16_t s : samples) Put16(out, static_cast<std::uint16_t>(s));
  return out;
}

namespace {

// A group of pixels that will become one palette entry.
struct Box {
  // One entry per pixel, duplicates included, so common colours weigh more in Priority, Mean and
  // the position of the cut.
  std::vector<QRgb> colours;
  static int Value(QRgb c, int channel) { return channel == 0 ? qRed(c) : channel == 1 ? qGreen(c) : qBlue(c); }
  // The channel with the widest weighted range, and that range; the eye is keenest on green.
  std::pair<int, int> Widest() const {
    // The limits start inverted so that the first colour sets both.
    std::array<int, 3> lo{255, 255, 255};
    std::array<int, 3> hi{0, 0, 0};
    for (QRgb c : colours)
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], Value(c, i));
        hi[i] = std::max(hi[i], Value(c, i));
      }
    const std::array<int, 3> weight{3, 4, 2};
    int best = 0;
    // The strict comparison lets the earlier channel win a tie: a red range of 40 and a green one
    // of 30 both weigh 120, so red stays.
    for (int i = 1; i < 3; ++i)
      if ((hi[i] - lo[i]) * weight[i] > (hi[best] - lo[best]) * weight[best]) best = i;
    return {best, std::max(0, hi[best] - lo[best]) * weight[best]};
  }
  // Big, varied boxes split first; a box of one colour never does.
  double Priority() const {
    if (colours.size() < 2) return 0;
    // The square root damps sheer size: a weighted range of 120 over 100 pixels scores 1200, while
    // 80 over 400 pixels scores 1600 and is split first.
    return Widest().second * std::sqrt(static_cast<double>(colours.size()));
  }
  QRgb Mean() const {
    long long r = 0, g = 0, b = 0;
    for (QRgb c : colours) {
      r += qRed(c);
      g += qGreen(c);
      b += qBlue(c);
    }
    const auto n = static_cast<long long>(colours.size());
    // Adding n / 2 rounds to nearest: 10 and 11 average to 11. The box must not be empty, as n is
    // the divisor.
    return qRgb(static_cast<int>((r + n / 2) / n), static_cast<int>((g + n / 2) / n), static_cast<int>((b + n / 2) / n));
  }
};

}  // namespace

// Starts with one box of all sufficiently opaque pixels and keeps cutting the highest-ranked box
// in two until `count` boxes exist. Passing several images gives them a common palette. Without
// any such pixel the result is empty.
QVector<QRgb> MedianCutPalette(const std::vector<QImage>& images, int count) {
  Box all;
  for (const QImage& source : images) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      // Alpha 127 is left out and 128 is kept, so hidden pixels do not use up palette entries.
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(line[x]) >= 128) all.colours.push_back(line[x] | 0xff000000u);
    }
  }
  std::vector<Box> boxes{all};
  while (static_cast<int>(boxes.size()) < count) {
    auto widest = std::max_element(boxes.begin(), boxes.end(),
                                   [](const Box& a, const Box& b) { return a.Priority() < b.Priority(); });
    // If even the best box has no range, none can be split, and the palette stays shorter than
    // `count`.
    if (widest->Priority() <= 0) break;
    const int ch = widest->Widest().first;
    auto key = [ch](QRgb c) { return Box::Value(c, ch); };
    std::vector<QRgb> colours = std::move(widest->colours);
    // A stable sort keeps equal keys in their earlier order, so the outcome is repeatable even
    // when the cut falls inside a run of them.
    std::stable_sort(colours.begin(), colours.end(), [&](QRgb a, QRgb b) { return key(a) < key(b); });
    auto mid = colours.begin() + static_cast<std::ptrdiff_t>(colours.size() / 2);
    // Keep equal values on one side, so a flat area stays one colour.
    while (mid != colours.end() && mid != colours.begin() && key(*mid) == key(*(mid - 1))) ++mid;
    // When the run of equal values reaches the end, the high box would be empty, so the cut
    // returns to the middle: keys 1, 5, 5, 5 split into 1, 5 and 5, 5. Both halves thus always
    // hold something, and the loop advances.
    if (mid == colours.end()) mid = colours.begin() + static_cast<std::ptrdiff_t>(colours.size() / 2);
    Box low{std::vector<QRgb>(colours.begin(), mid)};
    Box high{std::vector<QRgb>(mid, colours.end())};
    *widest = std::move(low);
    // This must follow the assignment through widest, because push_back may reallocate the vector
    // and invalidate that iterator.
    boxes.push_back(std::move(high));
  }
  QVector<QRgb> palette;
  for (const Box& box : boxes)
    if (!box.colours.empty()) palette.push_back(box.Mean());
  // Orders from dark to light, with the raw value breaking ties. Equal colours therefore end up
  // adjacent, which std::unique needs to remove them.
  std::sort(palette.begin(), palette.end(), [](QRgb a, QRgb b) { return qGray(a) < qGray(b) || (qGray(a) == qGray(b) && a < b); });
  palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
  return palette;
}

// Tries the whole palette for each pixel, so the cost is pixels times entries. The palette may
// hold at most 256 colours, as the index is stored in one byte.
QImage ToIndexed(const QImage& source, const QVector<QRgb>& palette) {
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  QImage out(image.size(), QImage::Format_Indexed8);
  out.setColorTable(palette);
  for (int y = 0; y < image.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    uchar* line = out.scanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      int best = 0;
      long long bestDistance = std::numeric_limits<long long>::max();
      for (int i = 0; i < palette.size(); ++i) {
        const long long dr = qRed(in[x]) - qRed(palette[i]);
        const long long dg = qGreen(in[x]) - qGreen(palette[i]);
        const long long db = qBlue(in[x]) - qBlue(palette[i]);
        // The squared differences use the channel weights of Box::Widest. Being 10 off in red
        // costs 300 and 9 off in green 324, so the red miss is preferred.
        const long long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        // On equal distances the lower index stays, which in a palette from MedianCutPalette is
        // never the lighter one by qGray.
        if (d < bestDistance) {
          bestDistance = d;
          best = i;
        }
      }
      line[x] = static_cast<uchar>(best);
    }
  }
  return out;
}

}  // namespace thump::assets
