// The splash waits for the player and is dismissed only by a click on its surface or a character key.
#include "tests/windows/window_fixture.h"

#include <QCloseEvent>
#include <QLabel>

namespace thump::testing {
namespace {

class SplashTest : public GameWindowTest {
 protected:
  void SetUp() override {
    GameWindowTest::SetUp();
    game->hide();
    splash->ShowModeless();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash.get()));
  }
  bool Dismissed() const { return !splash->isVisible() && game->isVisible(); }
};

// A left press on the bare surface hides the splash and brings up the game window.
TEST_F(SplashTest, ClickOnBareSurfaceDismisses) {
  QTest::mousePress(splash->client(), Qt::LeftButton, {}, QPoint(470, 20));
  EXPECT_TRUE(Dismissed());
}

// Presses on the picture and the labels do not dismiss it.
TEST_F(SplashTest, PressOnPictureOrLabelsDoesNotDismiss) {
  for (QWidget* w : splash->client()->findChildren<QWidget*>()) {
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(splash->isVisible()) << w->objectName().toStdString();
  }
  EXPECT_FALSE(game->isVisible());
}

// Any key that produces a character dismisses it, Esc and Enter included; a bare modifier does not.
TEST_F(SplashTest, CharacterKeysDismiss) {
  QTest::keyClick(splash.get(), Qt::Key_Shift);
  EXPECT_TRUE(splash->isVisible());
  for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_A, Qt::Key_Space, Qt::Key_Tab}) {
    SCOPED_TRACE(key);
    splash->ShowModeless();
    game->hide();
    QTest::keyClick(splash.get(), key);
    EXPECT_TRUE(Dismissed());
  }
}

// A close request from the window manager dismisses it the same way; it is hidden, never closed.
TEST_F(SplashTest, CloseRequestDismisses) {
  QCloseEvent close;
  QApplication::sendEvent(splash.get(), &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_TRUE(Dismissed());
}

// The splash never closes by itself.
TEST_F(SplashTest, StaysUntilDismissed) {
  QTest::qWait(300);
  EXPECT_TRUE(splash->isVisible());
  EXPECT_FALSE(game->isVisible());
}

}  // namespace
}  // namespace thump::testing
