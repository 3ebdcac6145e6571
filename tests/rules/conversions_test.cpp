#include <gtest/gtest.h>

#include "rules/game_state.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace thump {
namespace {

struct ConversionCase {
  float v;
  int floor8;
  int round8;
  int floor4Plus1;
};

const float kBelowOne = std::nextafter(1.0f, 0.0f);

// The three conversions of a draw, at 0, at every tie of v x 8 and next to it, and at the largest float below 1.
const ConversionCase kConversionCases[] = {
    {0.0f, 0, 0, 1},
    {std::nextafter(0.0625f, 0.0f), 0, 0, 1},
    {0.0625f, 0, 0, 1},  // 0.5 ties down to 0
    {std::nextafter(0.0625f, 1.0f), 0, 1, 1},
    {0.125f, 1, 1, 1},
    {std::nextafter(0.1875f, 0.0f), 1, 1, 1},
    {0.1875f, 1, 2, 1},  // 1.5 ties up to 2
    {std::nextafter(0.25f, 0.0f), 1, 2, 1},
    {0.25f, 2, 2, 2},
    {0.3125f, 2, 2, 2},  // 2.5 -> 2
    {0.4375f, 3, 4, 2},  // 3.5 -> 4
    {std::nextafter(0.5f, 0.0f), 3, 4, 2},
    {0.5f, 4, 4, 3},
    {0.5625f, 4, 4, 3},  // 4.5 -> 4
    {0.6875f, 5, 6, 3},  // 5.5 -> 6
    {0.75f, 6, 6, 4},
    {0.8125f, 6, 6, 4},  // 6.5 -> 6
    {std::nextafter(0.9375f, 0.0f), 7, 7, 4},
    {0.9375f, 7, 8, 4},  // 7.5 -> 8
    {kBelowOne, 7, 8, 4},
};

TEST(Conversions, MatchTheTableAtTheEdgesAndTies) {
  for (const ConversionCase& c : kConversionCases) {
    SCOPED_TRACE(testing::Message() << "v = " << std::hexfloat << c.v);
    EXPECT_EQ(DrawFloor8(c.v), c.floor8);
    EXPECT_EQ(DrawRound8(c.v), c.round8);
    EXPECT_EQ(DrawFloor4Plus1(c.v), c.floor4Plus1);
  }
}

// The ties go to even whatever rounding mode some other code left behind.
TEST(Conversions, TiesToEvenUnderEveryRoundingMode) {
  const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  const int saved = std::fegetround();
  for (int mode : modes) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const ConversionCase& c : kConversionCases) {
      volatile float v = c.v;  // keeps the compiler from folding the call at the default mode
      const int round8 = DrawRound8(v);
      const int floor8 = DrawFloor8(v);
      const int floor4 = DrawFloor4Plus1(v);
      std::fesetround(saved);
      EXPECT_EQ(round8, c.round8) << "mode " << mode << " v " << c.v;
      EXPECT_EQ(floor8, c.floor8) << "mode " << mode << " v " << c.v;
      EXPECT_EQ(floor4, c.floor4Plus1) << "mode " << mode << " v " << c.v;
      std::fesetround(mode);
    }
  }
  std::fesetround(saved);
}

// A faulty draw outside [0, 1) cannot push a hole or a sound index out of its table.
TEST(Conversions, HoldAFaultyDrawInsideTheRange) {
  const float faulty[] = {1.0f, 1.5f, std::numeric_limits<float>::infinity(), -0.0f, -0.25f,
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  for (float v : faulty) {
    SCOPED_TRACE(testing::Message() << "v = " << v);
    EXPECT_GE(DrawFloor8(v), 0);
    EXPECT_LE(DrawFloor8(v), 7);
    EXPECT_GE(DrawRound8(v), 0);
    EXPECT_LE(DrawRound8(v), 8);
    EXPECT_GE(DrawFloor4Plus1(v), 1);
    EXPECT_LE(DrawFloor4Plus1(v), 4);
  }
  EXPECT_EQ(DrawFloor4Plus1(1.0f), 4);
  EXPECT_EQ(DrawFloor8(1.0f), 7);
  EXPECT_EQ(DrawRound8(-0.25f), 0);
}

}  // namespace
}  // namespace thump
