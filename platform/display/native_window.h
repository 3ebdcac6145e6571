#pragma once
// The windowing system's side of exact titles, shared by the X11 and the Wayland files.

#include <QString>

class QWidget;

namespace thump::detail {

/// True when Qt runs on its Wayland plugin.
bool OnWayland();

/// Sends `title` as it is to the compositor through top-level `window`'s own xdg_toplevel, which Qt
/// fills in only while the window is shown. False when there is none (not on Wayland, or hidden).
bool WriteWaylandTitle(QWidget* window, const QString& title);

}  // namespace thump::detail
