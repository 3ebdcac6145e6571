#include "platform/display/session_choice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace thump {
namespace {

bool IsSet(const EnvLookup& env, const char* name) {
  const char* value = env(name);
  return value != nullptr && *value != '\0';
}

bool Is(const EnvLookup& env, const char* name, const char* wanted) {
  const char* value = env(name);
  return value != nullptr && std::strcmp(value, wanted) == 0;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the colon-separated list of desktop names `desktops` holds `wanted`, in any case.
bool NamesDesktop(const char* desktops, std::string_view wanted) {
  if (desktops == nullptr) return false;
  std::string_view rest(desktops);
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view name = rest.substr(0, colon);
    if (name.size() == wanted.size() &&
        std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) { return Lower(a) == Lower(b); })) {
      return true;
    }
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

std::string ChoosePlatformPlugin(const EnvLookup& env) {
  // Qt takes an empty QT_QPA_PLATFORM for none, and so does the game.
  if (IsSet(env, "QT_QPA_PLATFORM")) return {};
  const bool wayland = IsSet(env, "WAYLAND_DISPLAY") || Is(env, "XDG_SESSION_TYPE", "wayland");
  if (wayland && IsSet(env, "DISPLAY")) return "xcb;wayland";
  return {};
}

void ApplyPlatformChoice() {
  const std::string plugin = ChoosePlatformPlugin([](const char* name) { return std::getenv(name); });
  if (!plugin.empty()) setenv("QT_QPA_PLATFORM", plugin.c_str(), 1);
}

bool FollowDesktopTheme(const EnvLookup& env) {
  if (env("QT_QPA_PLATFORMTHEME") != nullptr) return true;
  // Qt reads the desktop from XDG_CURRENT_DESKTOP, a colon-separated list, and only without it from
  // KDE_FULL_SESSION; any KDE in the list makes it try Plasma's plugin.
  const char* desktops = env("XDG_CURRENT_DESKTOP");
  if (desktops == nullptr || *desktops == '\0') return !IsSet(env, "KDE_FULL_SESSION");
  return !NamesDesktop(desktops, "kde");
}

std::string ChooseFramePlugin(const EnvLookup& env, const std::function<bool()>& portalReachable) {
  if (env("QT_WAYLAND_DECORATION") != nullptr) return {};
  // Qt picks its GNOME-like frames only where the desktop's names include GNOME.
  const char* desktops = env("XDG_CURRENT_DESKTOP");
  if (desktops == nullptr || !NamesDesktop(desktops, "GNOME")) return {};
  return portalReachable() ? "" : "bradient";
}

bool DropClientFrames(const EnvLookup& env, bool compositorDrawsFrames) {
  // Either variable set by the player means they chose how Qt draws; leave it.
  if (env("QT_WAYLAND_DISABLE_WINDOWDECORATION") != nullptr) return false;
  if (env("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION") != nullptr) return false;
  return compositorDrawsFrames;
}

}  // namespace thump
