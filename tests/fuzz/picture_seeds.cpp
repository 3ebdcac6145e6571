/*
 * Builds small BMP files byte by byte and, beside each one, the picture it should decode to. Pixel
 * values come from fixed arithmetic on x and y, or from the run-length calls, and the same values
 * fill both the file and the expected image, so the two cannot drift apart. A header, an optional
 * palette and packed rows are made separately and joined at the end, where the offsets are worked
 * out. The JPEG list builds no bytes: it gives file names, numbers and a few points with their
 * colours.
 */
#include "tests/fuzz/picture_seeds.h"

#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <functional>

namespace thump::fuzz {
namespace {

constexpr int kW = 13;  // odd, so every row needs padding
constexpr int kH = 7;

// The odd multipliers give indices 0 to 255 distinct colours, so a wrong index always shows. Index
// 0 is (20, 40, 90), not black, which keeps it apart from an index past the palette.
QRgb PaletteColour(int i) { return qRgb((i * 37 + 20) % 256, (i * 91 + 40) % 256, (i * 53 + 90) % 256); }
// With 2 colours this is a checkerboard. The sum reaches at most 12 * 3 + 6 * 5 = 66, so a larger
// `colours` never wraps it.
int Index(int x, int y, int colours) { return (x * 3 + y * 5) % colours; }
QRgb Direct(int x, int y) { return qRgb((x * 19 + y * 7 + 10) % 256, (x * 5 + y * 31 + 60) % 256, (x * 11 + y * 3 + 200) % 256); }

// Appends little-endian values to a growing buffer; the calls chain, so a header reads as its
// field list.
class Bytes {
 public:
  // Keeps only the low byte, which lets U16 and U32 pass shifted values without masking them.
  Bytes& U8(std::uint32_t v) { b_.append(static_cast<char>(v & 0xFF)); return *this; }
  Bytes& U16(std::uint32_t v) { return U8(v).U8(v >> 8); }
  Bytes& U32(std::uint32_t v) { return U16(v).U16(v >> 16); }
  Bytes& Zeros(int n) { b_.append(QByteArray(n, '\0')); return *this; }
  Bytes& Raw(const QByteArray& more) { b_.append(more); return *this; }
  // Pads by the whole buffer's length, so a row comes out right only if everything before it is
  // already a multiple of four.
  void PadTo4() { while (b_.size() % 4) U8(0); }
  const QByteArray& bytes() const { return b_; }
  qsizetype size() const { return b_.size(); }

