/*
 * Serialises pictures and sound samples into complete BMP, ICO and WAV byte vectors, and writes
 * such vectors to disk. Each encoder works out its sizes and offsets first, because the headers
 * state them ahead of the data, then appends header, tables and rows strictly in file order. The
 * small Put helpers fix the byte order for all of them. Unsuitable indexed images and failed
 * writes are reported by exceptions.
 */
#include "assets/gen/encoders.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace thump::assetgen {
namespace {

// Appends the low byte first, as these formats require: 0x1234 becomes 34 12. Bits above the
// sixteenth are dropped.
void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}

// The low half goes first, so 3780 (0x0EC4) becomes C4 0E 00 00.
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// The array type accepts only five-char arrays, so a literal must have four characters; its
// terminator is not written.
void PutTag(Bytes& out, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Rows of a BMP are padded to a multiple of four bytes.
std::uint32_t RowStride(int width, int bitsPerPixel) {
  // A row 5 pixels wide at 24 bits needs 15 bytes: (120 + 31) / 32 gives 4 words, hence 16 bytes.
  return static_cast<std::uint32_t>(((width * bitsPerPixel + 31) / 32) * 4);
}

// Appends exactly 40 bytes; the encoders' offsets count on that. A positive height tells readers
// that the bottom row comes first.
void PutInfoHeader(Bytes& out, int width, int height, int bitsPerPixel, std::uint32_t imageBytes,
                   std::uint32_t colours) {
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(height));
  Put16(out, 1);  // planes
  Put16(out, static_cast<std::uint32_t>(bitsPerPixel));
  Put32(out, 0);  // BI_RGB, no compression
  Put32(out, imageBytes);
  Put32(out, 3780);  // 96 dots per inch, in pixels per metre
  Put32(out, 3780);
  Put32(out, colours);
  Put32(out, 0);
}

// Appends 14 bytes, which with the info header makes the 54 used in the offsets.
void PutFileHeader(Bytes& out, std::uint32_t fileSize, std::uint32_t pixelOffset) {
  out.push_back('B');
  out.push_back('M');
  Put32(out, fileSize);
  Put32(out, 0);
  Put32(out, pixelOffset);
}

// Writes exactly `entries` entries, filling up with black when the table is shorter, so the pixel
// data starts where the headers say.
void PutColourTable(Bytes& out, const QList<QRgb>& table, int entries) {
  for (int i = 0; i < entries; ++i) {
    const QRgb c = i < table.size() ? table[i] : 0;
    out.push_back(static_cast<std::uint8_t>(qBlue(c)));
    out.push_back(static_cast<std::uint8_t>(qGreen(c)));
    out.push_back(static_cast<std::uint8_t>(qRed(c)));
    out.push_back(0);
  }
}

// The encoders read each scan line byte as a palette index, which holds only for Indexed8; the
// colour limit keeps indices within the target's bit depth.
void RequireIndexed(const QImage& image, int maxColours) {
  if (image.format() != QImage::Format_Indexed8) throw std::invalid_argument("indexed image expected");
  if (image.colorCount() > maxColours) throw std::invalid_argument("too many colours for the format");
}

}  // namespace

Bytes EncodeBmp24(const QImage& image) {
  // RGB32 gives one QRgb per pixel whatever the input format, which the cast of the scan line
  // below relies on.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const std::uint32_t stride = RowStride(rgb.width(), 24);
  const std::uint32_t imageBytes = stride * static_cast<std::uint32_t>(rgb.height());
  Bytes out;
  out.reserve(54 + imageBytes);
  PutFileHeader(out, 54 + imageBytes, 54);
  PutInfoHeader(out, rgb.width(), rgb.height(), 24, imageBytes, 0);
  for (int y = rgb.height() - 1; y >= 0; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    const std::size_t rowStart = out.size();
    for (int x = 0; x < rgb.width(); ++x) {
      out.push_back(static_cast<std::uint8_t>(qBlue(line[x])));
      out.push_back(static_cast<std::uint8_t>(qGreen(line[x])));
      out.push_back(static_cast<std::uint8_t>(qRed(line[x])));
    }
    // Fills the row with zeros up to the stride; a width of 5 gets one byte after its 15.
    out.resize(rowStart + stride, 0);
  }
  return out;
}

