// Figures on the real game: the real windows, the real services and the generated run-time files.
#include "bench/game_figures.h"

#include "assets/asset_names.h"
#include "assets/builtin_pictures.h"
#include "platform/runtime/animation_timer.h"
#include "platform/runtime/guarded.h"
#include "platform/qt_services.h"
#include "rules/game_state.h"
#include "windows/controls.h"
#include "windows/frm_game.h"
#include "windows/frm_splash.h"
#include "windows/mdl_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace thump::bench {
namespace {

using namespace std::chrono_literals;

// Resident memory of this process, from the kernel's own count.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // std::stol skips the blanks after the colon and stops at the unit, so a line "VmRSS:   51200
    // kB" gives 51200. A status without the line gives -1.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Handles every event that is due, paints included, without waiting for more.
void Settle() {
  // Handling one event can post others, such as a paint asked for by a handler, so one pass isn't
  // enough. The count is fixed so that a widget which keeps asking for repaints can't hold the
  // caller here.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

// The program as it stands once the player has left the splash: the game window shown, paused.
class RealGame {
 public:
  // Services come first because Main builds the windows on them. The same order of the members
  // makes the windows go first on destruction, while the services they use still exist.
  RealGame() : services_(assets::AnimationFrames()) {
    RunGuarded([this] { windows_ = mdlMain::Main(services_); });
    windows_.splash->Form_Click();
    // A window that isn't exposed gets no paints, and the press-to-paint figure would then wait
    // for nothing. Failing here names the cause.
    if (!QTest::qWaitForWindowExposed(game())) throw std::runtime_error("the game window was never shown");
    Settle();
  }
  RealGame(const RealGame&) = delete;
  RealGame& operator=(const RealGame&) = delete;
  // This body runs before any member is destroyed, so the timer is at rest by the time the windows
  // go.
  ~RealGame() { services_.timer().Stop(); }

  frmGame* game() const { return windows_.game.get(); }
  GameRules& rules() const { return windows_.game->rules(); }
  QtServices& services() { return services_; }

  // A tick of the window's own handler, kept short of the first checkpoint when asked.
  void Tick(bool avoidCheckpoints) {
    // The count is put back before the handler runs, not after: a count of checkpointTick - 1
    // becomes 0, so this tick can't be the one that reaches the checkpoint and opens its message
    // box.
    if (avoidCheckpoints && rules().state().tickCount >= Level(1).checkpointTick - 1) rules().state().tickCount = 0;
    RunGuarded([this] { game()->tmrAni_Timer(); });
  }

  // Ticks until the mole is up in the enabled hole: the last tick drew frame 1 there.
  void RaiseMole() {
    // The loop ticks at least once, so a call made while frameNo is already 2 goes on to the next
    // time the mole comes up. frameNo is the frame to draw next, hence 2 when frame 1 is showing.
    do {
      Tick(true);
    } while (rules().state().frameNo != 2);
    // Ticks are made by hand here. A running timer could add one of its own and move the mole
    // between this call and the press.
    services_.timer().Stop();
  }

  // A left press on the enabled hole, delivered through the window as the platform delivers it.
  void PressHole() {
    // The event goes to the native window, so the hole's centre has to be given in the game
    // window's coordinates, not the hole's own.
    PictureBox* hole = game()->Picture1(rules().state().curHole);
    const QPoint at = hole->mapTo(game(), hole->rect().center());
    QTest::mousePress(game()->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(game()->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
  }

 private:
  QtServices services_;
  mdlMain::Windows windows_;
};

// Answers each message box the game opens with its default button, as soon as it shows.
class BoxAnswerer {
 public:
  // A message box blocks the tick that opened it, but its nested event loop still runs timers, and
  // that is how this poll gets to press Return. With no modal widget, or one of another kind, the
  // cast gives null and the poll does nothing. An answerer must be alive before the first tick
  // that may open a box.
  BoxAnswerer() {
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        QTest::keyClick(box, Qt::Key_Return);
      }
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

// Notes when a widget has finished painting.
class PaintWatch final : public QObject {
 public:
  void Watch(QWidget* widget) {
    widget->installEventFilter(this);
    // The two lists run in parallel: done_[i] belongs to watched_[i].
    watched_.push_back(widget);
    done_.push_back(false);
  }
  void Reset() { std::fill(done_.begin(), done_.end(), false); }
  bool AllPainted() const { return std::all_of(done_.begin(), done_.end(), [](bool d) { return d; }); }
  Clock::time_point last() const { return last_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    const auto found = std::find(watched_.begin(), watched_.end(), watched);
    if (found == watched_.end()) return false;
    // Paint first, so the time taken includes the painting itself.
    static_cast<QObject*>(watched)->event(event);
    last_ = Clock::now();
    done_[static_cast<std::size_t>(found - watched_.begin())] = true;
    // Returning true keeps Qt from delivering the paint a second time, as the widget has already
    // handled it above.
    return true;
  }

 private:
  std::vector<QObject*> watched_;
  std::vector<bool> done_;
  Clock::time_point last_{};
};

struct IntervalRun {
  int intervalMs;
  int ticks;
};

}  // namespace

// Runs the window's tick at four intervals and pools the errors of all runs. The 80 ms run gives
// 1000 of the 1600 samples in a full run, so it weighs most in the median and p99. A full run
// takes about 172 s, a quick one about 7 s.
std::vector<Figure> TimerFigures(bool quick) {
  RealGame g;
  QtAnimationTimer& timer = g.services().timer();
  const std::vector<IntervalRun> runs = {
      {200, quick ? 10 : 200}, {150, quick ? 10 : 200}, {110, quick ? 10 : 200}, {80, quick ? 30 : 1000}};

  std::vector<double> errors;
  double drift = 0;
  for (const IntervalRun& run : runs) {
    std::vector<Clock::time_point> stamps;
    stamps.reserve(static_cast<std::size_t>(run.ticks));
    QEventLoop loop;
    // The time is noted before the tick's work, so the cost of the work shows only if it delays a
    // later tick. The handler refers to this pass's stamps and loop, so the timer has to be
    // stopped before they go out of scope.
    timer.SetTickHandler([&] {
      stamps.push_back(Clock::now());
      g.Tick(true);
      if (static_cast<int>(stamps.size()) == run.ticks) {
        timer.Stop();
        loop.quit();
      }
    });
    timer.SetInterval(run.intervalMs);
    const Clock::time_point start = Clock::now();
    timer.Start();
    loop.exec();

    // The period error compares neighbouring ticks, while lateness compares the last tick with the
    // ideal schedule. Ticks at 81 and 159 ms for an 80 ms interval give errors of 1 and 2 ms, and
    // a lateness of 159 - 160 = -1 ms.
    std::vector<double> runErrors;
    Clock::time_point previous = start;
    for (const Clock::time_point stamp : stamps) {
      runErrors.push_back(std::fabs(Millis(stamp - previous) - run.intervalMs));
      previous = stamp;
    }
    const double lateness = Millis(stamps.back() - start) - static_cast<double>(run.ticks) * run.intervalMs;
    // Keeps the lateness that is largest in size over the runs, with its sign: negative means the
    // ticks ran ahead.
    if (std::fabs(lateness) > std::fabs(drift)) drift = lateness;
    std::fprintf(stderr, "timer at %d ms: %d ticks, median error %.3f ms, p99 %.3f ms, max %.3f ms, drift %.3f ms\n",
                 run.intervalMs, run.ticks, Percentile(runErrors, 0.5), Percentile(runErrors, 0.99),
                 Percentile(runErrors, 1.0), lateness);
    errors.insert(errors.end(), runErrors.begin(), runErrors.end());
  }
  return {{"tick_period_error_median_ms", Percentile(errors, 0.5), "ms"},
          {"tick_jitter_p99_ms", Percentile(errors, 0.99), "ms"},
          {"tick_drift_ms", drift, "ms"}};
}

std::vector<Figure> HitFigures(bool quick) {
  RealGame g;
  auto* score = g.game()->findChild<QLabel*>(QStringLiteral("Label6"));
  if (score == nullptr) throw std::runtime_error("no score display Label6");
  std::vector<double> costMs;
  std::vector<double> paintMs;
  // The handler's own cost, timed where the window hands each event to its handler.
  double handlerMs = 0;
  g.game()->SetGuard([&handlerMs](const std::function<void()>& handler) {
    const Clock::time_point start = Clock::now();
    RunGuarded(handler);
    handlerMs = Millis(Clock::now() - start);
  });
  const int hits = quick ? 20 : 1000;
  for (int i = 0; i < hits; ++i) {
    g.RaiseMole();
    // Paints still due from raising the mole are dealt with before the watch starts, or they would
    // count as the hit's own.
    Settle();
    const std::int16_t before = g.rules().state().score;
    PictureBox* hole = g.game()->Picture1(g.rules().state().curHole);
    // A new watch for each hit starts with nothing painted, and its end takes the event filters
    // off both widgets again.
    PaintWatch watch;
    watch.Watch(hole);
    watch.Watch(score);
    const QPoint at = hole->mapTo(g.game(), hole->rect().center());

    // No measured cost can be negative, so a value still at -1 after the press shows that the
    // guard never ran.
    handlerMs = -1;
    const Clock::time_point start = Clock::now();
    QTest::mousePress(g.game()->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    // A press that repaints nothing would otherwise keep the loop below turning for ever.
    const Clock::time_point give_up = Clock::now() + 1s;
    while (!watch.AllPainted() && Clock::now() < give_up) QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!watch.AllPainted()) throw std::runtime_error("a hit painted neither its hole nor the score");
    if (handlerMs < 0) throw std::runtime_error("the press never reached the hole's handler");
    costMs.push_back(handlerMs);
    // last() is the later of the two widgets' paints, so the figure runs until both the hole and
    // the score are up to date.
    paintMs.push_back(Millis(watch.last() - start));

    QTest::mouseRelease(g.game()->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    g.services().timer().Stop();
    if (g.rules().state().score != before + kPointsPerHit) throw std::runtime_error("a press on the mole scored nothing");
  }
  std::fprintf(stderr, "hits: %d, cost p99 %.3f ms, press to paint p99 %.3f ms\n", hits, Percentile(costMs, 0.99),
               Percentile(paintMs, 0.99));
  return {{"hit_cost_median_ms", Percentile(costMs, 0.5), "ms"}, {"press_to_paint_ms", Percentile(paintMs, 0.5), "ms"}};
}

// Needs only the services, not the windows. Each path is built before the clock starts, so only
// the call itself is timed.
std::vector<Figure> SoundCallFigures(bool quick) {
  QtServices services(assets::AnimationFrames());
  Platform& p = services.platform();
  std::vector<double> us;
  const int calls = quick ? 50 : 1000;
  for (int i = 0; i < calls; ++i) {
    const std::string path = assets::AssetPath(p.dir.AppDir(), kCallSounds[static_cast<std::size_t>(i) % 4]);
    const Clock::time_point start = Clock::now();
    p.sound.PlaySoundAsync(path);
    us.push_back(Micros(Clock::now() - start));
    std::this_thread::sleep_for(1ms);  // sounds come no faster than ticks and hits
  }
  std::fprintf(stderr, "sound calls: %d, p99 %.1f us, max %.1f us\n", calls, Percentile(us, 0.99), Percentile(us, 1.0));
  return {{"sound_call_cost_us", Percentile(us, 0.5), "us"}};
}

std::vector<Figure> MemoryFigures(bool quick) {
  RealGame g;
  BoxAnswerer answerer;
  const int warm = quick ? 100 : 1000;
  const int total = quick ? 500 : 20000;
  long warmKb = 0;
  int hits = 0;
  int games = 0;
  for (int tick = 1; tick <= total; ++tick) {
    // Only a new game lowers the tick count within a tick, so a drop counts as one.
    const std::int16_t before = g.rules().state().tickCount;
    g.Tick(false);  // the checkpoints run too: a failed stage and a retry every 200 ticks
    if (g.rules().state().tickCount < before) ++games;
    Settle();
    const std::int16_t frame = g.rules().state().frameNo;
    // At most every tenth tick presses the hole, and only with the mole up: frameNo runs one
    // ahead, so 2 to 4 mean that frames 1 to 3 were just drawn.
    if (tick % 10 == 0 && frame >= 2 && frame <= 4) {
      g.PressHole();
      g.services().timer().Stop();
      Settle();
      ++hits;
    }
    // The first ticks fill caches and load what is then kept. Measuring from here on leaves that
    // out of the growth.
    if (tick == warm) warmKb = ResidentKb();
  }
  const long endKb = ResidentKb();
  std::fprintf(stderr, "memory: %d ticks, %d hits, %d new games, %ld KB after %d ticks, %ld KB at the end\n", total,
               hits, games, warmKb, warm, endKb);
  return {{"rss_growth_kb", static_cast<double>(endKb - warmKb), "KB"}};
}

}  // namespace thump::bench
