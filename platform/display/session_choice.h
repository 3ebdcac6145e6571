#pragma once

#include <functional>
#include <string>

namespace thump {

/// Reads one environment variable: null when it is unset.
using EnvLookup = std::function<const char*(const char* name)>;

/// The Qt platform plugins the game asks for, as a QT_QPA_PLATFORM value, or empty to leave Qt's own
/// choice. In a Wayland session with an X server at hand it is "xcb;wayland": X11 first (exact titles,
/// the desktop's own frames, the splash out of the task bar, the given placement), native Wayland if
/// the X server cannot be reached. A QT_QPA_PLATFORM of the player's own always stands.
std::string ChoosePlatformPlugin(const EnvLookup& env);

/// Sets QT_QPA_PLATFORM from ChoosePlatformPlugin on the process environment. Call it before the
/// QApplication is built.
void ApplyPlatformChoice();

/// Whether Qt should leave the desktop's platform theme alone. In a KDE session Qt loads Plasma's theme
/// plugin, which brings dozens of KDE libraries, Qt Quick and Mesa's GL stack into a program that draws
/// every window itself: about three times the memory. False there, unless the player chose a theme
/// (QT_QPA_PLATFORMTHEME); the game then runs on Qt's plain theme, as on a desktop of a window manager alone.
bool FollowDesktopTheme(const EnvLookup& env);

/// The plugin that draws Qt's own window frames on Wayland, as a QT_WAYLAND_DECORATION value, or empty to
/// leave Qt's choice. In a GNOME session Qt 6.8 and newer draw GNOME-like frames whose buttons come only
/// from the desktop's settings portal on the session bus: without a bus, or a bus without the portal, they
/// have no button at all, not even close. There the game asks for Qt's plain frames ("bradient"), which
/// always have one. `portalReachable` says whether the portal answers; it is asked only in a GNOME
/// session. The player's QT_WAYLAND_DECORATION always stands.
std::string ChooseFramePlugin(const EnvLookup& env, const std::function<bool()>& portalReachable);

/// Whether the game turns Qt's own window frames off on Wayland: only where the compositor draws
/// frames itself, and never against QT_WAYLAND_DISABLE_WINDOWDECORATION or
/// QT_WAYLAND_CLIENT_BUFFER_INTEGRATION set by the player. Qt 6.4 draws its frames only with an EGL
/// display at hand, so turning them off also keeps the GL stack out of a program that draws with
/// the raster engine.
bool DropClientFrames(const EnvLookup& env, bool compositorDrawsFrames);

}  // namespace thump