 private:
  QByteArray b_;
};

struct InfoHeader {
  int size = 40;  // 40, 64, 108 or 124
  int bits = 24;
  int compression = 0;
  int height = kH;  // negative: top-down
  // 0 means the full 2^bits entries in a paletted file; a shorter palette has to state its count
  // here.
  std::uint32_t colours = 0;
  std::uint32_t imageSize = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha, for the 108- and 124-byte headers
};

// The 40 common bytes come first, then what the larger sizes add: 24 for 64, and 16 + 4 + 48 = 68
// for 108, with 16 more for 124. Masks are written only from 108 bytes on; after a 40-byte header
// the caller appends them.
QByteArray Header(const InfoHeader& h) {
  Bytes b;
  b.U32(h.size).U32(kW).U32(static_cast<std::uint32_t>(h.height)).U16(1).U16(h.bits).U32(h.compression);
  b.U32(h.imageSize).U32(2835).U32(2835).U32(h.colours).U32(0);
  if (h.size == 64) b.Zeros(24);
  if (h.size >= 108) {
    for (std::uint32_t m : h.masks) b.U32(m);
    b.U32(0x73524742).Zeros(36 + 12);  // sRGB, no end points or gamma
  }
  if (h.size == 124) b.U32(4).U32(0).U32(0).U32(0);
  return b.bytes();
}

// This form has no field for a colour count or compression, so its palette must be the full 2^bits
// entries, three bytes each.
QByteArray CoreHeader(int bits) {
  Bytes b;
  b.U32(12).U16(kW).U16(kH).U16(1).U16(bits);
  return b.bytes();
}

QByteArray Palette(int colours, int entrySize) {
  Bytes b;
  for (int i = 0; i < colours; ++i) {
    const QRgb c = PaletteColour(i);
    b.U8(qBlue(c)).U8(qGreen(c)).U8(qRed(c));
    if (entrySize == 4) b.U8(0);
  }
  return b.bytes();
}

// The pixel offset counts the 14-byte file header and all that precedes the pixels, so masks
// appended to `header` are included. For bmp8_gap.bmp it is 14 + 40 + 48 + 6 = 108, and the file
// size is 108 + 7 * 16 = 220. The gap shows whether a reader follows the offset or assumes the
// pixels come right after the palette.
QByteArray File(const QByteArray& header, const QByteArray& palette, const QByteArray& pixels, int gap = 0) {
  Bytes b;
  const auto offset = static_cast<std::uint32_t>(14 + header.size() + palette.size() + gap);
  b.U8('B').U8('M').U32(offset + static_cast<std::uint32_t>(pixels.size())).U32(0).U32(offset);
  b.Raw(header).Raw(palette).Zeros(gap).Raw(pixels);
  return b.bytes();
}

// Rows bottom-up unless `topDown`, each padded to four bytes.
QByteArray Rows(bool topDown, const std::function<void(Bytes&, int y)>& row) {
  // `row` is given y counted from the picture's top in both orders, so callers use the same
  // formula for pixels and expected image.
  Bytes b;
  for (int k = 0; k < kH; ++k) {
    row(b, topDown ? k : kH - 1 - k);
    b.PadTo4();
  }
  return b.bytes();
}

QImage Expected(QImage::Format format, const std::function<QRgb(int x, int y)>& colour) {
  QImage image(kW, kH, format);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) image.setPixel(x, y, colour(x, y));
  return image;
}

// `indices` past `colours` point beyond the palette, and stand for black.
BmpSeed Paletted(const std::string& name, int bits, int colours, QByteArray header, int entrySize, int gap = 0,
                 int indices = 0) {
  // By default no index goes past the palette.
  if (indices == 0) indices = colours;
  const QByteArray pixels = Rows(false, [&](Bytes& b, int y) {
    std::uint32_t acc = 0;
    int filled = 0;
    for (int x = 0; x < kW; ++x) {
      // The leftmost pixel ends up in the highest bits. `bits` must divide 8, since a byte is
      // written only when exactly 8 bits have gathered.
      acc = acc << bits | static_cast<std::uint32_t>(Index(x, y, indices));
      filled += bits;
      if (filled == 8) { b.U8(acc); acc = 0; filled = 0; }
    }
    // Moves a part-filled last byte up to the high bits: 13 one-bit pixels leave 5, shifted left
    // by 3.
    if (filled) b.U8(acc << (8 - filled));
  });
  // In bmp4_short.bmp, with 5 colours and 16 indices, pixel (1, 0) has index 3 and takes its
  // palette colour, while (2, 0) has index 6 and is black.
  return {name, File(header, Palette(colours, entrySize), pixels, gap), Expected(QImage::Format_RGB32, [&](int x, int y) {
            const int i = Index(x, y, indices);
            return i < colours ? PaletteColour(i) : qRgb(0, 0, 0);
          })};
}

// A channel of `width` bits stands for v / (2^width - 1) of full intensity, given to the nearest of 0..255.
int Expand(std::uint64_t v, int width) {
  // With 5 bits, 1 gives 8.2, so 8, and 31 gives 255. `width` must be at least 1, or the divisor
  // is 0; callers skip missing channels. The 64-bit shift keeps a width of 32 valid.
  return static_cast<int>(std::lround(static_cast<double>(v) * 255.0 / static_cast<double>((1ULL << width) - 1)));
}

// `shift` is the position of the channel's lowest bit: {20, 10} covers bits 20 to 29.
struct Field {
  int shift;
  int width;  // 0: no such channel
};

// A 16- or 32-bit picture whose red, green, blue and alpha lie in `fields`, values spread over each
// channel's whole range; with alpha, a header of `headerSize` 108 or 124 bytes holds the masks.
BmpSeed Bitfields(const std::string& name, int bits, const Field (&fields)[4], int headerSize = 40) {
  // Called once for the file and again for the expected image, so it must depend on its arguments
  // alone. The first pixel is forced to 0 and the last to the channel's maximum, so both ends of
  // the range are covered.
  auto value = [](int x, int y, int c, int width) -> std::uint64_t {
    if (width == 0) return 0;
    const std::uint64_t top = (1ULL << width) - 1;
    if (x == 0 && y == 0) return 0;
    if (x == kW - 1 && y == kH - 1) return top;
    return (static_cast<std::uint64_t>(x * 977 + y * 7919 + c * 31337 + 1) * 2654435761ULL) % (top + 1);
  };
  std::uint32_t masks[4] = {0, 0, 0, 0};
  for (int c = 0; c < 4; ++c) {
    // {20, 10} gives 0x3FF00000. Working in 64 bits lets a 32-bit-wide channel give 0xFFFFFFFF.
    if (fields[c].width > 0) masks[c] = static_cast<std::uint32_t>(((1ULL << fields[c].width) - 1) << fields[c].shift);
  }
  const QByteArray pixels = Rows(false, [&](Bytes& b, int y) {
    for (int x = 0; x < kW; ++x) {
      std::uint64_t pixel = 0;
      // Each value fits its width, so channels stay apart as long as the fields do not overlap and
      // lie within `bits`.
      for (int c = 0; c < 4; ++c) pixel |= value(x, y, c, fields[c].width) << fields[c].shift;
      if (bits == 16) b.U16(static_cast<std::uint32_t>(pixel));
      else b.U32(static_cast<std::uint32_t>(pixel));
    }
  });
  const bool alpha = fields[3].width > 0;
  // Format_ARGB32 holds colour not multiplied by alpha, which matters when comparing with
  // premultiplied pixels.
  const QImage expected = Expected(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, [&](int x, int y) {
    int v[4];
    // A missing colour channel counts as 0, a missing alpha as fully opaque.
    for (int c = 0; c < 4; ++c) v[c] = fields[c].width ? Expand(value(x, y, c, fields[c].width), fields[c].width) : 0;
    return qRgba(v[0], v[1], v[2], alpha ? v[3] : 255);
  });
  InfoHeader h{.size = headerSize, .bits = bits, .compression = 3};
  QByteArray header;
  if (headerSize >= 108) {
    for (int c = 0; c < 4; ++c) h.masks[c] = masks[c];
    header = Header(h);
  } else {
    // Only three masks follow a 40-byte header, so a picture with alpha needs `headerSize` 108 or
    // more.
    Bytes b;
    b.U32(masks[0]).U32(masks[1]).U32(masks[2]);
    header = Header(h) + b.bytes();
  }
  return {name, File(header, {}, pixels), expected};
}

// Writes a run-length stream and, beside it, the picture it means: pixels it never reaches keep colour 0.
class RleWriter {
 public:
  RleWriter(bool four, int colours) : four_(four), colours_(colours), indices_(kW * kH, 0) {}
  // Run(4, 1, 2) means 1, 2, 1, 2 with four bits a pixel, and 1, 1, 1, 1 with eight, where `b` is
  // not used.
  void Run(int n, int a, int b) {
    b_.U8(n).U8(four_ ? (a << 4 | b) : a);
    for (int k = 0; k < n; ++k) Set(k % 2 == 0 || !four_ ? a : b);
  }
  // The recipe's indices from here to the row's end, as they are.
  void LiteralToRowEnd() {
    // At least three pixels must remain in the row: after a zero byte, counts 0, 1 and 2 are read
    // as end of line, end of bitmap and delta.
    std::vector<int> run;
    for (int x = x_; x < kW; ++x) run.push_back(Index(x, kH - 1 - y_, colours_));
    b_.U8(0).U8(static_cast<int>(run.size()));
    Bytes data;
    if (four_) {
      // Two pixels share a byte, and an odd last one leaves the low half 0.
      for (std::size_t k = 0; k < run.size(); k += 2) data.U8(run[k] << 4 | (k + 1 < run.size() ? run[k + 1] : 0));
    } else {
      for (int v : run) data.U8(v);
    }
    // Literal data must fill whole 16-bit words: 9 four-bit pixels take 5 bytes and one of
    // padding.
    if (data.size() % 2) data.U8(0);
    b_.Raw(data.bytes());
    for (int v : run) Set(v);
  }
  void Eol() { b_.U8(0).U8(0); x_ = 0; ++y_; }
  // The pixels jumped over keep index 0, and so the first palette colour.
  void Delta(int dx, int dy) { b_.U8(0).U8(2).U8(dx).U8(dy); x_ += dx; y_ += dy; }
  void Eob() { b_.U8(0).U8(1); }
  const QByteArray& bytes() const { return b_.bytes(); }
  QImage Expected() const {
    return fuzz::Expected(QImage::Format_RGB32, [&](int x, int y) { return PaletteColour(indices_[y * kW + x]); });
  }

