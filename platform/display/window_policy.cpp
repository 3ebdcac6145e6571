// What the game asks of Qt for every window, whatever the windowing system: no maximised window, and no
// desktop theme that costs more than the windows it would style.
#include "platform/display/native_window.h"
#include "platform/display/session_choice.h"
#include "platform/display/window_manager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformwindow.h>

#include <cstdlib>

namespace thump {
namespace {

constexpr char kGuardedName[] = "thumpaloo-unmaximised";
constexpr Qt::WindowStates kRefused = Qt::WindowMaximized | Qt::WindowFullScreen;

// Qt's own title bars on Wayland offer maximise whatever the window's fixed size (a button, a double
// click), and some compositors grant it: the frame then spans the screen around a window that cannot
// grow. Qt's request is withdrawn at once, before the compositor answers: weston then answers neither.
// Had weston granted it, the next frame of the window's fixed size would be a protocol error to it,
// which ends the connection, and it lets go of the state only at its next change of focus.
// A state the compositor grants all the same is taken back once the window has shown a frame in it
// (weston ignores a request to leave a state whose frame it has not had yet).
class StateGuard final : public QObject {
 public:
  StateGuard(QWindow* window, QWidget* widget) : QObject(window), window_(window), widget_(widget) {
    setObjectName(QLatin1String(kGuardedName));
    connect(window, &QWindow::windowStateChanged, this, [this](Qt::WindowState) { Check(); });
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    // A spontaneous change of state is the compositor's configure, already acknowledged.
    if (event->type() == QEvent::WindowStateChange && event->spontaneous()) {
      if (window_->windowStates() & kRefused) {
        granted_ = true;
      } else if (granted_) {
        granted_ = false;
        QMetaObject::invokeMethod(this, &StateGuard::RedrawFrame, Qt::QueuedConnection);
      }
    }
    // The frame of the new state is painted and sent while this event is handled; the state is taken
    // back after it.
    if (pending_ && (event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest)) {
      QMetaObject::invokeMethod(this, &StateGuard::TakeBack, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  void Check() {
    const Qt::WindowStates states = window_->windowStates();
    if (pending_ || !(states & kRefused)) return;
    pending_ = true;
    // Qt sent its request just now; this follows it on the same connection. Qt itself would send nothing,
    // as the compositor has not granted the state yet.
    if ((states & Qt::WindowMaximized) && !granted_) detail::UnsetWaylandMaximized(window_);
    // A compositor that refuses the state sends no new frame size, and the window may paint nothing.
    QTimer::singleShot(250, this, &StateGuard::TakeBack);
  }

  void TakeBack() {
    if (!pending_) return;
    pending_ = false;
    const Qt::WindowStates states = window_->windowStates();
    if (!(states & kRefused)) return;
    // No new frame is forced while the compositor holds the state: one of the fixed size is a protocol
    // error to weston. One that never granted it may have a frame at once.
    window_->setWindowStates(states & ~kRefused);
    if (!granted_ && detail::OnWayland()) QMetaObject::invokeMethod(this, &StateGuard::RedrawFrame, Qt::QueuedConnection);
  }

  // Qt's own title bar on Wayland repaints only when the window changes size, title or icon, so its
  // maximise button would still show "restore": the bar is marked for repainting (an icon set anew does
  // that) and a frame sent.
  void RedrawFrame() {
    if (window_->windowStates() & kRefused) return;
    if (QPlatformWindow* platform = window_->handle()) platform->setWindowIcon(window_->icon());
    if (widget_ != nullptr) widget_->update();
  }

  QWindow* window_;
  QPointer<QWidget> widget_;
  bool pending_ = false;
  bool granted_ = false;  // the compositor's last configure holds a refused state
};

void Guard(QWindow* handle, QWidget* widget) {
  if (handle == nullptr) return;
  if (handle->findChild<QObject*>(QLatin1String(kGuardedName), Qt::FindDirectChildrenOnly) != nullptr) return;
  new StateGuard(handle, widget);
}

class Unmaximised final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow()) Guard(widget->windowHandle(), widget);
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
