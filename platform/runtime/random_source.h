#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "rules/services.h"

namespace thump {

/// xoshiro256** whose reseeds mix into the state instead of replacing it, so a
/// reseed with the current hole on every tick keeps the draws unpredictable.
class XoshiroRandom final : public RandomSource {
 public:
  /// The source of the clock bits that Reseed() mixes in.
  using Clock = std::function<std::uint64_t()>;

  /// Starts from the clock.
  XoshiroRandom();
  /// Starts from a fixed state; for repeatable runs.
  explicit XoshiroRandom(std::uint64_t seed);
  /// Starts from a fixed state and reads `clock` on every Reseed(); for repeatable runs
  /// of code that reseeds from the clock.
  XoshiroRandom(std::uint64_t seed, Clock clock);

  void Reseed() override;
  void Reseed(std::int16_t n) override;
  float RandomDraw() override;

 private:
  void Mix(std::uint64_t value);
  std::uint64_t Next();

  std::array<std::uint64_t, 4> s_{};
  std::uint64_t reseeds_ = 0;
  Clock clock_;
};

}  // namespace thump
