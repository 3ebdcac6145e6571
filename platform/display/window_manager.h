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

/// True on X11 under KWin, which hides a window of the splash type on a left click without passing
/// the click on, gives it no keyboard, and centres it as a transient of the program: a splash that waits
/// for a click or a key must be an ordinary frameless window there.
bool SplashNeedsOrdinaryWindow();

/// Call after hiding top-level `window` that other windows stay up beside. On Wayland it lets go of the
/// window's surface as well, so that the compositor hands the keyboard to the window under it (weston
/// does so only when the surface that had it is gone, not when it is merely unmapped); Qt makes a new
/// one at the next show. Does nothing elsewhere, or while `window` is shown.
void ReleaseHiddenWindow(QWidget* window);

/// On Wayland, where the compositor draws the windows' frames itself, turns Qt's own frames off,
/// and with them the GL stack Qt 6.4 loads for them (Qt 6.8 draws its frames without GL, so there
/// it saves only Qt's buttons the game has no use for). Does nothing elsewhere, or when the player set
/// either variable that chooses this. Call it after the QApplication is built, before any window
/// is shown.
void ChooseWaylandFrames();

/// Where Qt would draw the frame of top-level `box` itself (on Wayland, unless Qt's frames are off), gives
/// it a title bar of the game's own instead: its title, a close button that answers as Esc does, a drag
/// that moves it; Qt's frames would offer minimise and maximise, which a question box has no use for. Does
/// nothing elsewhere. Call it before the box is first shown.
void UseOwnTitleBar(QWidget* box);

/// On Wayland, where the compositor takes a dialog's role only through GTK's shell protocol (GNOME 43;
/// GNOME 48 and others read xdg-dialog or the parent alone), marks each window with a parent (the
/// question boxes, the About splash) as a modal dialog there, so that it comes up centred over that
/// parent. Call it after the QApplication is built, before any window is shown.
void KeepDialogsOverOwner();

/// In a KDE session, where Qt would load Plasma's platform theme with its libraries and GL, makes Qt use
/// its own plain theme, unless the player chose a theme (see FollowDesktopTheme). Call it before the
/// QApplication is built.
void ChooseDesktopTheme();

/// Keeps every top-level window of the game from being maximised or made full screen, whoever asks: Qt's
/// own title bars offer it to fixed-size windows too. Call it once the QApplication is built.
void KeepWindowsUnmaximised();

/// Silences the warnings Qt writes in normal play on GNOME: text-input focus on Wayland at every change of
/// focus, and a session bus it could not reach; the player's QT_LOGGING_RULES still wins. Call it before the
/// QApplication is built, which writes the second.
void QuietDesktopWarnings();

}  // namespace thump
