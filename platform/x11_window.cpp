// Window properties that only X11 window managers read; off X11 these set the Qt side alone.
#include "platform/qt_platform.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

}  // namespace

void SetExactWindowTitle(QWidget* window, const QString& title) {
  if (window == nullptr) return;
  window = window->window();
  window->setWindowTitle(title);
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  // Qt writes WM_NAME as given but _NET_WM_NAME, which window managers prefer,
  // with the application name added; write that one again, exactly.
  static const xcb_atom_t netWmName = Atom(connection, "_NET_WM_NAME");
  static const xcb_atom_t utf8String = Atom(connection, "UTF8_STRING");
  if (netWmName == XCB_ATOM_NONE || utf8String == XCB_ATOM_NONE) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const QByteArray utf8 = title.toUtf8();
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netWmName, utf8String, 8,
                      static_cast<std::uint32_t>(utf8.size()), utf8.constData());
  xcb_flush(connection);
}

void KeepOutOfTaskBar(QWidget* window) {
  xcb_connection_t* connection = window != nullptr ? X11Connection() : nullptr;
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
