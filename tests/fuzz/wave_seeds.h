/*
 * Builds small wave files in memory and damages them repeatably. Make turns a shape into a RIFF
 * file: a switch fills in the format numbers and the sample data, then a common tail wraps them in
 * fmt and data chunks. Rf64 rewraps such a file, and Seeds gathers a fixed list from both. A
 * Mutator takes one wave at a time and applies one to three random edits, drawing every choice
 * from a single generator, so the order of the calls decides what each wave gets.
 */
#pragma once
// Waves of every kind the decoder knows, built in code, and the mutations that damage them the way
// real broken files are damaged: header fields, chunk sizes and orders, cuts and flipped bytes.
// Plain C++, shared by the decoder's tests, the seeded run in the suite and the libFuzzer target.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace thump::wave_seeds {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, as RIFF wants it. Bits above the low 16 are dropped, so negative values can be
// passed as their unsigned form.
inline void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first: 0x12345678 comes out as 78 56 34 12.
inline void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// Reads exactly four characters and writes no terminator, so the tag must have at least four,
// trailing space included, as in "fmt ".
inline void Tag(Bytes& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Each kind needs its own case in Make's switch; one without a case would leave there with no data
// and a block align of 0.
enum class Kind { kPcm8, kPcm16, kPcm24, kPcm32, kFloat32, kFloat64, kALaw, kMuLaw, kIma, kMsAdpcm };

// Callers fill this by position, as in {kind, 2, 44100, 300, false}, so the order of the fields is
// part of its interface. There must be at least one channel: the ADPCM cases divide by the count.
struct Shape {
  Kind kind = Kind::kPcm16;
  int channels = 1;
  std::uint32_t rate = 44100;
  int frames = 441;  // PCM frames, or ADPCM blocks
  bool extensible = false;
};

/// A well-formed wave of `shape`; its samples are a deterministic pattern.
inline Bytes Make(const Shape& shape) {
  const int ch = shape.channels;
  std::uint16_t tag = 1, bits = 16, align = 0;
  // Stays empty for all but the ADPCM kinds. Whether it is empty later decides which form of fmt
  // chunk is written.
  Bytes extension;
  Bytes data;
  // Seeded from the shape alone, so the same shape gives the same bytes in every run.
  std::mt19937 noise(static_cast<unsigned>(shape.frames * 31 + ch));
  // A ramp over 100 values in steps of 160, from -8000 at i = 0 to 7840 at i = 99, then again from
  // the start. The index counts interleaved samples, so in stereo the left channel takes the even
  // steps and the right the odd ones.
  auto sample = [&](int i) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(8000.0 * ((i % 100) - 50) / 50)); };
  switch (shape.kind) {
    case Kind::kPcm8: case Kind::kPcm16: case Kind::kPcm24: case Kind::kPcm32:
    case Kind::kFloat32: case Kind::kFloat64: case Kind::kALaw: case Kind::kMuLaw: {
      const bool isFloat = shape.kind == Kind::kFloat32 || shape.kind == Kind::kFloat64;
      tag = isFloat ? 3 : shape.kind == Kind::kALaw ? 6 : shape.kind == Kind::kMuLaw ? 7 : 1;
      bits = shape.kind == Kind::kPcm16 ? 16 : shape.kind == Kind::kPcm24 ? 24
             : (shape.kind == Kind::kPcm32 || shape.kind == Kind::kFloat32) ? 32 : shape.kind == Kind::kFloat64 ? 64 : 8;
      align = static_cast<std::uint16_t>(bits / 8 * ch);
      for (int i = 0; i < shape.frames * ch; ++i) {
        const std::uint32_t s = sample(i);
        if (shape.kind == Kind::kFloat32) {
          const float f = static_cast<float>(static_cast<std::int32_t>(s)) / 32768.0f;
          std::uint32_t raw;
          std::memcpy(&raw, &f, 4);
          Put32(data, raw);
        } else if (shape.kind == Kind::kFloat64) {
          const double d = static_cast<double>(static_cast<std::int32_t>(s)) / 32768.0;
          std::uint64_t raw;
          std::memcpy(&raw, &d, 8);
          Put32(data, static_cast<std::uint32_t>(raw));
          Put32(data, static_cast<std::uint32_t>(raw >> 32));
        } else if (bits == 8) {
          // 8-bit PCM is unsigned around 128: -8000 >> 8 is -32, stored as 96. A-law and mu-law
          // take noise instead, as any byte is a valid code there.
          data.push_back(tag == 1 ? static_cast<std::uint8_t>((static_cast<std::int32_t>(s) >> 8) + 128)
                                  : static_cast<std::uint8_t>(noise()));
        } else {
          for (int b = 0; b < bits / 8; ++b) {
            // Puts the 16-bit value in the top two bytes of the sample and zeros below. For 24
            // bits the shifts are -8, 0 and 8: a zero byte, then the low byte, then the high one.
            const int shift = 8 * b - (bits - 16);
            data.push_back(shift >= 0 ? static_cast<std::uint8_t>(s >> shift) : 0);
          }
        }
      }
      break;
    }
    case Kind::kIma: {
      tag = 0x11;
      bits = 4;
      align = static_cast<std::uint16_t>(256 * ch);
      // Samples a channel in one block: one in the block header and two in each code byte. With
      // 256 bytes a channel, 252 / 4 * 8 + 1 = 505, whatever the channel count.
      const int perBlock = (align - 4 * ch) / (4 * ch) * 8 + 1;
      Put16(extension, static_cast<std::uint32_t>(perBlock));
      for (int b = 0; b < shape.frames; ++b) {
        for (int c = 0; c < ch; ++c) {
          Put16(data, static_cast<std::uint32_t>(noise() % 2000));
          // The step index has to stay within the 89 entries of IMA's step table, 0 to 88.
          data.push_back(static_cast<std::uint8_t>(noise() % 89));
          data.push_back(0);
        }
        for (int i = 4 * ch; i < align; ++i) data.push_back(static_cast<std::uint8_t>(noise()));
      }
      break;
    }
    case Kind::kMsAdpcm: {
      tag = 2;
      bits = 4;
      align = static_cast<std::uint16_t>(256 * ch);
      // The 7 header bytes of each channel hold two samples, and every byte after them two codes:
      // 249 * 2 + 2 = 500.
      const int perBlock = (align - 7 * ch) * 2 / ch + 2;
      Put16(extension, static_cast<std::uint32_t>(perBlock));
      Put16(extension, 7);
      const int coefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
      for (const auto& c : coefficients) {
        Put16(extension, static_cast<std::uint32_t>(c[0]) & 0xFFFF);
        Put16(extension, static_cast<std::uint32_t>(c[1]) & 0xFFFF);
      }
      for (int b = 0; b < shape.frames; ++b) {
        // The header is grouped by field, not by channel: all predictor indices, then all steps,
        // then the samples. An index must be below 7, the number of coefficient pairs written
        // above.
        for (int c = 0; c < ch; ++c) data.push_back(static_cast<std::uint8_t>(noise() % 7));
        for (int c = 0; c < ch; ++c) Put16(data, 16 + noise() % 200);
        for (int c = 0; c < 2 * ch; ++c) Put16(data, noise() % 4000);
        for (int i = 7 * ch; i < align; ++i) data.push_back(static_cast<std::uint8_t>(noise()));
      }
      break;
    }
  }
  Bytes fmt;
  // The ADPCM kinds ignore the extensible flag, because their own extension takes the place where
  // the extensible fields would go.
  if (shape.extensible && extension.empty()) {
    Put16(fmt, 0xFFFE);
  } else {
    Put16(fmt, tag);
  }
  Put16(fmt, static_cast<std::uint32_t>(ch));
  Put32(fmt, shape.rate);
  Put32(fmt, shape.rate * align);
  Put16(fmt, align);
  Put16(fmt, bits);
  if (shape.extensible && extension.empty()) {
    // 22 bytes follow: 2 of valid bits, 4 of channel mask and a 16-byte subformat, which is the
    // real format tag and the fixed tail below.
    Put16(fmt, 22);
    Put16(fmt, bits);
    // Mono is front centre, stereo front left and right; other counts take the lowest bits, so 6
    // channels give 0x3F.
    Put32(fmt, ch == 1 ? 0x4 : ch == 2 ? 0x3 : (1u << ch) - 1);
    Put16(fmt, tag);
    const std::array<std::uint8_t, 14> tail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), tail.begin(), tail.end());
  } else if (!extension.empty()) {
    Put16(fmt, static_cast<std::uint32_t>(extension.size()));
    fmt.insert(fmt.end(), extension.begin(), extension.end());
  }
  Bytes out;
  Tag(out, "RIFF");
  // Counts everything after this field: the WAVE tag, both chunks with their 8-byte headers, and
  // the pad byte. The data chunk's own size below leaves the pad out. The fmt chunk has an even
  // length in every form, so it needs none.
  Put32(out, static_cast<std::uint32_t>(4 + 8 + fmt.size() + 8 + data.size() + (data.size() & 1)));
  Tag(out, "WAVE");
  Tag(out, "fmt ");
  Put32(out, static_cast<std::uint32_t>(fmt.size()));
  out.insert(out.end(), fmt.begin(), fmt.end());
  Tag(out, "data");
  Put32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() & 1) out.push_back(0);
  return out;
}

