// The game's platform plugin: X11 first in a Wayland session with an X server, and the player's own
// QT_QPA_PLATFORM (or Wayland frame settings) always win.
#include "platform/display/session_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace thump {
namespace {

using Env = std::map<std::string, std::string>;

// The returned lookup holds `env` by reference and hands out pointers into its strings, so the map
// must outlive the lookup and stay unchanged while a result is in use. The loops below meet this:
// each passes a map from its `cases` array, which lives until the test ends.
EnvLookup LookIn(const Env& env) {
  return [&env](const char* name) -> const char* {
    // The key type is std::string, so `name` is turned into one for the search and must not be
    // null.
    const auto found = env.find(name);
    // Like getenv, a missing name gives null and a name set to nothing gives "". The tables need
    // both: under KDE an empty QT_QPA_PLATFORMTHEME expects true, an absent one false.
    return found != env.end() ? found->second.c_str() : nullptr;
  };
}

struct PluginCase {
  const char* what;
  Env env;
  // Empty means no plugin is picked. "xcb;wayland" is Qt's list form, tried from left to right, so
  // Wayland is still there if X11 fails to load.
  std::string plugin;
};

// A plugin is expected only when three things hold: QT_QPA_PLATFORM is unset or empty,
// WAYLAND_DISPLAY or XDG_SESSION_TYPE tells of Wayland, and DISPLAY is not empty.
// XDG_SESSION_TYPE=wayland with DISPLAY=:0 gives "xcb;wayland"; without DISPLAY the result is "".
TEST(ChoosePlatformPlugin, FollowsTheSessionAndNeverOverridesThePlayer) {
  const PluginCase cases[] = {
      {"GNOME on Wayland with XWayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"},
                                          {"XDG_SESSION_TYPE", "wayland"}}, "xcb;wayland"},
      {"Wayland display alone names the session", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}},
       "xcb;wayland"},
      {"session type alone names it too", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, "xcb;wayland"},
      {"an empty QT_QPA_PLATFORM is no choice", {{"QT_QPA_PLATFORM", ""}, {"WAYLAND_DISPLAY", "w"},
                                                  {"DISPLAY", ":0"}}, "xcb;wayland"},
      {"the player asked for Wayland", {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "w"},
                                         {"DISPLAY", ":0"}}, ""},
      {"the player asked for X11", {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}}, ""},
      {"any plugin of the player's stands", {{"QT_QPA_PLATFORM", "offscreen"}, {"WAYLAND_DISPLAY", "w"},
                                              {"DISPLAY", ":0"}}, ""},
      {"Wayland with no X server", {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}}, ""},
      {"an empty DISPLAY is no X server", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}}, ""},
      {"an X11 session", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, ""},
      {"an empty WAYLAND_DISPLAY in an X11 session", {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":0"}}, ""},
      {"a tty session", {{"XDG_SESSION_TYPE", "tty"}}, ""},
      {"nothing at all", {}, ""},
  };
  for (const PluginCase& c : cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and `what` names the
    // row that failed.
    EXPECT_EQ(ChoosePlatformPlugin(LookIn(c.env)), c.plugin) << c.what;
  }
}

struct FramesCase {
  const char* what;
  Env env;
  // Passed as an argument of its own, since no environment variable in the table carries it.
  bool compositorDrawsFrames;
  bool drop;
};