 private:
  void Set(int v) {
    // Pixels past the row's end are dropped, though the position still moves on. The caller keeps
    // `y_` below kH while writing.
    if (x_ < kW) indices_[(kH - 1 - y_) * kW + x_] = v;
    ++x_;
  }
  bool four_;
  int colours_;
  std::vector<int> indices_;  // top-down
  Bytes b_;
  int x_ = 0;
  int y_ = 0;  // from the bottom
};

BmpSeed Rle(const std::string& name, bool four) {
  const int colours = four ? 16 : 24;
  RleWriter w(four, colours);
  // Run values stay below 16, so the same calls suit both depths.
  w.Run(4, 1, 2);
  w.LiteralToRowEnd();
  w.Eol();
  w.Run(kW, 3, 4);
  w.Eol();
  w.Run(2, 5, 6);
  w.Delta(3, 0);  // three pixels left at colour 0
  w.LiteralToRowEnd();
  w.Eol();
  w.Run(3, 7, 8);
  w.Delta(2, 1);  // the rest of this row and the start of the next one skipped
  w.LiteralToRowEnd();
  w.Eol();
  w.LiteralToRowEnd();
  w.Eol();
  w.Eob();  // the top row is never written
  InfoHeader h;
  h.bits = four ? 4 : 8;
  h.compression = four ? 2 : 1;
  h.colours = static_cast<std::uint32_t>(colours);
  // The compressed length cannot be worked out from the picture's size, so the header states it.
  h.imageSize = static_cast<std::uint32_t>(w.bytes().size());
  return {name, File(Header(h), Palette(colours, 4), w.bytes()), w.Expected()};
}

// `topDown` must agree with the sign of the height in `header`, or the file and expected image are
// flipped against each other.
BmpSeed Direct24(const std::string& name, QByteArray header, bool topDown) {
  const QByteArray pixels = Rows(topDown, [](Bytes& b, int y) {
    for (int x = 0; x < kW; ++x) b.U8(qBlue(Direct(x, y))).U8(qGreen(Direct(x, y))).U8(qRed(Direct(x, y)));
  });
  return {name, File(header, {}, pixels), Expected(QImage::Format_RGB32, Direct)};
}

}  // namespace

