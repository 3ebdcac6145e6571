// The game window's events reach the handlers they are bound to, and only those.
#include "tests/windows/window_fixture.h"

#include "windows/session.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace thump::testing {
namespace {

using fakes::ShownMessage;

const ShownMessage kQuitQuestion{"마치시겠습니까?", kStyleYesNoQuestion, "마침"};
const ShownMessage kCloseQuestion{"마치겠습니까?", kStyleYesNoQuestion, "마침"};
const std::string kButtonShot = "/game/gun1.WAV";
const std::string kMissShot = "/game/gun3.wav";

using BindingsTest = GameWindowTest;

// A left press on the open hole while the mole is up is a hit, acted on at press time.
TEST_F(BindingsTest, LeftPressOnOpenHoleWithMoleUpScores) {
  MoleAt(4, 2);
  QTest::mousePress(game->Picture1(4), Qt::LeftButton, {}, QPoint(40, 40));
  EXPECT_EQ(game->rules().state().score, 10);
  EXPECT_EQ(Control<QLabel>("Label6")->text(), QStringLiteral("10"));
  EXPECT_TRUE(s.timer.IsEnabled());
  EXPECT_EQ(s.pictures.loaded, (std::vector<std::string>{"/game/punch.bmp", "/game/tile.bmp"}));
  EXPECT_FALSE(game->Picture1(4)->isEnabled());
  QTest::mouseRelease(game->Picture1(4), Qt::LeftButton, {}, QPoint(40, 40));
  EXPECT_EQ(game->rules().state().score, 10);
}

// The hole passes the button code: only the left button (1) hits; right (2) and middle (4) use up the hole.
TEST_F(BindingsTest, HolePressPassesButtonCode) {
  struct Case {
    Qt::MouseButton button;
    int score;
  };
  for (const Case c : {Case{Qt::LeftButton, 10}, Case{Qt::RightButton, 0}, Case{Qt::MiddleButton, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.button));
    game->rules().state().score = 0;
    MoleAt(2, 3);
    QTest::mousePress(game->Picture1(2), c.button, {}, QPoint(10, 10));
    EXPECT_EQ(game->rules().state().score, c.score);
    EXPECT_FALSE(game->Picture1(2)->isEnabled());
    EXPECT_TRUE(s.sound.played.empty() || s.sound.played.back() != kMissShot);
    s.sound.played.clear();
  }
}

// Before the first tick every hole takes presses; a press is never a hit and closes the mole's hole, not the pressed one.
TEST_F(BindingsTest, BeforeFirstTickAnyHoleTakesThePress) {
  const int mole = game->rules().state().curHole;
  const int pressed = (mole + 1) % kHoleCount;
  QTest::mousePress(game->Picture1(pressed), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(s.sound.played.empty());
  EXPECT_EQ(game->rules().state().score, 0);
  EXPECT_FALSE(game->Picture1(mole)->isEnabled());
  EXPECT_TRUE(game->Picture1(pressed)->isEnabled());
}

// A press on a disabled hole is a press on the window: the miss shot, and no hit.
TEST_F(BindingsTest, PressOnDisabledHoleIsAClickOnTheWindow) {
  MoleAt(4, 2);
  QTest::mousePress(game->Picture1(7), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(s.sound.played, std::vector<std::string>{kMissShot});
  EXPECT_EQ(game->rules().state().score, 0);
  EXPECT_TRUE(game->Picture1(4)->isEnabled());

  // The second press of a quick double press on a used-up hole is a miss too.
  QTest::mousePress(game->Picture1(4), Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseRelease(game->Picture1(4), Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseDClick(game->Picture1(4), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(game->rules().state().score, 10);
  EXPECT_EQ(s.sound.played.back(), kMissShot);
}

// A left press on the bare surface plays the miss shot; other buttons do nothing.
TEST_F(BindingsTest, PressOnBareSurfacePlaysMissShot) {
  QTest::mousePress(game->surface(), Qt::RightButton, {}, QPoint(20, 450));
  EXPECT_TRUE(s.sound.played.empty());
  QTest::mousePress(game->surface(), Qt::LeftButton, {}, QPoint(20, 450));
  EXPECT_EQ(s.sound.played, std::vector<std::string>{kMissShot});
}

// Presses on the panel, its picture and labels, the divider and the title do nothing at all.
TEST_F(BindingsTest, PressesOnPanelAndTitleDoNothing) {
  MoleAt(4, 2);
  for (const char* name : {"picMenu", "Picture2", "lblteam", "Label3", "Label1", "Label5", "Label2", "Label6",
                           "Picture3", "Label4"}) {
    QTest::mousePress(Control(name), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(s.sound.played.empty()) << name;
  }
  EXPECT_EQ(game->rules().state().score, 0);
  EXPECT_TRUE(s.messages.shown.empty());
}

// Start plays the shot and starts the timer; on a running timer it keeps the tick schedule.
TEST_F(BindingsTest, StartButtonStartsAndKeepsSchedule) {
  QTest::mouseClick(Control("cmdStart"), Qt::LeftButton);
  EXPECT_EQ(s.sound.played, std::vector<std::string>{kButtonShot});
  EXPECT_TRUE(s.timer.IsEnabled());
  s.timer.Advance(120);
  const long due = s.timer.due();
  QTest::mouseClick(Control("cmdStart"), Qt::LeftButton);
  EXPECT_EQ(s.timer.due(), due);
  EXPECT_EQ(s.sound.played.size(), 2u);
}

// Stop and the Exit button stop the timer and play the shot; Exit's No leaves the game paused.
TEST_F(BindingsTest, StopAndExitButtonsPause) {
  s.timer.Start();
  QTest::mouseClick(Control("cmdStop"), Qt::LeftButton);
  EXPECT_FALSE(s.timer.IsEnabled());
  EXPECT_EQ(s.sound.played, std::vector<std::string>{kButtonShot});

  s.timer.Start();
  s.messages.answers = {kAnswerNo};
  QTest::mouseClick(Control("cmdexit"), Qt::LeftButton);
  EXPECT_FALSE(s.timer.IsEnabled());
  EXPECT_EQ(s.messages.shown, std::vector<ShownMessage>{kQuitQuestion});
  EXPECT_EQ(endedInEvents, 0);

  s.messages.answers = {kAnswerYes};
  QTest::mouseClick(Control("cmdexit"), Qt::LeftButton);
  EXPECT_EQ(endedInEvents, 1);
}

// Esc runs the quit question whichever control has focus; No leaves the timer running.
TEST_F(BindingsTest, EscapeWithButtonFocusedAsksAndNoKeepsTimer) {
  for (const char* name : {"cmdStart", "cmdStop", "cmdexit"}) {
    SCOPED_TRACE(name);
    s.messages.shown.clear();
    s.timer.Start();
    const long due = s.timer.due();
    QWidget* button = Control(name);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_EQ(s.messages.shown, std::vector<ShownMessage>{kQuitQuestion});
    EXPECT_TRUE(s.timer.IsEnabled());
    EXPECT_EQ(s.timer.due(), due);
    EXPECT_TRUE(s.sound.played.empty()) << "Esc must not press the button";
  }
  s.messages.answers = {kAnswerYes};
  QTest::keyClick(Control("cmdexit"), Qt::Key_Escape);
  EXPECT_EQ(endedInEvents, 1);
}

// A held Esc asks once: its auto-repeats are not new presses.
TEST_F(BindingsTest, HeldEscapeAsksOnce) {
  QWidget* start = Control("cmdStart");
  start->setFocus();
  QTest::keyPress(start, Qt::Key_Escape);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"), true);
  QApplication::sendEvent(start, &repeat);
  EXPECT_EQ(s.messages.shown.size(), 1u);
}

// Other keys do what they normally do: Space or Enter on a focused button presses it, and asks nothing.
TEST_F(BindingsTest, SpaceOrEnterOnFocusedButtonStillPressesIt) {
  for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
    SCOPED_TRACE(key);
    s.timer.Stop();
    s.sound.played.clear();
    QWidget* start = Control("cmdStart");
    start->setFocus();
    QTest::keyClick(start, key);
    EXPECT_TRUE(s.timer.IsEnabled());
    EXPECT_EQ(s.sound.played, std::vector<std::string>{kButtonShot});
    EXPECT_TRUE(s.messages.shown.empty());
  }
}

// Ctrl+X is File > Exit: the quit question, with no sound and the timer untouched.
TEST_F(BindingsTest, CtrlXIsFileExit) {
  game->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(game.get()));
  s.timer.Start();
  QTest::keyClick(game.get(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(s.messages.shown, std::vector<ShownMessage>{kQuitQuestion});
  EXPECT_TRUE(s.timer.IsEnabled());
  EXPECT_TRUE(s.sound.played.empty());
  s.messages.answers = {kAnswerYes};
  Control<QAction>("mnuexit")->trigger();
  EXPECT_EQ(endedInEvents, 1);
}

// The close box asks "마치겠습니까?"; No keeps the window open and the timer as it was.
TEST_F(BindingsTest, CloseBoxAsksAndNoKeepsEverything) {
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running);
    s.messages.shown.clear();
    if (running) s.timer.Start(); else s.timer.Stop();
    const long due = s.timer.due();
    s.messages.answers = {kAnswerNo};
    EXPECT_FALSE(game->close());
    EXPECT_TRUE(game->isVisible());
    EXPECT_EQ(s.messages.shown, std::vector<ShownMessage>{kCloseQuestion});
    EXPECT_EQ(s.timer.IsEnabled(), running);
    EXPECT_EQ(s.timer.due(), due);
  }
  EXPECT_EQ(endedInEvents, 0);
  s.messages.answers = {kAnswerYes};
  game->close();
  EXPECT_EQ(endedInEvents, 1);
}

// A close the session asks for (a reason other than 0 or 1) closes with no question.
TEST_F(BindingsTest, SessionCloseAsksNothing) {
  bool cancel = false;
  game->Form_QueryUnload(cancel, 2);
  EXPECT_FALSE(cancel);
  EXPECT_TRUE(s.messages.shown.empty());
  for (const int reason : {0, 1}) {
    s.messages.answers = {kAnswerNo};
    cancel = false;
    game->Form_QueryUnload(cancel, reason);
    EXPECT_TRUE(cancel) << reason;
  }
  EXPECT_EQ(s.messages.shown.size(), 2u);
}

// A quit from the session manager at logout closes the game window without a question and ends the program.
TEST_F(BindingsTest, SessionQuitClosesWithoutQuestion) {
  QEvent quit(QEvent::Quit);
  QApplication::sendEvent(qApp, &quit);
  const bool ending = SessionEnding();
  ResetSessionEnding();
  EXPECT_TRUE(ending);
  EXPECT_TRUE(s.messages.shown.empty());
  EXPECT_EQ(endedInEvents, 1);
}

// New Game and the level items run the rules: the timer stops and the level's interval is set.
TEST_F(BindingsTest, MenuItemsRunTheRules) {
  struct Case {
    const char* item;
    int interval;
    int tick;
    const char* level;
  };
  for (const Case c : {Case{"mnulevel3", 110, 400, "3"}, Case{"mnulevel4", 80, 600, "4"},
                       Case{"mnulevel2", 150, 200, "2"}, Case{"mnulevel1", 200, 0, "1"},
                       Case{"mnunewgame", 200, 0, "1"}}) {
    SCOPED_TRACE(c.item);
    s.timer.Start();
    game->rules().state().score = 50;
    Control<QAction>(c.item)->trigger();
    EXPECT_FALSE(s.timer.IsEnabled());
    EXPECT_EQ(s.timer.Interval(), c.interval);
    EXPECT_EQ(game->rules().state().tickCount, c.tick);
    EXPECT_EQ(Control<QLabel>("Label5")->text(), QString::fromUtf8(c.level));
    EXPECT_EQ(Control<QLabel>("Label6")->text(), QStringLiteral("0"));
  }
}

// Ticks drive the mole through the window: frame 1 drawn in the load's hole, only that hole open.
TEST_F(BindingsTest, TickDrawsIntoTheWindow) {
  const int hole = game->rules().state().curHole;
  s.timer.Start();
  ASSERT_TRUE(s.timer.FireNext());
  EXPECT_EQ(game->Picture1(hole)->picture(), s.frames.frames[0]);
  for (int i = 0; i < kHoleCount; ++i) EXPECT_EQ(game->Picture1(i)->isEnabled(), i == hole) << i;
  EXPECT_EQ(fakes::NameOf(game->Picture2()->picture()), "main.bmp");
}

// Help > About stops the game and shows the splash; dismissing it brings the paused game back.
TEST_F(BindingsTest, AboutPausesAndShowsSplash) {
  s.timer.Start();
  Control<QAction>("mnuabout")->trigger();
  EXPECT_FALSE(s.timer.IsEnabled());
  EXPECT_TRUE(splash->isVisible());
  QTest::mousePress(splash->client(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_FALSE(splash->isVisible());
  EXPECT_TRUE(game->isVisible());
  EXPECT_FALSE(s.timer.IsEnabled());
}

// Each hole and button has a Korean accessible name (the displays' are in the accessibility tests).
TEST_F(BindingsTest, ControlsHaveKoreanAccessibleNames) {
  for (int i = 0; i < kHoleCount; ++i) {
    EXPECT_EQ(game->Picture1(i)->accessibleName(), QStringLiteral("구멍 %1").arg(i + 1));
  }
  EXPECT_EQ(Control("cmdStart")->accessibleName(), QStringLiteral("시작"));
  EXPECT_EQ(Control("cmdStop")->accessibleName(), QStringLiteral("정지"));
  EXPECT_EQ(Control("cmdexit")->accessibleName(), QStringLiteral("종료"));
}

}  // namespace
}  // namespace thump::testing
