// Reading the BMP and JPEG files the game draws.
#include "platform/pictures/picture_loader.h"
#include "platform/pictures/jpeg_reader.h"
#include "platform/pictures/picture.h"
#include "rules/errors.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace thump {
namespace {

std::uint32_t U16(const QByteArray& b, qsizetype at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8;
}
std::uint32_t U32(const QByteArray& b, qsizetype at) { return U16(b, at) | U16(b, at + 2) << 16; }
std::uint32_t U16Le(const std::uint8_t* p) { return p[0] | static_cast<std::uint32_t>(p[1]) << 8; }

constexpr qint64 kMaxPixels = QtPictureLoader::kAllocationLimitMb * 1024LL * 1024 / 4;

std::string TooLarge(qint64 w, qint64 h) {
  return "picture too large (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)";
}

// What the header says, read the way Qt's decoder reads it.
struct BmpLayout {
  qint64 width = 0;
  qint64 height = 0;  // positive; topDown tells the row order
  bool topDown = false;
  std::uint32_t bits = 0;
  std::uint32_t compression = 0;
  qint64 paletteStart = 0;
  int colours = 0;  // palette entries
  int entrySize = 4;
  qint64 dataStart = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha of a 16- or 32-bit picture
};

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitfields = 3;
constexpr std::uint32_t kAlphaBitfields = 6;  // four masks after a 40-byte header
constexpr std::uint32_t kHuffman1D = 3;       // in an OS/2 2.x header
constexpr std::uint32_t kRle24 = 4;           // in an OS/2 2.x header

// The header sizes in use: OS/2 1.x's core header; OS/2 2.x's, 64 bytes or any shorter form of it
// down to 16, the fields it leaves out being 0; Windows' 40-byte one and its 52-, 56-, 108- and
// 124-byte successors. Sizes are unsigned in both OS/2 headers, signed (negative: top-down) in Windows'.
// Header, masks, palette and pixels must follow one another inside the file: an offset that points
// back into them, or a size that runs past the file, would leave rows unread.
BmpLayout CheckBmp(const std::string& path, const QByteArray& b) {
  const qint64 n = b.size();
  if (n < 26) throw PictureLoadError(path, "file is truncated");
  BmpLayout bmp;
  bmp.dataStart = U32(b, 10);
  const std::uint32_t headerSize = U32(b, 14);
  const bool windows = headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
                       headerSize == 124;
  const bool os2 = headerSize >= 16 && headerSize <= 64 && !windows;
  std::uint32_t planes = 1;
  std::uint32_t imageSize = 0;
  std::uint32_t coloursUsed = 0;
  if (headerSize == 12) {  // OS/2 1.x core header: 16-bit fields, 3-byte palette entries
    bmp.width = U16(b, 18);
    bmp.height = U16(b, 20);
    planes = U16(b, 22);
    bmp.bits = U16(b, 24);
    bmp.entrySize = 3;
  } else if (windows || os2) {
    if (n < 14 + qint64{headerSize}) throw PictureLoadError(path, "file is truncated");
    // A field of a shortened OS/2 header is there when the header reaches past its end.
    const auto field = [&](qint64 at, int size) -> std::uint32_t {
      if (at + size > 14 + qint64{headerSize}) return 0;
      return size == 2 ? U16(b, at) : U32(b, at);
    };
    bmp.width = os2 ? qint64{U32(b, 18)} : qint64{static_cast<std::int32_t>(U32(b, 18))};
    bmp.height = os2 ? qint64{U32(b, 22)} : qint64{static_cast<std::int32_t>(U32(b, 22))};
    planes = U16(b, 26);
    bmp.bits = U16(b, 28);
    bmp.compression = field(30, 4);
    imageSize = field(34, 4);
    coloursUsed = field(46, 4);
    if (os2 && (bmp.compression == kHuffman1D || bmp.compression == kRle24)) {
      throw PictureLoadError(path, std::string("unsupported BMP picture: OS/2 ") +
                                       (bmp.compression == kHuffman1D ? "Huffman" : "24-bit run-length") + " compression");
    }
  } else {
    throw PictureLoadError(path, "damaged BMP picture: unknown header size " + std::to_string(headerSize));
  }
  if (n < 14 + qint64{headerSize}) throw PictureLoadError(path, "file is truncated");
  if (bmp.height < 0) {
    bmp.height = -bmp.height;
    bmp.topDown = true;
  }
  if (bmp.width <= 0 || bmp.height == 0) throw PictureLoadError(path, "damaged BMP picture: no pixels");
  if (bmp.width > kMaxPixels || bmp.height > kMaxPixels || bmp.width * bmp.height > kMaxPixels) {
    throw PictureLoadError(path, TooLarge(bmp.width, bmp.height));
  }
  const std::uint32_t bits = bmp.bits;
  const std::uint32_t c = bmp.compression;
  const bool known = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  const bool masked = c == kBitfields || (c == kAlphaBitfields && headerSize == 40);
  const bool fits = c == kRgb || (c == kRle8 && bits == 8) || (c == kRle4 && bits == 4) ||
                    (masked && (bits == 16 || bits == 32));
  if (planes != 1 || !known || !fits) {
    throw PictureLoadError(path, "damaged BMP picture: " + std::to_string(bits) + " bits a pixel, compression " +
                                     std::to_string(c) + ", " + std::to_string(planes) + " planes");
  }
  const bool rle = c == kRle8 || c == kRle4;
  if (rle && bmp.topDown) throw PictureLoadError(path, "damaged BMP picture: run-length rows top-down");

  // The masks follow a 40-byte header; the larger ones hold their own: red, green and blue from 52
  // bytes, alpha too from 56.
  const int maskCount = headerSize > 40 ? (headerSize >= 56 ? 4 : 3) : c == kAlphaBitfields ? 4 : 3;
  const qint64 masks = masked && headerSize == 40 ? 4 * maskCount : 0;
  bmp.paletteStart = 14 + qint64{headerSize} + masks;
  if (n < bmp.paletteStart) throw PictureLoadError(path, "file is truncated");
  if (masked) {
    for (int k = 0; k < maskCount; ++k) bmp.masks[k] = U32(b, 14 + 40 + 4 * k);
  } else if (bits == 16) {
    bmp.masks[0] = 0x7C00;
    bmp.masks[1] = 0x03E0;
    bmp.masks[2] = 0x001F;
  } else {
    bmp.masks[0] = 0xFF0000;
    bmp.masks[1] = 0x00FF00;
    bmp.masks[2] = 0x0000FF;
  }
  if (bits <= 8) {
    const std::uint32_t count = coloursUsed != 0 ? coloursUsed : 1u << bits;
    if (count > 256) throw PictureLoadError(path, "damaged BMP picture: " + std::to_string(count) + " colours");
    bmp.colours = static_cast<int>(count);
  }
  const qint64 paletteEnd = bmp.paletteStart + qint64{bmp.colours} * bmp.entrySize;
  if (paletteEnd > n) throw PictureLoadError(path, "file is truncated");
  if (bmp.dataStart < paletteEnd) {
    throw PictureLoadError(path, "damaged BMP picture: pixel data at " + std::to_string(bmp.dataStart) +
                                     " overlaps the header and palette, which end at " + std::to_string(paletteEnd));
  }
  const qint64 dataSize = rle ? qint64{imageSize} : (bmp.width * bits + 31) / 32 * 4 * bmp.height;
  if (bmp.dataStart >= n || n - bmp.dataStart < dataSize) throw PictureLoadError(path, "file is truncated");
  return bmp;
}

// All 256 indices a pixel can hold: those past the palette are black.
std::vector<QRgb> PaletteOf(const QByteArray& b, const BmpLayout& bmp) {
  std::vector<QRgb> palette(256, qRgb(0, 0, 0));
  for (int i = 0; i < bmp.colours; ++i) {
    const qint64 at = bmp.paletteStart + qint64{i} * bmp.entrySize;
    palette[static_cast<std::size_t>(i)] = qRgb(static_cast<std::uint8_t>(b[at + 2]),
                                                static_cast<std::uint8_t>(b[at + 1]), static_cast<std::uint8_t>(b[at]));
  }
  return palette;
}

// One channel of a 16- or 32-bit pixel: the bits under its mask, scaled from the mask's range to
// 0..255 and rounded, whatever the mask's width (0 when there is no mask).
class Channel {
 public:
  explicit Channel(std::uint32_t mask) : mask_(mask) {
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift_;
    }
    top_ = mask;
    if (top_ != 0 && top_ <= 0xFFFF) {  // a table is quicker than a division a pixel
      table_.resize(top_ + 1);
      for (std::uint32_t v = 0; v <= top_; ++v) table_[v] = Scale(v);
    }
  }
  std::uint8_t operator()(std::uint32_t pixel) const {
    if (top_ == 0) return 0;
    const std::uint32_t v = (pixel & mask_) >> shift_;
    return table_.empty() ? Scale(v) : table_[v];
  }

