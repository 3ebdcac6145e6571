#pragma once

#include <gtest/gtest.h>

#include "tests/fakes/fakes.h"
#include "windows/controls.h"
#include "windows/frm_game.h"
#include "windows/frm_splash.h"

#include <QTest>

#include <functional>
#include <memory>

namespace thump::testing {

/// Runs an event's handler as the platform's guard would, but counts the fake end
/// instead of letting it escape into Qt's event dispatch.
inline frmGame::Guard CountingGuard(int& ended) {
  return [&ended](const std::function<void()>& handler) {
    try {
      handler();
    } catch (const fakes::ProgramEnded&) {
      ++ended;
    }
  };
}

/// A game window on fake services, shown offscreen, its splash bound for About.
class GameWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = std::make_unique<frmGame>(s.platform);
    splash = std::make_unique<frmSplash>();
    game->SetGuard(CountingGuard(endedInEvents));
    splash->SetGuard(CountingGuard(endedInEvents));
    game->SetSplash(splash.get());
    splash->SetNextForm(game.get());
    s.timer.SetTickHandler([this] { game->tmrAni_Timer(); });
    game->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(game.get()));
  }

  template <typename T = QWidget>
  T* Control(const char* name) const {
    T* found = game->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  /// Puts the mole in `hole` with `frameNo` due and only that hole open, as a tick leaves it.
  void MoleAt(int hole, int frameNo) {
    game->rules().state().curHole = static_cast<std::int16_t>(hole);
    game->rules().state().frameNo = static_cast<std::int16_t>(frameNo);
    for (int i = 0; i < kHoleCount; ++i) game->SetHoleEnabled(i, i == hole);
  }

  fakes::FakeServices s;
  std::unique_ptr<frmGame> game;
  std::unique_ptr<frmSplash> splash;
  int endedInEvents = 0;
};

}  // namespace thump::testing
