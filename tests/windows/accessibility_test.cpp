// What assistive technology reads: the displays' values, one change event per change, the splash's hint,
// and the keyboard focus on the three buttons alone.
#include "tests/windows/window_fixture.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace thump::testing {
namespace {

struct SentEvent {
  QObject* object;
  QAccessible::Event type;
};

std::vector<SentEvent>* sentEvents = nullptr;

void RecordEvent(QAccessibleEvent* event) {
  if (sentEvents) sentEvents->push_back({event->object(), event->type()});
}

// The game window with every accessibility event it raises recorded, as a screen reader would get them.
class AccessibilityTest : public GameWindowTest {
 protected:
  void SetUp() override {
    GameWindowTest::SetUp();
    // Offscreen there is no screen reader to switch accessibility on; the test plays its part.
    platform_ = QGuiApplicationPrivate::platformIntegration()->accessibility();
    ASSERT_NE(platform_, nullptr);
    sentEvents = &events;
    previous_ = QAccessible::installUpdateHandler(&RecordEvent);
    wasActive_ = platform_->isActive();
    platform_->setActive(true);
    level = Control<QLabel>("Label5");
    score = Control<QLabel>("Label6");
  }
  void TearDown() override {
    if (platform_) platform_->setActive(wasActive_);
    QAccessible::installUpdateHandler(previous_);
    sentEvents = nullptr;
    GameWindowTest::TearDown();
  }

  static std::string Read(QObject* object, QAccessible::Text what) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(what).toStdString() : "<no interface>";
  }

  /// The events sent for `display`, each a name change with the name it leaves, or the kind of any other.
  std::vector<std::string> SentFor(QLabel* display) const {
    std::vector<std::string> sent;
    for (const SentEvent& e : events) {
      if (e.object != display) continue;
      sent.push_back(e.type == QAccessible::NameChanged ? Read(display, QAccessible::Name)
                                                        : "event " + std::to_string(int(e.type)));
    }
    return sent;
  }

  void Hit() {
    MoleAt(4, 2);
    QTest::mousePress(game->Picture1(4), Qt::LeftButton, {}, QPoint(40, 40));
  }

  std::vector<SentEvent> events;
  QLabel* level = nullptr;
  QLabel* score = nullptr;

 private:
  QPlatformAccessibility* platform_ = nullptr;
  bool wasActive_ = false;
  QAccessible::UpdateHandler previous_ = nullptr;
};

// A screen reader reads a label by its name: each display's name carries the value the screen shows.
TEST_F(AccessibilityTest, DisplaysReadTheirValues) {
  EXPECT_EQ(Read(level, QAccessible::Name), "레벨 1");
  EXPECT_EQ(Read(score, QAccessible::Name), "점수 0");
  Hit();
  EXPECT_EQ(Read(score, QAccessible::Name), "점수 10");
  Control<QAction>("mnulevel3")->trigger();
  EXPECT_EQ(Read(level, QAccessible::Name), "레벨 3");
  EXPECT_EQ(Read(score, QAccessible::Name), "점수 0");
  // The value is said once, not again as a description; the screen shows the bare number.
  for (QLabel* display : {level, score}) {
    EXPECT_EQ(Read(display, QAccessible::Description), "");
    EXPECT_EQ(Read(display, QAccessible::Value), "");
  }
  EXPECT_EQ(level->text().toStdString(), "3");
  EXPECT_EQ(score->text().toStdString(), "0");
}

// A display raises one name change when its value changes, and nothing when it is told the value it shows.
TEST_F(AccessibilityTest, ChangeEventOnlyWhenTheValueChanges) {
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> level;
    std::vector<std::string> score;
  };
  const auto tick = [this] { game->tmrAni_Timer(); };
  const auto newGame = [this] { Control<QAction>("mnunewgame")->trigger(); };
  const auto levelTwo = [this] { Control<QAction>("mnulevel2")->trigger(); };
  const auto passCheckpoint = [this] {
    game->rules().state().tickCount = 199;
    game->rules().state().score = 400;
    game->tmrAni_Timer();
  };
  const std::vector<Step> steps{
      {"ticks that keep the level", [&] { for (int i = 0; i < 10; ++i) tick(); }, {}, {}},
      {"a hit", [this] { Hit(); }, {}, {"점수 10"}},
      {"a miss", [this] { QTest::mousePress(game->surface(), Qt::LeftButton, {}, QPoint(5, 5)); }, {}, {}},
      {"level 2 after points", levelTwo, {"레벨 2"}, {"점수 0"}},
      {"level 2 again", levelTwo, {}, {}},
      {"New Game from level 2", newGame, {"레벨 1"}, {}},
      {"New Game again", newGame, {}, {}},
      {"the first checkpoint passed", passCheckpoint, {"레벨 2"}, {}},
      {"the tick after it", tick, {}, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    events.clear();
    step.act();
    EXPECT_EQ(SentFor(level), step.level);
    EXPECT_EQ(SentFor(score), step.score);
  }
}

// The splash says how to go on, as nothing on it does for a player who cannot see it.
TEST_F(AccessibilityTest, SplashKeepsItsHint) {
  EXPECT_EQ(Read(splash.get(), QAccessible::Name), "Thumpaloo");
  EXPECT_EQ(Read(splash.get(), QAccessible::Description), "빈 곳을 누르거나 아무 키나 누르면 게임 창이 열립니다.");
}

// Tab goes round the three buttons and nothing else; the game itself is played with the mouse.
TEST_F(AccessibilityTest, TabReachesTheThreeButtonsOnly) {
  game->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(game.get()));
  auto* start = Control<QPushButton>("cmdStart");
  start->setFocus(Qt::OtherFocusReason);
  std::vector<std::string> visited;
  for (int i = 0; i < 4; ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    visited.push_back(focus->objectName().toStdString());
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"cmdStart", "cmdStop", "cmdexit", "cmdStart"}));
  std::vector<std::string> focusable;
  for (QWidget* w : game->findChildren<QWidget*>()) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(game.get())) {
      focusable.push_back(w->objectName().toStdString());
    }
  }
  std::sort(focusable.begin(), focusable.end());
  EXPECT_EQ(focusable, (std::vector<std::string>{"cmdStart", "cmdStop", "cmdexit"}));
  EXPECT_FALSE(s.timer.IsEnabled());
  EXPECT_TRUE(s.sound.played.empty());
}

}  // namespace
}  // namespace thump::testing
