/*
 * Reads whole files and pulls header fields and samples out of BMP and WAVE bytes for the tests to
 * compare. ReadFile returns an empty array when a file cannot be opened, and both parsers turn
 * that into nullopt through their length checks. Le16 and Le32 do not check bounds, so the parsers
 * test the length before they read.
 */
#include "file_readers.h"

#include <QFile>

namespace thump::assets::testing {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The casts to uint8 stop a byte such as 0xF0 from sign-extending into the high bits; bytes 22 56
// in hex give 0x5622, or 22050.
std::uint16_t Le16(const QByteArray& b, int at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8);
}

std::uint32_t Le32(const QByteArray& b, int at) { return Le16(b, at) | static_cast<std::uint32_t>(Le16(b, at + 2)) << 16; }

std::optional<BmpInfo> ParseBmp(const QByteArray& bytes) {
  if (bytes.size() < 54 || !bytes.startsWith("BM") || Le32(bytes, 14) < 40) return std::nullopt;
  BmpInfo info;
  info.declaredFileSize = Le32(bytes, 2);
  info.pixelOffset = Le32(bytes, 10);
  info.width = static_cast<std::int32_t>(Le32(bytes, 18));
  info.height = static_cast<std::int32_t>(Le32(bytes, 22));
  info.bitsPerPixel = Le16(bytes, 28);
  info.compression = static_cast<int>(Le32(bytes, 30));
  info.coloursUsed = static_cast<int>(Le32(bytes, 46));
  return info;
}

std::optional<Wave> ParseWave(const QByteArray& bytes) {
  if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return std::nullopt;
  Wave wave;
  wave.riffSize = Le32(bytes, 4);
  bool haveFormat = false;
  bool haveData = false;
  int at = 12;
  while (at + 8 <= bytes.size()) {
    const QByteArray id = bytes.mid(at, 4);
    const auto size = static_cast<int>(Le32(bytes, at + 4));
    const int body = at + 8;
    // A size above 0x7FFFFFFF has turned negative in the cast and rejects the whole wave, as does
    // a chunk cut short.
    if (size < 0 || body + size > bytes.size()) return std::nullopt;
    if (id == "fmt " && size >= 16) {
      wave.format = Le16(bytes, body);
      wave.channels = Le16(bytes, body + 2);
      wave.sampleRate = static_cast<int>(Le32(bytes, body + 4));
      wave.byteRate = static_cast<int>(Le32(bytes, body + 8));
      wave.blockAlign = Le16(bytes, body + 12);
      wave.bitsPerSample = Le16(bytes, body + 14);
      haveFormat = true;
    } else if (id == "data") {
      for (int i = 0; i + 1 < size; i += 2) wave.samples.push_back(static_cast<std::int16_t>(Le16(bytes, body + i)));
      haveData = true;
    }
    // Chunks start at even offsets, so an odd size skips one pad byte: a 5-byte body moves on by
    // 6.
    at = body + size + (size & 1);
  }
  if (!haveFormat || !haveData) return std::nullopt;
  return wave;
}

}  // namespace thump::assets::testing
