#pragma once
// The windowing system's side of exact titles, shared by the X11 and the Wayland files.

#include <QString>

class QWidget;
class QWindow;

namespace thump::detail {

/// True when Qt runs on its Wayland plugin.
bool OnWayland();

/// Sends `title` as it is to the compositor through top-level `window`'s own xdg_toplevel, which Qt
/// fills in only while the window is shown. False when there is none (not on Wayland, or hidden).
bool WriteWaylandTitle(QWidget* window, const QString& title);

// Asks the compositor to leave the maximised state of `window` at once, whatever Qt holds as granted.
// False where there is no such toplevel (not on Wayland, not shown).
bool UnsetWaylandMaximized(QWindow* window);

}  // namespace thump::detail
