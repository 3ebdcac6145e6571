#include "windows/session.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace thump {
namespace {

bool g_ending = false;

// The session manager's "die" reaches the program as a Quit event to the application;
// the program itself never sends one.
class SessionWatcher final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) g_ending = true;
    return false;
  }
};

}  // namespace

bool SessionEnding() { return g_ending; }

void WatchSession() {
  static QPointer<SessionWatcher> watcher;
  auto* app = QCoreApplication::instance();
  if (!app || watcher) return;
  watcher = new SessionWatcher(app);
  app->installEventFilter(watcher);
}

void ResetSessionEnding() { g_ending = false; }

}  // namespace thump