// A player's variable counts by being set, not by its value: QT_WAYLAND_DISABLE_WINDOWDECORATION=0
// still expects false though the compositor draws frames.
TEST(DropClientFrames, OnlyWhereTheCompositorDrawsThemAndThePlayerChoseNothing) {
  const FramesCase cases[] = {
      {"the compositor draws frames", {}, true, true},
      {"the compositor draws none: Qt's frames are the only ones", {}, false, false},
      {"the player turned Qt's frames off", {{"QT_WAYLAND_DISABLE_WINDOWDECORATION", "1"}}, false, false},
      {"the player wants Qt's frames", {{"QT_WAYLAND_DISABLE_WINDOWDECORATION", "0"}}, true, false},
      {"the player chose a buffer integration", {{"QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "wayland-egl"}}, true,
       false},
  };
  for (const FramesCase& c : cases) {
    EXPECT_EQ(DropClientFrames(LookIn(c.env), c.compositorDrawsFrames), c.drop) << c.what;
  }
}

struct ThemeCase {
  const char* what;
  Env env;
  bool follow;
};

// Desktop names are matched as whole entries of a colon-separated list, ignoring case:
// "Plasma:KDE" and "kde" count as KDE, "KDEX:XKDE" does not. KDE_FULL_SESSION decides only where
// XDG_CURRENT_DESKTOP is absent.
TEST(FollowDesktopTheme, LeavesPlasmasThemeAloneUnlessThePlayerChoseOne) {
  const ThemeCase cases[] = {
      {"Plasma 6", {{"XDG_CURRENT_DESKTOP", "KDE"}, {"KDE_FULL_SESSION", "true"}, {"KDE_SESSION_VERSION", "6"}},
       false},
      {"KDE among other names", {{"XDG_CURRENT_DESKTOP", "Plasma:KDE"}}, false},
      {"KDE in lower case", {{"XDG_CURRENT_DESKTOP", "kde"}}, false},
      {"an old session names KDE by KDE_FULL_SESSION alone", {{"KDE_FULL_SESSION", "true"}}, false},
      {"the player chose Plasma's theme", {{"XDG_CURRENT_DESKTOP", "KDE"}, {"QT_QPA_PLATFORMTHEME", "kde"}}, true},
      {"an empty choice is the player's too", {{"XDG_CURRENT_DESKTOP", "KDE"}, {"QT_QPA_PLATFORMTHEME", ""}}, true},
      {"GNOME", {{"XDG_CURRENT_DESKTOP", "GNOME"}}, true},
      {"XDG_CURRENT_DESKTOP wins over KDE_FULL_SESSION", {{"XDG_CURRENT_DESKTOP", "GNOME"}, {"KDE_FULL_SESSION", "true"}},
       true},
      {"a name that only contains KDE", {{"XDG_CURRENT_DESKTOP", "KDEX:XKDE"}}, true},
      {"an empty entry in the list", {{"XDG_CURRENT_DESKTOP", "GNOME::"}}, true},
      {"no desktop at all", {}, true},
  };
  for (const ThemeCase& c : cases) {
    EXPECT_EQ(FollowDesktopTheme(LookIn(c.env)), c.follow) << c.what;
  }
}

struct FramePluginCase {
  const char* what;
  Env env;
  bool portal;  // what the bus would answer
  // Empty leaves the choice of frames as it is.
  std::string plugin;
  bool asks;  // whether the bus is asked at all
};

// The bus matters only on GNOME with QT_WAYLAND_DECORATION unset. There, no portal expects
// "bradient" and a portal expects "".
TEST(ChooseFramePlugin, PlainFramesWhereGnomesFramesWouldHaveNoButtons) {
  const FramePluginCase cases[] = {
      {"GNOME without a session bus or its portal", {{"XDG_CURRENT_DESKTOP", "GNOME"}}, false, "bradient", true},
      {"GNOME among other names, in any case", {{"XDG_CURRENT_DESKTOP", "ubuntu:gnome"}}, false, "bradient", true},
      {"GNOME with its portal: the portal gives the buttons", {{"XDG_CURRENT_DESKTOP", "GNOME"}}, true, "", true},
      {"the player chose the frames", {{"XDG_CURRENT_DESKTOP", "GNOME"}, {"QT_WAYLAND_DECORATION", "adwaita"}}, false,
       "", false},
      {"another desktop: Qt's plain frames already", {{"XDG_CURRENT_DESKTOP", "KDE"}}, false, "", false},
      {"a name that only contains GNOME", {{"XDG_CURRENT_DESKTOP", "GNOME-Classic"}}, false, "", false},
      {"no desktop named", {}, false, "", false},
  };
  for (const FramePluginCase& c : cases) {
    // Declared inside the loop, so a query made for one row cannot count for the next.
    bool asked = false;
    // Stands in for the bus query: it records that it was called, then gives the row's answer.
    const auto portal = [&] {
      asked = true;
      return c.portal;
    };
    EXPECT_EQ(ChooseFramePlugin(LookIn(c.env), portal), c.plugin) << c.what;
    // Checked after the call above, which is what may set `asked`. The plugin alone cannot show
    // this: GNOME with its portal and KDE both expect "", but only the first may query the bus.
    EXPECT_EQ(asked, c.asks) << c.what;
  }
}

}  // namespace
}  // namespace thump