Bytes EncodeBmp8(const QImage& indexed) {
  RequireIndexed(indexed, 256);
  const std::uint32_t colours = static_cast<std::uint32_t>(indexed.colorCount());
  const std::uint32_t stride = RowStride(indexed.width(), 8);
  const std::uint32_t imageBytes = stride * static_cast<std::uint32_t>(indexed.height());
  // The table has only as many entries as the image, so the offset varies: 256 colours put the
  // pixels at 1078.
  const std::uint32_t offset = 54 + 4 * colours;
  Bytes out;
  out.reserve(offset + imageBytes);
  PutFileHeader(out, offset + imageBytes, offset);
  PutInfoHeader(out, indexed.width(), indexed.height(), 8, imageBytes, colours);
  PutColourTable(out, indexed.colorTable(), static_cast<int>(colours));
  for (int y = indexed.height() - 1; y >= 0; --y) {
    const uchar* line = indexed.constScanLine(y);
    // Copies the width rather than Qt's own line length, then pads to the stride stated in the
    // header.
    out.insert(out.end(), line, line + indexed.width());
    out.resize(out.size() + (stride - static_cast<std::uint32_t>(indexed.width())), 0);
  }
  return out;
}

// `transparent` is a single palette index. The colour rows are written first and the one-bit mask
// rows after them, both bottom-up.
Bytes EncodeIco4(const QImage& indexed, int transparent) {
  RequireIndexed(indexed, 16);
  const int w = indexed.width();
  const int h = indexed.height();
  if (w > 256 || h > 256) throw std::invalid_argument("icon too large");
  const std::uint32_t xorStride = RowStride(w, 4);
  const std::uint32_t andStride = RowStride(w, 1);
  // For 32 x 32 the strides are 16 and 4, so this is 40 + 64 + 20 * 32 = 744.
  const std::uint32_t imageBytes = 40 + 16 * 4 + (xorStride + andStride) * static_cast<std::uint32_t>(h);

  Bytes out;
  Put16(out, 0);
  Put16(out, 1);  // an icon, not a cursor
  Put16(out, 1);  // one image
  // The directory has one byte per dimension, and 0 stands for 256.
  out.push_back(static_cast<std::uint8_t>(w == 256 ? 0 : w));
  out.push_back(static_cast<std::uint8_t>(h == 256 ? 0 : h));
  out.push_back(16);  // colours in the table
  out.push_back(0);
  Put16(out, 1);  // planes
  Put16(out, 4);  // bits per pixel
  Put32(out, imageBytes);
  // The bitmap follows the 6-byte header and its single 16-byte directory entry.
  Put32(out, 6 + 16);

  // The height counts the colour bitmap and the mask together.
  PutInfoHeader(out, w, 2 * h, 4, (xorStride + andStride) * static_cast<std::uint32_t>(h), 16);
  PutColourTable(out, indexed.colorTable(), 16);
  for (int y = h - 1; y >= 0; --y) {
    const uchar* line = indexed.constScanLine(y);
    Bytes row(xorStride, 0);
    for (int x = 0; x < w; ++x) {
      // Masked pixels are still combined by XOR, so they get index 0, which leaves the background
      // unchanged if that entry is black. The left pixel takes the high half: indices 10 and 3
      // pack to 0xA3.
      const auto index = static_cast<std::uint8_t>(line[x] == transparent ? 0 : line[x] & 0x0f);
      row[static_cast<std::size_t>(x / 2)] |= static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  for (int y = h - 1; y >= 0; --y) {
    const uchar* line = indexed.constScanLine(y);
    Bytes row(andStride, 0);
    for (int x = 0; x < w; ++x) {
      // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1.
      if (line[x] == transparent) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

Bytes EncodeWav16(std::span<const float> samples, int sampleRate) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  Bytes out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // The RIFF size omits its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8 for the
  // data header make 36.
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, static_cast<std::uint32_t>(sampleRate));
  Put32(out, static_cast<std::uint32_t>(sampleRate) * 2);
  Put16(out, 2);
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (const float s : samples) {
    // Clamping before scaling keeps the result within 16 bits: 0.5 gives 16384, and anything below
    // -1 gives -32767.
    const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
    Put16(out, static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))));
  }
  return out;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes; done before the last test, it lets a failure at that stage
  // raise the exception too.
  if (file) file.close();
  if (!file) throw std::runtime_error("cannot write \"" + path + "\"");
}

}  // namespace thump::assetgen
