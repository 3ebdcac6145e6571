#include <gtest/gtest.h>

#include "platform/runtime/random_source.h"
#include "rules/game_state.h"
#include "tests/fakes/fakes.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace thump {
namespace {

// Chi-square bounds at p = 0.001; the seeds are fixed, so a pass is repeatable.
constexpr double kChi2Df3 = 16.27;
constexpr double kChi2Df8 = 26.12;
constexpr double kChi2Df72 = 114.84;

/// The real rules on the real generator; the other services are fakes. The clock counts up from `clockStart`.
struct RealRandomGame {
  RealRandomGame(std::uint64_t seed, std::uint64_t clockStart)
      : rng(seed, [t = clockStart]() mutable { return t++; }) {
    s.messages.defaultAnswer = kAnswerYes;  // every failed checkpoint starts over, so the walk goes on
  }

  /// Loads, then ticks until the mole has moved `moves` times; returns the holes it moved to, in order.
  std::vector<int> Walk(int moves) {
    game.Form_Load();
    firstHole = game.state().curHole;
    std::vector<int> holes;
    holes.reserve(static_cast<std::size_t>(moves));
    while (static_cast<int>(holes.size()) < moves) {
      game.tmrAni_Timer();
      if (game.state().frameNo == 1) holes.push_back(game.state().curHole);
      for (const std::string& path : s.sound.played) ++callSounds[path];
      s.sound.played.clear();
      s.pictures.loaded.clear();
      s.messages.shown.clear();
      view.log.clear();
    }
    return holes;
  }

  fakes::FakeServices s;
  XoshiroRandom rng;
  Platform platform{s.dir, s.sound, s.pictures, s.messages, rng, s.timer, s.frames, s.ending};
  fakes::FakeView view;
  GameRules game{platform, view};
  int firstHole = -1;
  std::map<std::string, int> callSounds;
};

double ChiSquare(const std::vector<double>& observed, const std::vector<double>& expected) {
  double chi2 = 0;
  for (std::size_t i = 0; i < observed.size(); ++i) {
    const double d = observed[i] - expected[i];
    chi2 += d * d / expected[i];
  }
  return chi2;
}

// Reseeded with the hole on every tick, the new holes still come up 1/16, 1/8 x 7, 1/16, and the call sounds 1/4 each.
TEST(RandomWalk, NewHolesFollowTheRoundingDistribution) {
  RealRandomGame g(0x7475'6D70'616C'6F6Full, 1'000'000);
  const int moves = 80'000;
  const std::vector<int> holes = g.Walk(moves);
  std::vector<double> observed(9, 0.0);
  for (int h : holes) {
    ASSERT_GE(h, 0);
    ASSERT_LE(h, 8);
    observed[static_cast<std::size_t>(h)] += 1;
  }
  std::vector<double> expected(9, moves / 8.0);
  expected[0] = expected[8] = moves / 16.0;
  EXPECT_LT(ChiSquare(observed, expected), kChi2Df8);

  std::vector<double> sounds;
  for (const auto& [path, count] : g.callSounds) sounds.push_back(count);
  ASSERT_EQ(g.callSounds.size(), 4u);
  double total = 0;
  for (double c : sounds) total += c;
  EXPECT_LT(ChiSquare(sounds, std::vector<double>(4, total / 4)), kChi2Df3);
}

// Every hole can follow every hole, and the next hole does not depend on the current one: no fixed loop.
TEST(RandomWalk, EveryHoleFollowsEveryHole) {
  RealRandomGame g(20261230, 5'000'000);
  const std::vector<int> holes = g.Walk(80'000);
  std::array<std::array<double, 9>, 9> counts{};
  std::array<double, 9> from{};
  std::array<double, 9> to{};
  for (std::size_t i = 1; i < holes.size(); ++i) {
    const auto a = static_cast<std::size_t>(holes[i - 1]);
    const auto b = static_cast<std::size_t>(holes[i]);
    counts[a][b] += 1;
    from[a] += 1;
    to[b] += 1;
  }
  const double n = static_cast<double>(holes.size() - 1);
  std::vector<double> observed, expected;
  for (std::size_t a = 0; a < 9; ++a) {
    for (std::size_t b = 0; b < 9; ++b) {
      EXPECT_GT(counts[a][b], 0) << "hole " << b << " never followed hole " << a;
      observed.push_back(counts[a][b]);
      expected.push_back(from[a] * to[b] / n);
    }
  }
  EXPECT_LT(ChiSquare(observed, expected), kChi2Df72) << "the next hole depends on the current one";
}

// The load's clock reseed decides the game: two loads at different clock readings walk different holes.
TEST(RandomWalk, DifferentClockSeedsWalkDifferentHoles) {
  RealRandomGame a(42, 1'000), b(42, 1'001), again(42, 1'000);
  const std::vector<int> walkA = a.Walk(64);
  const std::vector<int> walkB = b.Walk(64);
  EXPECT_NE(walkA, walkB);
  EXPECT_EQ(again.Walk(64), walkA) << "the same generator and clock repeat the game";
  int same = 0;
  for (std::size_t i = 0; i < walkA.size(); ++i) same += walkA[i] == walkB[i];
  EXPECT_LT(same, 24) << "the walks should agree about as often as chance, 1 in 8";
}

std::vector<float> Stream(XoshiroRandom rng, int n = 16) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i) v.push_back(rng.RandomDraw());
  return v;
}

// Two clock reseeds in a row, even within one clock reading, give different streams.
TEST(XoshiroRandomReseed, TwoClockReseedsInARowDiffer) {
  XoshiroRandom frozen(7, [] { return std::uint64_t{123456789}; });
  frozen.Reseed();
  const XoshiroRandom once = frozen;
  frozen.Reseed();
  EXPECT_NE(Stream(once), Stream(frozen));
}

// Reseed(n) mixes n into the state: the same n from two states gives two streams, and so does the same n twice.
TEST(XoshiroRandomReseed, ReseedWithANumberNeverReplacesTheState) {
  XoshiroRandom a(1), b(2);
  a.Reseed(std::int16_t{3});
  b.Reseed(std::int16_t{3});
  EXPECT_NE(Stream(a), Stream(b));

  XoshiroRandom c(1);
  c.Reseed(std::int16_t{3});
  const XoshiroRandom first = c;
  c.Reseed(std::int16_t{3});
  EXPECT_NE(Stream(first), Stream(c));

  XoshiroRandom d(1), e(1);
  d.Reseed(std::int16_t{3});
  e.Reseed(std::int16_t{4});
  EXPECT_NE(Stream(d), Stream(e));
}

// Every draw lies in [0, 1), also right after reseeds with extreme numbers.
TEST(XoshiroRandomReseed, DrawsStayBelowOne) {
  XoshiroRandom rng(99);
  for (std::int16_t n : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{32767}, std::int16_t{-32768}}) {
    rng.Reseed(n);
    for (int i = 0; i < 250'000; ++i) {
      const float v = rng.RandomDraw();
      ASSERT_GE(v, 0.0f);
      ASSERT_LT(v, 1.0f);
    }
  }
}

}  // namespace
}  // namespace thump