/// The same wave as RF64: the RIFF and data sizes all ones, the real ones in a ds64 chunk first.
inline Bytes Rf64(const Bytes& riff) {
  Bytes chunks;
  std::uint64_t dataSize = 0;
  // Walks the chunks after the 12-byte RIFF header. Each step moves at least 8 bytes or reaches
  // the end, so a wrong size cannot stall it.
  for (std::size_t at = 12; at + 8 <= riff.size();) {
    const std::uint32_t size = riff[at + 4] | riff[at + 5] << 8 | riff[at + 6] << 16 | static_cast<std::uint32_t>(riff[at + 7]) << 24;
    const bool data = std::equal(riff.begin() + static_cast<std::ptrdiff_t>(at), riff.begin() + static_cast<std::ptrdiff_t>(at) + 4, "data");
    // An odd chunk is copied with its pad byte, and a size reaching past the end is held to the
    // bytes there are.
    const std::size_t end = std::min<std::size_t>(riff.size(), at + 8 + size + (size & 1));
    chunks.insert(chunks.end(), riff.begin() + static_cast<std::ptrdiff_t>(at), riff.begin() + static_cast<std::ptrdiff_t>(at) + 4);
    Put32(chunks, data ? 0xFFFFFFFF : size);
    chunks.insert(chunks.end(), riff.begin() + static_cast<std::ptrdiff_t>(at) + 8, riff.begin() + static_cast<std::ptrdiff_t>(end));
    if (data) dataSize = size;
    at = end;
  }
  Bytes out;
  Tag(out, "RF64");
  Put32(out, 0xFFFFFFFF);
  Tag(out, "WAVE");
  Tag(out, "ds64");
  Put32(out, 28);
  // The RIFF size, the data size and a sample count left at 0. The first adds to the copied chunks
  // the 36 bytes of the ds64 chunk with its header and the 4 of the WAVE tag.
  for (const std::uint64_t v : {std::uint64_t{chunks.size() + 36 + 4}, dataSize, std::uint64_t{0}}) {
    Put32(out, static_cast<std::uint32_t>(v));
    Put32(out, static_cast<std::uint32_t>(v >> 32));
  }
  Put32(out, 0);  // no table
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}

