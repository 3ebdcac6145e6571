// The animation timer: its schedule, its start and stop, and ticks while a box is open.
#include "platform/runtime/animation_timer.h"
#include "platform/runtime/guarded.h"
#include "platform/runtime/message_boxes.h"
#include "rules/errors.h"
#include "tests/platform/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace thump {
namespace {

using testing_support::WhenBoxShown;

// Runs the event loop for `ms`.
void Spin(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

// Records when each tick came, in ms since `clock` started.
struct TickLog {
  explicit TickLog(QtAnimationTimer& timer) {
    clock.start();
    timer.SetTickHandler([this] { at.push_back(clock.elapsed()); });
  }
  QElapsedTimer clock;
  std::vector<qint64> at;
};

// Starting a running timer keeps its schedule: the first tick comes one interval after the first start.
TEST(AnimationTimer, StartingARunningTimerKeepsItsSchedule) {
  QtAnimationTimer timer;
  timer.SetInterval(200);
  TickLog log(timer);
  timer.Start();
  Spin(120);
  timer.Start();
  ASSERT_TRUE(log.at.empty());
  Spin(200);
  ASSERT_GE(log.at.size(), 1u);
  EXPECT_LT(log.at[0], 300);  // a restart would have put it at 320 or later
  EXPECT_TRUE(timer.IsEnabled());
}

// A stopped timer, started again, begins a fresh full interval.
TEST(AnimationTimer, StartAfterStopBeginsAFreshInterval) {
  QtAnimationTimer timer;
  timer.SetInterval(200);
  TickLog log(timer);
  timer.Start();
  Spin(120);
  timer.Stop();
  EXPECT_FALSE(timer.IsEnabled());
  Spin(30);
  const qint64 restartedAt = log.clock.elapsed();
  timer.Start();
  Spin(300);
  ASSERT_GE(log.at.size(), 1u);
  EXPECT_GE(log.at[0], restartedAt + 190);  // the old schedule would have ticked at 200
}

// No tick comes while stopped, and a stop inside the tick ends the ticks.
TEST(AnimationTimer, StoppedTimerDoesNotTick) {
  QtAnimationTimer timer;
  timer.SetInterval(20);
  int ticks = 0;
  timer.SetTickHandler([&] {
    ++ticks;
    timer.Stop();
  });
  timer.Start();
  Spin(150);
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(timer.IsEnabled());
}

// A new interval while running sets the period from then on; the interval is kept while stopped.
TEST(AnimationTimer, ChangingTheIntervalWhileRunningChangesThePeriod) {
  QtAnimationTimer timer;
  EXPECT_EQ(timer.Interval(), 300);  // as built
  timer.SetInterval(1000);
  TickLog log(timer);
  timer.Start();
  Spin(50);
  timer.SetInterval(40);
  EXPECT_EQ(timer.Interval(), 40);
  Spin(300);
  EXPECT_GE(log.at.size(), 4u);
  EXPECT_TRUE(timer.IsEnabled());
  timer.Stop();
  timer.SetInterval(150);
  EXPECT_EQ(timer.Interval(), 150);
  EXPECT_FALSE(timer.IsEnabled());
}

// An interval of 0 keeps the timer enabled but gives no ticks, instead of a busy loop.
TEST(AnimationTimer, ZeroIntervalGivesNoTicks) {
  QtAnimationTimer timer;
  TickLog log(timer);
  timer.SetInterval(0);
  timer.Start();
  Spin(80);
  EXPECT_TRUE(timer.IsEnabled());
  EXPECT_TRUE(log.at.empty());
  timer.SetInterval(20);
  Spin(100);
  EXPECT_FALSE(log.at.empty());
}

// While a message box is open no tick comes, the timer stays enabled, and ticks resume after it closes.
TEST(AnimationTimer, NoTickWhileABoxIsOpen) {
  QtAnimationTimer timer;
  QtMessageBoxes boxes;
  timer.SetInterval(20);
  TickLog log(timer);
  timer.Start();
  Spin(70);
  const std::size_t before = log.at.size();
  EXPECT_GE(before, 1u);
  std::size_t whileOpen = 0;
  bool enabledInBox = false;
  WhenBoxShown([&](QMessageBox* box) {
    QTimer::singleShot(300, box, [&, box] {
      whileOpen = log.at.size() - before;
      enabledInBox = timer.IsEnabled();
      box->accept();
    });
  });
  boxes.ShowMessage("잠깐", kStyleOk, "");
  EXPECT_EQ(whileOpen, 0u);
  EXPECT_TRUE(enabledInBox);
  EXPECT_TRUE(timer.IsEnabled());
  const std::size_t afterBox = log.at.size();
  Spin(100);
  EXPECT_GE(log.at.size(), afterBox + 2);  // ticks come again on the schedule
}

// A box opened inside the tick holds off further ticks until the handler is done; none are queued.
TEST(AnimationTimer, ABoxInsideTheTickHoldsOffTheNextTicks) {
  QtAnimationTimer timer;
  QtMessageBoxes boxes;
  timer.SetInterval(20);
  int entered = 0;
  int nested = 0;
  bool inside = false;
  timer.SetTickHandler([&] {
    ++entered;
    if (inside) ++nested;
    if (entered == 1) {
      inside = true;
      WhenBoxShown([](QMessageBox* box) { QTimer::singleShot(250, box, [box] { box->accept(); }); });
      boxes.ShowMessage("2차를 넘겼군", kStyleOk, "");
      inside = false;
    }
  });
  timer.Start();
  Spin(400);
  EXPECT_EQ(nested, 0);
  EXPECT_GE(entered, 2);
  EXPECT_LT(entered, 12);  // 250 ms of skipped ticks were dropped, not delivered in a burst
}

// An error inside the tick goes to the unhandled-error path.
TEST(AnimationTimer, TickErrorsGoToTheErrorPath) {
  std::vector<int> exits;
  ExitStep old = SetExitStepForTesting([&](int status) { exits.push_back(status); });
  QtAnimationTimer timer;
  timer.SetInterval(20);
  timer.SetTickHandler([&] {
    timer.Stop();
    throw PictureLoadError("/game/main.bmp", "file not found");
  });
  WhenBoxShown([](QMessageBox* box) { box->accept(); });
  timer.Start();
  Spin(300);
  SetExitStepForTesting(std::move(old));
  EXPECT_EQ(exits, std::vector<int>{1});
}

}  // namespace
}  // namespace thump
