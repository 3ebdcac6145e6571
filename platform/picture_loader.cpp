// Reading the BMP and JPEG files the game draws.
#include "platform/picture_loader.h"
#include "platform/picture.h"
#include "rules/errors.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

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
};

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitfields = 3;

// Header, masks, palette and pixels must follow one another inside the file, as Qt reads them: it takes
// the palette right after the header and the pixels after the palette, whatever the pixel offset says,
// so an offset that points back into them, or a size that runs past the file, leaves rows unwritten.
// Header sizes other than these Qt reads as the 12-byte one, so they are refused.
BmpLayout CheckBmp(const std::string& path, const QByteArray& b) {
  const qint64 n = b.size();
  if (n < 26) throw PictureLoadError(path, "file is truncated");
  BmpLayout bmp;
  bmp.dataStart = U32(b, 10);
  const std::uint32_t headerSize = U32(b, 14);
  std::uint32_t planes = 1;
  std::uint32_t imageSize = 0;
  std::uint32_t coloursUsed = 0;
  if (headerSize == 12) {  // OS/2 1.x core header: 16-bit fields, 3-byte palette entries
    bmp.width = static_cast<std::int16_t>(U16(b, 18));
    bmp.height = static_cast<std::int16_t>(U16(b, 20));
    planes = U16(b, 22);
    bmp.bits = U16(b, 24);
    bmp.entrySize = 3;
  } else if (headerSize == 40 || headerSize == 64 || headerSize == 108 || headerSize == 124) {
    if (n < 14 + 40) throw PictureLoadError(path, "file is truncated");
    bmp.width = static_cast<std::int32_t>(U32(b, 18));
    bmp.height = static_cast<std::int32_t>(U32(b, 22));
    planes = U16(b, 26);
    bmp.bits = U16(b, 28);
    bmp.compression = U32(b, 30);
    imageSize = U32(b, 34);
    coloursUsed = U32(b, 46);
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
  const bool fits = c == kRgb || (c == kRle8 && bits == 8) || (c == kRle4 && bits == 4) ||
                    (c == kBitfields && (bits == 16 || bits == 32));
  if (planes != 1 || !known || !fits) {
    throw PictureLoadError(path, "damaged BMP picture: " + std::to_string(bits) + " bits a pixel, compression " +
                                     std::to_string(c) + ", " + std::to_string(planes) + " planes");
  }
  const bool rle = c == kRle8 || c == kRle4;
  if (rle && bmp.topDown) throw PictureLoadError(path, "damaged BMP picture: run-length rows top-down");

  // Masks of a 40- or 64-byte header follow it; the larger headers hold their own.
  const qint64 masks = c == kBitfields && headerSize < 108 ? 12 : 0;
  bmp.paletteStart = 14 + qint64{headerSize} + masks;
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

// Qt's run-length decoders leave the pixels a delta, an early end of line or end of bitmap skips as
// they were in memory, so these forms are decoded here into a picture whose every pixel is set first:
// skipped pixels take colour 0, indices past the palette are black, runs past a row's end are cut.
// Data that ends between codes ends the picture; a code cut short is a truncated file.
QImage DecodeRle(const std::string& path, const QByteArray& b, const BmpLayout& bmp) {
  std::vector<QRgb> palette(256, qRgb(0, 0, 0));
  for (int i = 0; i < bmp.colours; ++i) {
    const qint64 at = bmp.paletteStart + qint64{i} * bmp.entrySize;
    palette[static_cast<std::size_t>(i)] = qRgb(static_cast<std::uint8_t>(b[at + 2]),
                                                static_cast<std::uint8_t>(b[at + 1]), static_cast<std::uint8_t>(b[at]));
  }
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

// A JPEG is complete when its segments lead from the start marker to the end
// marker inside the file; libjpeg would pad a short file with grey and go on.
bool JpegComplete(const QByteArray& b) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(b.constData());
  const qint64 n = b.size();
  qint64 i = 2;
  for (;;) {
    while (i < n && p[i] != 0xFF) ++i;  // stray bytes before a marker are tolerated
    while (i < n && p[i] == 0xFF) ++i;  // fill bytes
    if (i >= n) return false;
    const std::uint8_t marker = p[i++];
    if (marker == 0xD9) return true;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length follows
    if (i + 2 > n) return false;
    const qint64 length = (p[i] << 8) | p[i + 1];
    if (length < 2) return false;
    i += length;
    if (i > n) return false;
    if (marker == 0xDA) {
      // Entropy-coded data runs to the next marker; FF 00 and the restart markers belong to it.
      for (;; ++i) {
        if (i + 1 >= n) return false;
        const std::uint8_t next = p[i + 1];
        if (p[i] == 0xFF && next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7)) break;
      }
    }
  }
}

// Decodes with Qt, then turns the picture into the 32-bit form the game draws: a paletted picture
// whose indices run past its palette would otherwise be drawn from beyond the colour table.
QImage Decode(const std::string& path, QByteArray& bytes, const char* format) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAllocationLimit(QtPictureLoader::kAllocationLimitMb);
  const QSize dims = reader.size();
  if (dims.isValid() && (qint64{dims.width()} * dims.height() > kMaxPixels)) {
    throw PictureLoadError(path, TooLarge(dims.width(), dims.height()));
  }
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    const std::string label = std::strcmp(format, "bmp") == 0 ? "BMP" : "JPEG";
    throw PictureLoadError(path, "damaged " + label + " picture: " + reader.errorString().toStdString());
  }
  const QImage::Format drawn = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  if (image.format() != drawn) image = std::move(image).convertToFormat(drawn);
  if (image.isNull()) throw PictureLoadError(path, "picture too large to convert");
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
    if (bmp.compression == kRle8 || bmp.compression == kRle4) {
      QImage image = DecodeRle(path, bytes, bmp);
      if (image.isNull()) throw PictureLoadError(path, TooLarge(bmp.width, bmp.height));
      return std::make_shared<QtPicture>(std::move(image));
    }
    return std::make_shared<QtPicture>(Decode(path, bytes, "bmp"));
  }
  if (bytes.startsWith("\xFF\xD8\xFF")) {
    if (!JpegComplete(bytes)) throw PictureLoadError(path, "file is truncated");
    return std::make_shared<QtPicture>(Decode(path, bytes, "jpeg"));
  }
  throw PictureLoadError(path, "not a BMP or JPEG picture");
}

}  // namespace thump
