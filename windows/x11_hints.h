#pragma once

class QWidget;

namespace thump {

/// Asks the window manager to keep top-level `window` out of the task bar and the pager.
/// Call it before each show: a window manager forgets the state when a window is hidden.
/// Does nothing off X11.
void KeepOutOfTaskBar(QWidget* window);

}  // namespace thump
