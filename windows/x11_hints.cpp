/*
 * Writes two skip atoms straight into a window's _NET_WM_STATE property over Qt's own xcb
 * connection, returning before the property is touched if the connection or an atom is
 * unavailable.
 */
#include "windows/x11_hints.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace thump {
namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  // The 0 makes the server create an unknown name, so XCB_ATOM_NONE here means the request failed.
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

void KeepOutOfTaskBar(QWidget* window) {
  if (window == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return;
  // Qt keeps the states it finds on an unmapped window and adds its own when it maps it.
  const std::array<xcb_atom_t, 2> states{Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                         Atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
  const xcb_atom_t netWmState = Atom(connection, "_NET_WM_STATE");
  if (netWmState == XCB_ATOM_NONE || states[0] == XCB_ATOM_NONE || states[1] == XCB_ATOM_NONE) return;
  // winId() creates the native window if none exists yet, so this works before the first show.
  const auto id = static_cast<xcb_window_t>(window->window()->winId());
  // Replaces the whole state list; 32 is bits per item, so the length is 2 atoms, not 8 bytes.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netWmState, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(states.size()), states.data());
  xcb_flush(connection);
}

}  // namespace thump
