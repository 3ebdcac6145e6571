// Seeded byte mutations for the fuzz runs: the same seed and input give the same output on every
// machine and compiler (no std:: distributions, whose results differ between libraries).
//
//   std::vector<std::uint8_t> out = thump::fuzz::Mutate(seedFile, thump::fuzz::CaseSeed(runSeed, i));
//
// Each case stacks one to four edits, drawn mostly near the start of the file, where headers and the
// fields that size everything else live: bit flips, bytes and little- or big-endian 16/32-bit fields
// set to boundary values, runs overwritten, inserted, removed or copied from elsewhere in the file,
// and a cut or an extension at the end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace thump::fuzz {

/// splitmix64: small, fast and fully defined by its 64-bit state.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  /// 0 <= result < bound; 0 when bound is 0. The slight bias of a plain modulo does not matter here.
  std::uint64_t Below(std::uint64_t bound) { return bound == 0 ? 0 : Next() % bound; }
  bool OneIn(std::uint64_t n) { return Below(n) == 0; }

 private:
  std::uint64_t state_;
};

/// The seed of case `index` of a run seeded with `runSeed`.
inline std::uint64_t CaseSeed(std::uint64_t runSeed, std::uint64_t index) {
  Rng rng(runSeed ^ (index * 0xD1B54A32D192ED03ULL));
  return rng.Next();
}

namespace detail {

// Values that sit on the edges of what size and count fields are checked against.
inline std::uint32_t BoundaryValue(Rng& rng, std::size_t fileSize) {
  static constexpr std::uint32_t kValues[] = {
      0,          1,          2,          3,          4,          7,          8,          12,
      15,         16,         24,         31,         32,         40,         52,         56,
      64,         108,        124,        127,        128,        255,        256,        257,
      1000,       4096,       32767,      32768,      65535,      65536,      0x7FFFFFFF, 0x80000000,
      0xFFFFFFFE, 0xFFFFFFFF, 0x00FFFFFF, 0x01000000, 20000,      100000,     1u << 20,   1u << 24};
  switch (rng.Below(4)) {
    case 0: return static_cast<std::uint32_t>(fileSize + rng.Below(9)) - 4;  // near the file's size
    case 1: return static_cast<std::uint32_t>(rng.Next());
    default: return kValues[rng.Below(std::size(kValues))];
  }
}

// Mostly the first 128 bytes, sometimes anywhere.
inline std::size_t Position(Rng& rng, std::size_t size) {
  if (size == 0) return 0;
  if (rng.Below(3) != 0) return static_cast<std::size_t>(rng.Below(std::min<std::size_t>(size, 128)));
  return static_cast<std::size_t>(rng.Below(size));
}

inline void Store(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t value, int width, bool bigEndian) {
  for (int k = 0; k < width && at + static_cast<std::size_t>(k) < b.size(); ++k) {
    const int shift = 8 * (bigEndian ? width - 1 - k : k);
    b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value >> shift);
  }
}

inline void EditOnce(Rng& rng, std::vector<std::uint8_t>& b, std::size_t maxSize) {
  const std::size_t n = b.size();
  switch (rng.Below(10)) {
    case 0:  // flip a bit
      if (n) b[Position(rng, n)] ^= static_cast<std::uint8_t>(1u << rng.Below(8));
      break;
    case 1:  // a byte set to a boundary or random value
      if (n) b[Position(rng, n)] = static_cast<std::uint8_t>(rng.OneIn(2) ? BoundaryValue(rng, n) : rng.Next());
      break;
    case 2:
    case 3: {  // a 16- or 32-bit field, little-endian most of the time
      if (n == 0) break;
      const std::size_t at = Position(rng, n);
      const int width = rng.OneIn(2) ? 2 : 4;
      std::uint32_t value = BoundaryValue(rng, n);
      if (rng.OneIn(4)) value = 0u - value;  // the negative of a 32-bit field
      Store(b, at, value, width, rng.OneIn(4));
      break;
    }
    case 4: {  // a field nudged by a little
      if (n < 2) break;
      const std::size_t at = Position(rng, n - 1);
      const std::uint32_t old = b[at] | static_cast<std::uint32_t>(b[at + 1]) << 8;
      const auto delta = static_cast<std::int32_t>(rng.Below(33)) - 16;
      Store(b, at, old + static_cast<std::uint32_t>(delta), 2, false);
      break;
    }
    case 5: {  // a run overwritten with one value or random bytes
      if (n == 0) break;
      const std::size_t at = Position(rng, n);
      const std::size_t len = std::min<std::size_t>(n - at, 1 + rng.Below(64));
      const bool same = rng.OneIn(2);
      const auto fill = static_cast<std::uint8_t>(rng.Next());
      for (std::size_t k = 0; k < len; ++k) b[at + k] = same ? fill : static_cast<std::uint8_t>(rng.Next());
      break;
    }
    case 6: {  // a run removed
      if (n < 2) break;
      const std::size_t at = static_cast<std::size_t>(rng.Below(n));
      const std::size_t len = std::min<std::size_t>(n - at, 1 + rng.Below(rng.OneIn(4) ? n : 32));
      b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + len));
      break;
    }
    case 7: {  // a run inserted: copied from elsewhere in the file or random
      const std::size_t len = 1 + rng.Below(64);
      if (n + len > maxSize) break;
      std::vector<std::uint8_t> run(len);
      const bool copy = n > len && rng.OneIn(2);
      const std::size_t from = copy ? static_cast<std::size_t>(rng.Below(n - len)) : 0;
      for (std::size_t k = 0; k < len; ++k) run[k] = copy ? b[from + k] : static_cast<std::uint8_t>(rng.Next());
      const std::size_t at = Position(rng, n + 1);
      b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
      break;
    }
    case 8: {  // cut short
      if (n) b.resize(static_cast<std::size_t>(rng.Below(n)));
      break;
    }
    default: {  // extended with zeros, one value or random bytes
      const std::size_t len = std::min<std::size_t>(maxSize - std::min(maxSize, n), 1 + rng.Below(rng.OneIn(8) ? 65536 : 256));
      const auto kind = rng.Below(3);
      const auto fill = static_cast<std::uint8_t>(rng.Next());
      for (std::size_t k = 0; k < len; ++k) {
        b.push_back(kind == 0 ? 0 : kind == 1 ? fill : static_cast<std::uint8_t>(rng.Next()));
      }
      break;
    }
  }
}

}  // namespace detail

/// `input` with one to four edits drawn from `seed`. The result never grows past `maxSize` bytes
/// by insertion or extension (a larger input is never cut for that alone).
inline std::vector<std::uint8_t> Mutate(std::span<const std::uint8_t> input, std::uint64_t seed,
                                        std::size_t maxSize = 1 << 20) {
  Rng rng(seed);
  std::vector<std::uint8_t> bytes(input.begin(), input.end());
  const auto edits = 1 + rng.Below(4);
  for (std::uint64_t k = 0; k < edits; ++k) detail::EditOnce(rng, bytes, maxSize);
  return bytes;
}

}  // namespace thump::fuzz