/// The seeds of a mutation run: every kind, mono to 8 channels, low and high rates, extensible, PCM of
/// a width that is not a whole number of bytes, RF64.
inline std::vector<Bytes> Seeds() {
  std::vector<Bytes> seeds;
  const Kind pcm[] = {Kind::kPcm8, Kind::kPcm16, Kind::kPcm24, Kind::kPcm32,
                      Kind::kFloat32, Kind::kFloat64, Kind::kALaw, Kind::kMuLaw};
  for (Kind kind : pcm) {
    seeds.push_back(Make({kind, 1, 44100, 300, false}));
    seeds.push_back(Make({kind, 2, 8000, 200, false}));
    seeds.push_back(Make({kind, 6, 48000, 100, true}));
  }
  seeds.push_back(Make({Kind::kPcm16, 8, 22050, 100, true}));
  seeds.push_back(Make({Kind::kPcm8, 1, 11025, 2000, false}));
  seeds.push_back(Make({Kind::kPcm8, 1, 8000, 24000, false}));  // at a low rate, near the length cap
  for (Kind kind : {Kind::kIma, Kind::kMsAdpcm}) {
    seeds.push_back(Make({kind, 1, 22050, 3, false}));
    seeds.push_back(Make({kind, 2, 44100, 2, false}));
  }
  Bytes twelve = Make({Kind::kPcm16, 2, 32000, 300, false});
  // Byte 34 is 12 for the RIFF header, 8 for the chunk header and 14 into the fmt body. The ramp
  // holds only multiples of 160, so the 4 bits below the valid 12 are already zero.
  twelve[34] = 12;  // the bits a sample of a plain fmt: 12 valid of each 16
  seeds.push_back(twelve);
  seeds.push_back(Rf64(Make({Kind::kPcm24, 2, 96000, 300, false})));
  return seeds;
}

