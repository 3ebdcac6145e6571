#pragma once

#include "rules/services.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace thump {

/// The animation timer on a precise QTimer. Its ticks run through RunGuarded.
class QtAnimationTimer final : public QObject, public AnimationTimer {
  Q_OBJECT

 public:
  explicit QtAnimationTimer(QObject* parent = nullptr);

  /// The handler of each tick. A tick that falls due while a message box is open
  /// is skipped, the boxes a tick opens included; one that comes while the tick
  /// is still running is the handler's to skip (the game's rules do).
  void SetTickHandler(std::function<void()> handler) { onTick_ = std::move(handler); }

  /// Starting a running timer keeps its schedule; a stopped one begins a fresh interval.
  void Start() override;
  void Stop() override;
  bool IsEnabled() const override { return enabled_; }
  /// A new interval restarts the period from now; 0 or less means no ticks while enabled.
  void SetInterval(int ms) override;
  int Interval() const override { return interval_; }

 private:
  void OnTimeout();

  QTimer timer_;
  std::function<void()> onTick_;
  int interval_ = 300;  // as built
  bool enabled_ = false;
};

}  // namespace thump
