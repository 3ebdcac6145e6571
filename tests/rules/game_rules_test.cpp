// Load sets up the state exactly as a new window's game.
#include <gtest/gtest.h>

#include "rules/game_state.h"
#include "tests/fakes/fakes.h"

namespace thump {
namespace {

TEST(FormLoad, StartsStoppedAtLevelOneWithHoleBelowEight) {
  fakes::FakeServices s;
  fakes::FakeView view;
  GameRules game(s.platform, view);
  s.random.draws = {0.999f};
  game.Form_Load();
  EXPECT_EQ(game.state().curHole, 7);
  EXPECT_EQ(game.state().frameNo, 1);
  EXPECT_FALSE(s.timer.IsEnabled());
  EXPECT_EQ(s.timer.Interval(), 200);
  EXPECT_EQ(view.level, "1");
  EXPECT_EQ(view.score, "0");
}

}  // namespace
}  // namespace thump