/// Damages waves the ways real files are damaged; the same seed gives the same mutations.
class Mutator {
 public:
  explicit Mutator(std::uint64_t seed) : rng_(seed) {}

  // Works on its own copy, so the caller's seed stays whole for later cases. The generator runs on
  // from call to call: case 50 comes out the same only after the 49 before it, with the same
  // inputs.
  Bytes Mutate(Bytes bytes) {
    const int rounds = 1 + static_cast<int>(Pick(3));
    for (int r = 0; r < rounds; ++r) MutateOnce(bytes);
    return bytes;
  }

 private:
  // A result from 0 to n - 1; for n = 0 it is 0 and nothing is drawn.
  std::uint64_t Pick(std::uint64_t n) { return n == 0 ? 0 : rng_() % n; }

  std::uint32_t Interesting32() {
    static constexpr std::uint32_t values[] = {0,     1,      2,      3,      4,          7,          8,
                                               100,   1000,   4000,   8000,   11025,      44100,      48000,
                                               192000, 192001, 65535,  65536,  0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    // One draw in four is any 32-bit value; the rest come from the table, with its small numbers
    // and the edges where signed or unsigned arithmetic wraps.
    return Pick(4) == 0 ? static_cast<std::uint32_t>(rng_()) : values[Pick(std::size(values))];
  }
  std::uint16_t Interesting16() {
    static constexpr std::uint16_t values[] = {0,  1,  2,  3,  4,  6,   7,   8,      9,      12,     16,
                                               17, 22, 24, 32, 64, 255, 256, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
    return Pick(4) == 0 ? static_cast<std::uint16_t>(rng_()) : values[Pick(std::size(values))];
  }

  // The offset of the first chunk named `tag` after the RIFF header, or -1.
  static long Find(const Bytes& b, const char* tag) {
    // Tries every byte offset instead of following chunk sizes, so it still finds a chunk after
    // the sizes are damaged, though it may also match inside sample data. A hit has at least 8
    // bytes from its start, enough for the tag and the size.
    for (std::size_t i = 12; i + 8 <= b.size(); ++i) {
      if (std::memcmp(b.data() + i, tag, 4) == 0) return static_cast<long>(i);
    }
    return -1;
  }
  static void Set16(Bytes& b, std::size_t at, std::uint16_t v) {
    // A field past the end is left alone, which lets the cases below write to a wave an earlier
    // round has cut short.
    if (at + 2 > b.size()) return;
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  static void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
    Set16(b, at, static_cast<std::uint16_t>(v));
    Set16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
  }

  void MutateOnce(Bytes& b) {
    // Looked up anew each round, since the round before may have moved, cut or renamed the chunks.
    const long fmt = Find(b, "fmt ");
    const long data = Find(b, "data");
    switch (Pick(12)) {
      case 0:  // a fmt field: tag, channels, rate, byte rate, block align, bits, extension size
      case 1:
      case 2:
        if (fmt >= 0) {
          // Offsets from the chunk's tag, so 8 is the first byte of its body. A plain fmt body
          // ends at 24; there the last four offsets hit the tag and the size of the chunk that
          // follows.
          static constexpr int fields[] = {8, 10, 12, 16, 20, 22, 24, 26, 28, 30};
          const int field = fields[Pick(std::size(fields))];
          if (field == 12 || field == 16) {
            Set32(b, static_cast<std::size_t>(fmt) + field, Interesting32());
          } else {
            Set16(b, static_cast<std::size_t>(fmt) + field, Interesting16());
          }
        }
        break;
      case 3:  // the data chunk's size
        if (data >= 0) Set32(b, static_cast<std::size_t>(data) + 4, Interesting32());
        break;
      case 4:  // the fmt chunk's size
        if (fmt >= 0) Set32(b, static_cast<std::size_t>(fmt) + 4, Interesting32());
        break;
      case 5:  // the RIFF size
        Set32(b, 4, Interesting32());
        break;
      case 6:  // cut short
        // The new length is always below the old one and may be 0.
        if (!b.empty()) b.resize(Pick(b.size()));
        break;
      case 7:  // flipped bytes
        for (int i = 0, n = 1 + static_cast<int>(Pick(8)); i < n && !b.empty(); ++i) {
          // The mask is 1 to 255, never 0, so each flip really changes its byte.
          b[Pick(b.size())] ^= static_cast<std::uint8_t>(1 + Pick(255));
        }
        break;
      case 8: {  // a chunk of another name before fmt or data
        const long at = Pick(2) == 0 ? fmt : data;
        if (at < 0) break;
        Bytes junk = {'L', 'I', 'S', 'T'};
        const std::uint32_t size = static_cast<std::uint32_t>(Pick(40));
        // One time in eight the declared size is unrelated to the 0 to 39 bytes that follow. The
        // RIFF size is not adjusted for the insertion.
        Put32(junk, Pick(8) == 0 ? Interesting32() : size);
        for (std::uint32_t i = 0; i < size; ++i) junk.push_back(static_cast<std::uint8_t>(rng_()));
        b.insert(b.begin() + at, junk.begin(), junk.end());
        break;
      }
      case 9:  // data before fmt
        if (fmt >= 0 && data > fmt) {
          // Moves all from fmt up to data, chunks in between included, behind the samples. If data
          // already comes first, nothing changes.
          Bytes fmtChunk(b.begin() + fmt, b.begin() + data);
          b.erase(b.begin() + fmt, b.begin() + data);
          b.insert(b.end(), fmtChunk.begin(), fmtChunk.end());
        }
        break;
      case 10: {  // a second fmt after the first, or a chunk tag replaced
        if (fmt >= 0 && Pick(2) == 0) {
          // 48 bytes are exactly an extensible fmt chunk with its header. A plain one takes only
          // 24, so the copy also holds the next 24 bytes and lands inside what follows.
          const std::size_t end = std::min(b.size(), static_cast<std::size_t>(fmt) + 48);
          // A separate copy, because a vector may not insert a range of its own elements.
          Bytes copy(b.begin() + fmt, b.begin() + static_cast<long>(end));
          b.insert(b.begin() + static_cast<long>(end), copy.begin(), copy.end());
        } else if (data >= 0) {
          b[static_cast<std::size_t>(data) + Pick(4)] = static_cast<std::uint8_t>(rng_());
        }
        break;
      }
      default: {  // bytes appended
        for (int i = 0, n = static_cast<int>(Pick(64)); i < n; ++i) b.push_back(static_cast<std::uint8_t>(rng_()));
        break;
      }
    }
  }

  std::mt19937_64 rng_;
};

}  // namespace thump::wave_seeds