 private:
  std::uint8_t Scale(std::uint32_t v) const {
    return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + top_ / 2) / top_);
  }
  std::uint32_t mask_;
  int shift_ = 0;
  std::uint32_t top_ = 0;  // the mask moved down to bit 0: the channel's largest value
  std::vector<std::uint8_t> table_;
};

// Rows as stored, bottom-up unless the height was negative, each padded to four bytes. Decoded here
// rather than by Qt, so every form means one thing whatever Qt's version: indices past the palette are
// black at every depth, and each bitfield channel is scaled from its own mask's width.
QImage DecodeRows(const QByteArray& b, const BmpLayout& bmp) {
  const int w = static_cast<int>(bmp.width);
  const int h = static_cast<int>(bmp.height);
  const bool alpha = bmp.masks[3] != 0;
  QImage image(w, h, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (image.isNull()) return image;
  const auto* data = reinterpret_cast<const std::uint8_t*>(b.constData()) + bmp.dataStart;
  const qsizetype stride = (qsizetype{w} * bmp.bits + 31) / 32 * 4;
  const std::vector<QRgb> palette = bmp.bits <= 8 ? PaletteOf(b, bmp) : std::vector<QRgb>();
  const Channel red(bmp.masks[0]), green(bmp.masks[1]), blue(bmp.masks[2]), opacity(bmp.masks[3]);
  const int bits = static_cast<int>(bmp.bits);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = data + (bmp.topDown ? y : h - 1 - y) * stride;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    if (bits <= 8) {
      const int perByte = 8 / bits;
      const unsigned lowBits = (1u << bits) - 1;
      for (int x = 0; x < w; ++x) {
        const int shift = 8 - bits * (x % perByte + 1);
        out[x] = palette[(row[x / perByte] >> shift) & lowBits];
      }
    } else if (bits == 24) {
      for (int x = 0; x < w; ++x) out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    } else {
      for (int x = 0; x < w; ++x) {
        const std::uint32_t pixel =
            bits == 16 ? U16Le(row + 2 * x) : U16Le(row + 4 * x) | U16Le(row + 4 * x + 2) << 16;
        const QRgb colour = qRgba(red(pixel), green(pixel), blue(pixel), alpha ? opacity(pixel) : 0xFF);
        out[x] = alpha ? qPremultiply(colour) : colour;
      }
    }
  }
  return image;
}

