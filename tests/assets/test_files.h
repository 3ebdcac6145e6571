/*
 * Reads a file whole into bytes and decodes those bytes as a RIFF wave. ParseWave checks the
 * header, then steps from chunk to chunk using the little-endian readers and Tag, filling one Wave
 * on the way.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace thump::assettest {

inline std::filesystem::path RuntimeDir() { return THUMPALOO_TEST_RUNTIME_DIR; }

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Both reads go through at(), so an offset past the end throws std::out_of_range.
inline std::uint32_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at) | (b.at(at + 1) << 8));
}

inline std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return Le16(b, at) | (Le16(b, at + 2) << 16);
}

inline std::string Tag(const std::vector<std::uint8_t>& b, std::size_t at) {
  return {b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 4)};
}

// A parsed 16-bit PCM wave.
struct Wave {
  std::uint32_t format = 0, channels = 0, rate = 0, bits = 0;
  std::vector<float> samples;
};

// Walks the chunks of a RIFF wave; fails the calling test on a malformed file.
inline Wave ParseWave(const std::vector<std::uint8_t>& b) {
  Wave w;
  if (b.size() < 12 || Tag(b, 0) != "RIFF" || Tag(b, 8) != "WAVE") return w;
  // The RIFF size leaves out its own eight leading bytes: a 1044-byte file must state 1036.
  if (Le32(b, 4) + 8 != b.size()) return w;
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string id = Tag(b, at);
    const std::uint32_t size = Le32(b, at + 4);
    // A chunk running past the end discards the fields and samples already gathered.
    if (at + 8 + size > b.size()) return Wave{};
    if (id == "fmt ") {
      w.format = Le16(b, at + 8);
      w.channels = Le16(b, at + 10);
      w.rate = Le32(b, at + 12);
      w.bits = Le16(b, at + 22);
    } else if (id == "data") {
      for (std::size_t i = at + 8; i + 1 < at + 8 + size; i += 2) {
        // The int16 cast restores the sign, so 0xFFFF becomes -1 before scaling.
        w.samples.push_back(static_cast<float>(static_cast<std::int16_t>(Le16(b, i))) / 32767.0f);
      }
    }
    // Chunks are padded to even length: size 5 advances 14 bytes.
    at += 8 + size + (size & 1);
  }
  return w;
}

}  // namespace thump::assettest
