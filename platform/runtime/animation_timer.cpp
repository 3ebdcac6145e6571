// The animation timer: a precise QTimer whose ticks wait while a message box is open.
#include "platform/runtime/animation_timer.h"
#include "platform/runtime/guarded.h"
#include "platform/runtime/message_boxes.h"

namespace thump {

QtAnimationTimer::QtAnimationTimer(QObject* parent) : QObject(parent) {
  // A coarse timer may fire several ms off at these intervals.
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(interval_);
  connect(&timer_, &QTimer::timeout, this, &QtAnimationTimer::OnTimeout);
}

void QtAnimationTimer::Start() {
  if (enabled_) return;  // QTimer::start() would restart the period
  enabled_ = true;
  if (interval_ > 0) timer_.start();
}

void QtAnimationTimer::Stop() {
  enabled_ = false;
  timer_.stop();
}

void QtAnimationTimer::SetInterval(int ms) {
  if (ms == interval_) return;
  interval_ = ms;
  if (ms > 0) {
    timer_.setInterval(ms);  // restarts an active timer from now
    if (enabled_ && !timer_.isActive()) timer_.start();
  } else {
    timer_.stop();
  }
}

void QtAnimationTimer::OnTimeout() {
  // Ticks due while a box waits are dropped rather than queued; the schedule goes on.
  if (!enabled_ || QtMessageBoxes::AnyOpen()) return;
  const std::function<void()> handler = onTick_;  // the tick may set a new handler while it runs
  RunGuarded(handler);
}

}  // namespace thump
