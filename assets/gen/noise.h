#pragma once

#include <cmath>
#include <cstdint>

// Deterministic randomness for the generator: the same seed gives the same
// pictures and sounds on every machine, unlike the standard distributions.
namespace thump::assetgen {

inline std::uint64_t SplitMix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  // Uniform in [0, 1).
  double Uniform() {
    state_ = SplitMix(state_);
    return static_cast<double>(state_ >> 11) * 0x1.0p-53;
  }
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  // Uniform in [-1, 1).
  double Signed() { return 2.0 * Uniform() - 1.0; }

 private:
  std::uint64_t state_;
};

// A value in [0, 1) fixed by the integer lattice point and the seed.
inline double Hash2(std::int64_t x, std::int64_t y, std::uint64_t seed) {
  const std::uint64_t h = SplitMix(seed ^ SplitMix(static_cast<std::uint64_t>(x) * 0x632be59bd9b4e019ull ^
                                                   static_cast<std::uint64_t>(y)));
  return static_cast<double>(h >> 11) * 0x1.0p-53;
}

inline double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Smooth value noise in [0, 1).
inline double ValueNoise(double x, double y, std::uint64_t seed) {
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const auto ix = static_cast<std::int64_t>(fx);
  const auto iy = static_cast<std::int64_t>(fy);
  const double tx = Smooth(x - fx);
  const double ty = Smooth(y - fy);
  const double a = Hash2(ix, iy, seed);
  const double b = Hash2(ix + 1, iy, seed);
  const double c = Hash2(ix, iy + 1, seed);
  const double d = Hash2(ix + 1, iy + 1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Fractal sum of `octaves` layers of value noise, in [0, 1).
inline double Fbm(double x, double y, std::uint64_t seed, int octaves) {
  double sum = 0;
  double amplitude = 0.5;
  double norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * ValueNoise(x, y, seed + static_cast<std::uint64_t>(i) * 977);
    norm += amplitude;
    x *= 2.03;
    y *= 2.03;
    amplitude *= 0.5;
  }
  return sum / norm;
}

}  // namespace thump::assetgen
