// What the game asks of Qt for every window, whatever the windowing system: no maximised window, and no
// desktop theme that costs more than the windows it would style.
#include "platform/display/session_choice.h"
#include "platform/display/window_manager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

namespace thump {
namespace {

constexpr char kGuardedName[] = "thumpaloo-unmaximised";
constexpr Qt::WindowStates kRefused = Qt::WindowMaximized | Qt::WindowFullScreen;

// Qt's own title bars on Wayland offer maximise whatever the window's fixed size (a button, a double
// click), and some compositors grant it: the frame then spans the screen around a window that cannot
// grow. Such a state is taken back, but only once the window has shown a frame in it: weston ignores a
// request to leave a state whose frame it has not had yet, and the window would stay maximised.
class StateGuard final : public QObject {
 public:
  explicit StateGuard(QWindow* window) : QObject(window), window_(window) {
    setObjectName(QLatin1String(kGuardedName));
    connect(window, &QWindow::windowStateChanged, this, [this](Qt::WindowState) { Check(); });
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    // The frame of the new state is painted and sent while this event is handled; the state is taken
    // back after it.
    if (pending_ && (event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest)) {
      QMetaObject::invokeMethod(this, &StateGuard::TakeBack, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  void Check() {
    if (pending_ || !(window_->windowStates() & kRefused)) return;
    pending_ = true;
    // A compositor that refuses the state sends no new frame size, and the window may paint nothing.
    QTimer::singleShot(250, this, &StateGuard::TakeBack);
  }

  void TakeBack() {
    if (!pending_) return;
    pending_ = false;
    const Qt::WindowStates states = window_->windowStates();
    if (!(states & kRefused)) return;
    // No new frame is forced here: one of the fixed size sent before the compositor has let go of the
    // maximised state is a protocol error to weston, which ends the connection.
    window_->setWindowStates(states & ~kRefused);
  }

  QWindow* window_;
  bool pending_ = false;
};

void Guard(QWindow* handle) {
  if (handle == nullptr) return;
  if (handle->findChild<QObject*>(QLatin1String(kGuardedName), Qt::FindDirectChildrenOnly) != nullptr) return;
  new StateGuard(handle);
}

class Unmaximised final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow()) Guard(widget->windowHandle());
    }
    return false;
  }
};

}  // namespace

void ChooseDesktopTheme() {
  if (!FollowDesktopTheme([](const char* name) { return std::getenv(name); })) {
    QGuiApplication::setDesktopSettingsAware(false);
  }
}

void KeepWindowsUnmaximised() {
  if (QCoreApplication::instance() == nullptr) return;
  static Unmaximised* filter = nullptr;
  if (filter != nullptr) return;
  filter = new Unmaximised(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(filter);
}

void QuietDesktopWarnings() {
  // Under GNOME's compositor Qt warns at every change of focus that text-input left no surface (the game
  // has no text to enter), and Qt's GNOME theme that it found no session bus (it then keeps its defaults;
  // Qt 6.11 says so in a category of the theme's own). A QT_LOGGING_RULES of the player's is read after these
  // and still wins.
  QLoggingCategory::setFilterRules(QStringLiteral(
      "qt.qpa.wayland.textinput.warning=false\nqt.qpa.theme.dbus.warning=false\nqt.qpa.theme.gnome.warning=false"));
}

}  // namespace thump
