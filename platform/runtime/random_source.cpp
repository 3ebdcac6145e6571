#include "platform/runtime/random_source.h"

#include <chrono>
#include <utility>

namespace thump {
namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

std::uint64_t ClockBits() {
  const auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
  const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
  return static_cast<std::uint64_t>(steady) ^ Rotl(static_cast<std::uint64_t>(wall), 32);
}

}  // namespace

XoshiroRandom::XoshiroRandom() : XoshiroRandom(ClockBits()) {}

XoshiroRandom::XoshiroRandom(std::uint64_t seed) : XoshiroRandom(seed, ClockBits) {}

XoshiroRandom::XoshiroRandom(std::uint64_t seed, Clock clock) : clock_(std::move(clock)) {
  for (auto& word : s_) word = SplitMix(seed);
}

void XoshiroRandom::Mix(std::uint64_t value) {
  // Each word takes the new value through its own splitmix stream, then one step
  // scrambles them together; the old state stays part of the new one.
  std::uint64_t x = value ^ (++reseeds_ * 0xD1B54A32D192ED03ull);
  for (auto& word : s_) word ^= SplitMix(x);
  if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;  // xoshiro must never be all zero
  Next();
}

// The counter in Mix keeps two reseeds within one clock step apart.
void XoshiroRandom::Reseed() { Mix(clock_()); }

void XoshiroRandom::Reseed(std::int16_t n) { Mix(0x5EED000000000000ull ^ static_cast<std::uint16_t>(n)); }

std::uint64_t XoshiroRandom::Next() {
  const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

// 24 bits fill a float's mantissa exactly, so the draw is below 1.
float XoshiroRandom::RandomDraw() { return static_cast<float>(Next() >> 40) * 0x1.0p-24f; }

}  // namespace thump
