// Exact titles and the splash's task-bar hint: X11 window properties here, the Wayland side in
// wayland_window.cpp; elsewhere these set the Qt side alone.
#include "platform/display/native_window.h"
#include "platform/display/window_manager.h"

#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <langinfo.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace thump {
namespace {

xcb_connection_t* X11Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

bool CharacterTypeIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

// Xlib writes Qt's WM_NAME in the character type's encoding; outside UTF-8 it would take the UTF-8
// bytes for Latin-1. Here it holds the title where Latin-1 can, and is left out where it cannot.
void WriteLegacyName(xcb_connection_t* connection, xcb_window_t id, const QString& title) {
  const bool latin1 = std::all_of(title.begin(), title.end(), [](QChar c) { return c.unicode() < 0x100; });
  if (latin1) {
    const QByteArray bytes = title.toLatin1();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(bytes.size()), bytes.constData());
  } else {
    xcb_delete_property(connection, id, XCB_ATOM_WM_NAME);
  }
}

// Qt writes WM_NAME as given but _NET_WM_NAME, which window managers prefer, with the application
// name added; this writes that one again, exactly.
void WriteNetWmName(xcb_connection_t* connection, xcb_window_t id, const QString& title) {
  static const xcb_atom_t netWmName = Atom(connection, "_NET_WM_NAME");
  static const xcb_atom_t utf8String = Atom(connection, "UTF8_STRING");
  if (netWmName == XCB_ATOM_NONE || utf8String == XCB_ATOM_NONE) return;
  const QByteArray utf8 = title.toUtf8();
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netWmName, utf8String, 8,
                      static_cast<std::uint32_t>(utf8.size()), utf8.constData());
  if (!CharacterTypeIsUtf8()) WriteLegacyName(connection, id, title);
  xcb_flush(connection);
}

// The name the running window manager gives itself on its check window, or empty without one.
QByteArray WindowManagerName(xcb_connection_t* connection) {
  const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
  const xcb_atom_t netWmName = Atom(connection, "_NET_WM_NAME");
  if (check == XCB_ATOM_NONE || netWmName == XCB_ATOM_NONE) return {};
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  auto readWindow = [&](xcb_window_t of) -> xcb_window_t {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, of, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t found = XCB_WINDOW_NONE;
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == 4) {
      std::memcpy(&found, xcb_get_property_value(reply), sizeof found);
    }
    std::free(reply);
    return found;
  };
  const xcb_window_t wm = readWindow(root);
  // A check window left behind by a window manager that is gone does not point at itself.
  if (wm == XCB_WINDOW_NONE || readWindow(wm) != wm) return {};
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, wm, netWmName, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
  QByteArray name;
  if (reply != nullptr && reply->format == 8) {
    name = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
  }
  std::free(reply);
  return name;
}

constexpr char kExactTitleName[] = "thumpaloo-exact-title";

// Writes the exact title whenever its window gets a native window and again as it is shown, before
// the map a window manager reads it at. Asking for winId() instead would make a parented window's
// siblings native too: the game window's menu bar and central widget would become X windows.
// On Wayland Qt makes a new xdg_toplevel at every show and sends it the filled-in title; ShowToParent
// comes right after, before the window's first frame, and sends the exact one.
class ExactTitle final : public QObject {
 public:
  explicit ExactTitle(QWidget* window) : QObject(window) {
    setObjectName(QLatin1String(kExactTitleName));
    window->installEventFilter(this);
  }

  void Set(QWidget* window, const QString& title) {
    title_ = title;
    Write(window);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show) {
      Write(static_cast<QWidget*>(watched));
    } else if (event->type() == QEvent::ShowToParent) {
      detail::WriteWaylandTitle(static_cast<QWidget*>(watched), title_);
    }
    return false;
  }

 private:
  void Write(QWidget* window) const {
    if (detail::WriteWaylandTitle(window, title_)) return;
    xcb_connection_t* connection = X11Connection();
    const WId id = window->internalWinId();
    if (connection != nullptr && id != 0) WriteNetWmName(connection, static_cast<xcb_window_t>(id), title_);
  }

  QString title_;
};

}  // namespace

void UseUtf8CharacterType() {
  if (CharacterTypeIsUtf8()) return;
  // The locale's own UTF-8 form first (ko_KR for ko_KR.EUC-KR), then the one every C library has.
  std::string name = std::setlocale(LC_CTYPE, nullptr) != nullptr ? std::setlocale(LC_CTYPE, nullptr) : "C";
  name = name.substr(0, name.find_first_of(".@"));
  for (const std::string& candidate : {name + ".UTF-8", std::string("C.UTF-8"), std::string("C.utf8")}) {
    if (std::setlocale(LC_CTYPE, candidate.c_str()) != nullptr && CharacterTypeIsUtf8()) return;
  }
}

void SetExactWindowTitle(QWidget* window, const QString& title) {
  if (window == nullptr) return;
  window = window->window();
  window->setWindowTitle(title);
  if (X11Connection() == nullptr && !detail::OnWayland()) return;
  auto* exact = dynamic_cast<ExactTitle*>(
      window->findChild<QObject*>(QLatin1String(kExactTitleName), Qt::FindDirectChildrenOnly));
  if (exact == nullptr) exact = new ExactTitle(window);
  exact->Set(window, title);
}

bool SplashNeedsOrdinaryWindow() {
  xcb_connection_t* connection = X11Connection();
  return connection != nullptr && WindowManagerName(connection) == "KWin";
}

void KeepOutOfTaskBar(QWidget* window, QWidget* owner) {
  if (window == nullptr) return;
  if (detail::OnWayland()) {
    // Wayland has no such state; a window with a parent is the parent's dialog, kept over it and
    // grouped with it rather than listed as a window of its own. Qt gives the parent only while it
    // is shown, so the splash at start-up stays a window of its own.
    window = window->window();
    if (owner != nullptr && owner->window()->windowHandle() != nullptr) {
      window->winId();
      window->windowHandle()->setTransientParent(owner->window()->windowHandle());
    }
    return;
  }
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  // Qt keeps the states it finds on an unmapped window and adds its own when it maps it.
  const std::array<xcb_atom_t, 2> states{Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                         Atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
  const xcb_atom_t netWmState = Atom(connection, "_NET_WM_STATE");
  if (netWmState == XCB_ATOM_NONE || states[0] == XCB_ATOM_NONE || states[1] == XCB_ATOM_NONE) return;
  const auto id = static_cast<xcb_window_t>(window->window()->winId());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(states.size()), states.data());
  xcb_flush(connection);
}

}  // namespace thump
