// Start-up shows the splash first, with the game window loaded behind it and hidden.
#include <gtest/gtest.h>

#include "assets/builtin_pictures.h"
#include "platform/qt_services.h"
#include "windows/controls.h"
#include "windows/frm_game.h"
#include "windows/frm_splash.h"
#include "windows/mdl_main.h"

#include <QLabel>
#include <QTest>

namespace thump {
namespace {

// Main shows the splash and loads the game window hidden with its timer stopped at 200 ms.
TEST(Startup, SplashFirstThenGameOnClick) {
  QtServices services(assets::AnimationFrames());
  mdlMain::Windows windows = mdlMain::Main(services);
  ASSERT_TRUE(windows.splash && windows.game);
  EXPECT_TRUE(windows.splash->isVisible());
  EXPECT_FALSE(windows.game->isVisible());
  EXPECT_FALSE(services.timer().IsEnabled());
  EXPECT_EQ(services.timer().Interval(), 200);
  EXPECT_EQ(windows.game->findChild<QLabel*>("Label5")->text(), QStringLiteral("1"));
  EXPECT_EQ(windows.game->findChild<QLabel*>("Label6")->text(), QStringLiteral("0"));

  QTest::mousePress(windows.splash->client(), Qt::LeftButton, {}, QPoint(470, 20));
  EXPECT_FALSE(windows.splash->isVisible());
  EXPECT_TRUE(windows.game->isVisible());
  EXPECT_FALSE(services.timer().IsEnabled());
}

// On the real services, Start brings ticks that draw the mole into the window and open its hole.
TEST(Startup, RealTimerDrivesTheWindow) {
  QtServices services(assets::AnimationFrames());
  mdlMain::Windows windows = mdlMain::Main(services);
  frmGame& game = *windows.game;
  QTest::mousePress(windows.splash->client(), Qt::LeftButton, {}, QPoint(470, 20));
  const int hole = game.rules().state().curHole;
  game.cmdStart_Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return game.rules().state().tickCount >= 1; }, 3000));
  game.cmdStop_Click();
  EXPECT_EQ(game.Picture1(hole)->image(), assets::AnimationFrames()[0]);
  for (int i = 0; i < kHoleCount; ++i) EXPECT_EQ(game.Picture1(i)->isEnabled(), i == game.rules().state().curHole);
  EXPECT_NE(game.Picture2()->image(), QImage());
}

}  // namespace
}  // namespace thump
