// What the game asks of Qt for every window, whatever the windowing system: no maximised window, and no
// desktop theme that costs more than the windows it would style.
#include "platform/display/session_choice.h"
#include "platform/display/window_manager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

namespace thump {
namespace {

constexpr char kGuardedName[] = "thumpaloo-unmaximised";
constexpr Qt::WindowStates kRefused = Qt::WindowMaximized | Qt::WindowFullScreen;

// Qt's own title bars on Wayland offer maximise whatever the window's fixed size (a button, a double
// click), and some compositors grant it: the frame then spans the screen around a window that cannot
// grow. Any such state is taken back as soon as it is asked for or reported, in the same batch of
// requests, so the compositor never shows it.
void Guard(QWindow* handle) {
  if (handle == nullptr || handle->property(kGuardedName).toBool()) return;
  handle->setProperty(kGuardedName, true);
  QObject::connect(handle, &QWindow::windowStateChanged, handle, [handle](Qt::WindowState) {
    const Qt::WindowStates states = handle->windowStates();
    if (states & kRefused) handle->setWindowStates(states & ~kRefused);
  });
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

void QuietWaylandTextInput() {
  // Qt warns on every change of focus under GNOME's text-input that a leave came for no surface; the game
  // has no text to enter. A QT_LOGGING_RULES of the player's is read after these and still wins.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.wayland.textinput.warning=false"));
}

}  // namespace thump
