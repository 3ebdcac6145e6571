#pragma once
// What the game asks of the window manager or compositor beyond what Qt asks: the X11 side is in
// x11_window.cpp, the Wayland side in wayland_window.cpp.

#include <QString>

class QWidget;

namespace thump {

/// Sets the caption of top-level `window` to exactly `title`. Qt would append
/// the application display name and would replace an empty title by the
/// application name; on X11 this writes the title the window manager reads
/// directly. It works before and after the window is shown; call it after any
/// other title change, which would bring Qt's own title back.
void SetExactWindowTitle(QWidget* window, const QString& title);

/// Switches the C library's character type to UTF-8 where the locale has another (the C locale,
/// when LANG is unset): Qt keeps every text in UTF-8 whatever the locale, but Xlib converts the
/// windows' legacy title, WM_NAME, by the character type. Call it right after the QApplication is
/// built, which applies the environment's locale. Where no UTF-8 locale exists, SetExactWindowTitle
/// writes WM_NAME in Latin-1, or leaves it out for a title Latin-1 cannot hold.
void UseUtf8CharacterType();

/// Asks the window manager to keep top-level `window` out of the task bar and the pager.
/// Call it before each show: a window manager forgets the state when a window is hidden.
/// Wayland has no such request; there `window` becomes a dialog of `owner` (when given and
/// shown), which compositors keep over it and group with it.
void KeepOutOfTaskBar(QWidget* window, QWidget* owner = nullptr);

/// On Wayland, where the compositor draws the windows' frames itself, turns Qt's own frames off,
/// and with them the GL stack Qt 6.4 loads for them (Qt 6.8 draws its frames without GL, so there
/// it saves only Qt's buttons the game has no use for). Does nothing elsewhere, or when the player set
/// either variable that chooses this. Call it after the QApplication is built, before any window
/// is shown.
void ChooseWaylandFrames();

}  // namespace thump
