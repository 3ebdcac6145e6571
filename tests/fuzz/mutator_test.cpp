// The fuzz runs' mutator: a case is fixed by its seed, and a run covers many different files.
#include "tests/fuzz/mutator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace thump::fuzz {
namespace {

std::vector<std::uint8_t> Sample() {
  std::vector<std::uint8_t> bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}

// The same seed gives the same bytes, so a failing case is found again from its number alone.
TEST(Mutator, IsDeterministicFromItsSeed) {
  const std::vector<std::uint8_t> input = Sample();
  for (std::uint64_t i = 0; i < 200; ++i) {
    EXPECT_EQ(Mutate(input, CaseSeed(42, i)), Mutate(input, CaseSeed(42, i))) << i;
  }
  EXPECT_NE(CaseSeed(1, 0), CaseSeed(1, 1));
  EXPECT_NE(CaseSeed(1, 0), CaseSeed(2, 0));
  // Pinned: the same on every compiler, and a change to the mutator, which renumbers every run's
  // cases, is a deliberate one.
  EXPECT_EQ(CaseSeed(1, 0), 10451216379200822465ULL);
  const std::vector<std::uint8_t> out = Mutate(input, CaseSeed(1, 0));
  std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  for (const std::uint8_t c : out) hash = (hash ^ c) * 1099511628211ULL;
  EXPECT_EQ(out.size(), 282u);
  EXPECT_EQ(hash, 15741452281565068116ULL);
}

// A run's cases differ from one another and from the input, and stay under the size bound.
TEST(Mutator, CasesDifferAndStayUnderTheBound) {
  const std::vector<std::uint8_t> input = Sample();
  std::set<std::vector<std::uint8_t>> seen;
  int unchanged = 0;
  for (std::uint64_t i = 0; i < 1000; ++i) {
    const std::vector<std::uint8_t> out = Mutate(input, CaseSeed(7, i), 4096);
    EXPECT_LE(out.size(), 4096u);
    unchanged += out == input;
    seen.insert(out);
  }
  EXPECT_LT(unchanged, 20);
  EXPECT_GT(seen.size(), 950u);
}

// An empty or one-byte input is mutated without reading outside it.
TEST(Mutator, HandlesTinyInputs) {
  for (std::uint64_t i = 0; i < 500; ++i) {
    EXPECT_LE(Mutate({}, CaseSeed(3, i), 64).size(), 64u);
    const std::vector<std::uint8_t> one{0x42};
    EXPECT_LE(Mutate(one, CaseSeed(3, i), 64).size(), 64u);
  }
}

}  // namespace
}  // namespace thump::fuzz