std::vector<BmpSeed> BmpSeeds() {
  std::vector<BmpSeed> seeds;
  seeds.push_back(Paletted("bmp1.bmp", 1, 2, Header({.bits = 1}), 4));
  seeds.push_back(Paletted("bmp4.bmp", 4, 16, Header({.bits = 4}), 4));
  seeds.push_back(Paletted("bmp8.bmp", 8, 40, Header({.bits = 8, .colours = 40}), 4));
  seeds.push_back(Paletted("bmp8_gap.bmp", 8, 12, Header({.bits = 8, .colours = 12}), 4, 6));
  seeds.push_back(Paletted("os2_core4.bmp", 4, 16, CoreHeader(4), 3));
  seeds.push_back(Paletted("os2_v2_8.bmp", 8, 20, Header({.size = 64, .bits = 8, .colours = 20}), 4));
  // Indices past a short palette: black at every depth.
  seeds.push_back(Paletted("bmp1_one_colour.bmp", 1, 1, Header({.bits = 1, .colours = 1}), 4, 0, 2));
  seeds.push_back(Paletted("bmp4_short.bmp", 4, 5, Header({.bits = 4, .colours = 5}), 4, 0, 16));
  seeds.push_back(Paletted("bmp8_short.bmp", 8, 7, Header({.bits = 8, .colours = 7}), 4, 0, 256));
  // Bitfields wider and narrower than 8 bits, one channel missing, and alpha in a 16-bit picture.
  seeds.push_back(Bitfields("bmp32_10_10_10.bmp", 32, {{20, 10}, {10, 10}, {0, 10}, {0, 0}}));
  seeds.push_back(Bitfields("bmp32_16_16_0.bmp", 32, {{16, 16}, {0, 16}, {0, 0}, {0, 0}}));
  seeds.push_back(Bitfields("bmp32_24_8_0.bmp", 32, {{8, 24}, {0, 8}, {0, 0}, {0, 0}}));
  seeds.push_back(Bitfields("bmp32_32_0_0.bmp", 32, {{0, 32}, {0, 0}, {0, 0}, {0, 0}}));
  seeds.push_back(Bitfields("v5_16_4444.bmp", 16, {{8, 4}, {4, 4}, {0, 4}, {12, 4}}, 124));
  seeds.push_back(Rle("rle4.bmp", true));
  seeds.push_back(Rle("rle8.bmp", false));
  seeds.push_back(Direct24("bmp24.bmp", Header({}), false));
  seeds.push_back(Direct24("bmp24_topdown.bmp", Header({.height = -kH}), true));
  seeds.push_back(Direct24("os2_core24.bmp", CoreHeader(24), false));
  seeds.push_back(Direct24("v5_24.bmp", Header({.size = 124}), false));

  // 16-bit: 555 without masks, 565 with them.
  for (const bool fields : {false, true}) {
    const int gw = fields ? 6 : 5;
    const QByteArray pixels = Rows(false, [&](Bytes& b, int y) {
      for (int x = 0; x < kW; ++x) {
        const QRgb c = Direct(x, y);
        // Dropping the low bits loses detail, so the expected image starts from the same shortened
        // values. Green 60 at (0, 0) becomes 15 of 63, so 61, in 565, but 7 of 31, so 58, in 555.
        const int r = qRed(c) >> 3, g = qGreen(c) >> (8 - gw), bl = qBlue(c) >> 3;
        b.U16(fields ? (r << 11 | g << 5 | bl) : (r << 10 | g << 5 | bl));
      }
    });
    const QImage expected = Expected(QImage::Format_RGB32, [&](int x, int y) {
      const QRgb c = Direct(x, y);
      return qRgb(Expand(qRed(c) >> 3, 5), Expand(qGreen(c) >> (8 - gw), gw), Expand(qBlue(c) >> 3, 5));
    });
    QByteArray header = Header({.bits = 16, .compression = fields ? 3 : 0});
    if (fields) {
      Bytes masks;
      masks.U32(0xF800).U32(0x07E0).U32(0x001F);
      header += masks.bytes();
    }
    seeds.push_back({fields ? "bmp16_565.bmp" : "bmp16_555.bmp", File(header, {}, pixels), expected});
  }

  // 32-bit: the fourth byte is padding in the plain form and alpha in the V4 form with masks.
  for (const bool alpha : {false, true}) {
    auto a = [](int x, int y) { return (x * 20 + y * 9) % 256; };
    const QByteArray pixels = Rows(false, [&](Bytes& b, int y) {
      for (int x = 0; x < kW; ++x) {
        const QRgb c = Direct(x, y);
        // The plain form's fourth byte is 0 while its expected image is opaque, so a reader taking
        // that byte for alpha would be caught.
        b.U8(qBlue(c)).U8(qGreen(c)).U8(qRed(c)).U8(alpha ? a(x, y) : 0);
      }
    });
    InfoHeader h{.bits = 32};
    if (alpha) {
      h.size = 108;
      h.compression = 3;
      // These masks match the blue, green, red, alpha byte order above, read as a little-endian
      // 32-bit value.
      h.masks[0] = 0x00FF0000;
      h.masks[1] = 0x0000FF00;
      h.masks[2] = 0x000000FF;
      h.masks[3] = 0xFF000000;
    }
    const QImage expected = alpha ? Expected(QImage::Format_ARGB32, [&](int x, int y) {
      const QRgb c = Direct(x, y);
      return qRgba(qRed(c), qGreen(c), qBlue(c), a(x, y));
    })
                                  : Expected(QImage::Format_RGB32, Direct);
    seeds.push_back({alpha ? "v4_32_alpha.bmp" : "bmp32.bmp", File(Header(h), {}, pixels), expected});
  }
  return seeds;
}

std::vector<JpegSeed> JpegSeeds() {
  // One point lies in each half of the 32-pixel width, away from the middle and the edges. The
  // baseline, progressive and CMYK entries share these colours.
  const std::vector<std::pair<QPoint, QRgb>> colour = {{{6, 8}, qRgb(200, 60, 40)}, {{25, 8}, qRgb(40, 90, 220)}};
  const std::vector<std::pair<QPoint, QRgb>> grey = {{{6, 8}, qRgb(180, 180, 180)}, {{25, 8}, qRgb(50, 50, 50)}};
  return {{"jpeg_baseline.jpg", 32, 16, colour},
          {"jpeg_progressive.jpg", 32, 16, colour},
          {"jpeg_grey.jpg", 32, 16, grey},
          {"jpeg_cmyk.jpg", 32, 16, colour}};
}

}  // namespace thump::fuzz
