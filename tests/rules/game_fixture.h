#pragma once

#include <gtest/gtest.h>

#include "rules/game_state.h"
#include "tests/fakes/fakes.h"

#include <string>

namespace thump::test {

/// A game on the fakes, its timer wired to the tick handler as the window wires it.
class GameTest : public ::testing::Test {
 public:
  GameTest() { s.timer.SetTickHandler([this] { game.tmrAni_Timer(); }); }

  /// Form_Load with `draw` as its one draw, then a clean record.
  void Load(float draw = 0.3f) {
    s.random.draws = {draw};
    game.Form_Load();
    ClearRecords();
  }

  /// Forgets what the fakes recorded so far; the state stays.
  void ClearRecords() {
    view.log.clear();
    s.pictures.loaded.clear();
    s.sound.played.clear();
    s.messages.shown.clear();
    s.random.reseeds.clear();
  }

  void Tick() { game.tmrAni_Timer(); }
  void Press(int button, int index = -1) {
    game.Picture1_MouseDown(index < 0 ? st().curHole : index, button, 0, 40.0f, 40.0f);
  }
  GameState& st() { return game.state(); }

  fakes::FakeServices s;
  fakes::FakeView view;
  GameRules game{s.platform, view};
};

}  // namespace thump::test