// Qt's run-length decoders leave the pixels a delta, an early end of line or end of bitmap skips as
// they were in memory, so these forms are decoded here into a picture whose every pixel is set first:
// skipped pixels take colour 0, indices past the palette are black, runs past a row's end are cut.
// Data that ends between codes ends the picture; a code cut short is a truncated file.
QImage DecodeRle(const std::string& path, const QByteArray& b, const BmpLayout& bmp) {
  const std::vector<QRgb> palette = PaletteOf(b, bmp);
  const int w = static_cast<int>(bmp.width);
  const int h = static_cast<int>(bmp.height);
  QImage image(w, h, QImage::Format_RGB32);
  if (image.isNull()) return image;
  image.fill(palette[0]);
  uchar* const pixels = image.bits();
  const qsizetype stride = image.bytesPerLine();

  const auto* p = reinterpret_cast<const std::uint8_t*>(b.constData());
  qint64 i = bmp.dataStart;
  const qint64 n = b.size();
  const bool four = bmp.compression == kRle4;
  qint64 x = 0;
  qint64 y = 0;  // counted from the bottom row
  auto put = [&](std::uint8_t index) {
    if (x < w && y < h) reinterpret_cast<QRgb*>(pixels + (h - 1 - y) * stride)[x] = palette[index];
    ++x;
  };
  auto cut = [&] { throw PictureLoadError(path, "file is truncated"); };
  while (y < h && i + 1 < n) {  // a lone last byte is padding
    const std::uint8_t count = p[i];
    const std::uint8_t value = p[i + 1];
    i += 2;
    if (count > 0) {  // a run of one index, or of two alternating nibbles
      for (int k = 0; k < count && x < w; ++k) put(four ? (k % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // move right and up
      if (i + 1 >= n) cut();
      x += p[i];
      y += p[i + 1];
      i += 2;
    } else {  // `value` indices as they are, padded to a 16-bit boundary
      const qint64 bytes = four ? (value + 1) / 2 : value;
      if (i + bytes > n) cut();  // the padding byte may be missing at the very end
      for (int k = 0; k < value; ++k) {
        const std::uint8_t byte = p[i + k / (four ? 2 : 1)];
        put(four ? (k % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
      }
      i += bytes + (bytes & 1);
    }
  }
  return image;
}

}  // namespace

PicturePtr QtPictureLoader::LoadPictureFile(const std::string& path) {
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  const QFileInfo info(name);
  if (!info.exists()) throw PictureLoadError(path, "file not found");
  // A directory or a pipe named like a picture must neither pass nor block the read.
  if (!info.isFile()) throw PictureLoadError(path, "not a regular file");
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    throw PictureLoadError(path, "cannot open file: " + file.errorString().toStdString());
  }
  const qint64 size = file.size();
  if (size == 0) throw PictureLoadError(path, "file is empty");
  if (size > kMaxFileBytes) throw PictureLoadError(path, "file too large (" + std::to_string(size) + " bytes)");
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw PictureLoadError(path, "cannot read file: " + file.errorString().toStdString());
  }
  file.close();
  if (bytes.isEmpty()) throw PictureLoadError(path, "file is empty");

  if (bytes.startsWith("BM")) {
    const BmpLayout bmp = CheckBmp(path, bytes);
    const bool rle = bmp.compression == kRle8 || bmp.compression == kRle4;
    QImage image = rle ? DecodeRle(path, bytes, bmp) : DecodeRows(bytes, bmp);
    if (image.isNull()) throw PictureLoadError(path, TooLarge(bmp.width, bmp.height));
    return std::make_shared<QtPicture>(std::move(image));
  }
  if (bytes.startsWith("\xFF\xD8\xFF")) {
    return std::make_shared<QtPicture>(jpeg::Read(path, bytes, kMaxPixels));
  }
  throw PictureLoadError(path, "not a BMP or JPEG picture");
}

}  // namespace thump
