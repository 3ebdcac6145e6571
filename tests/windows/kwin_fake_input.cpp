// Drives KWin's pointer and keyboard from a Wayland client, as xdotool does on X11: KWin takes input from
// clients through its fake-input interface (org_kde_kwin_fake_input), open to every client when KWin runs
// with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1.
//
// usage: kwin_fake_input STEP...   (on the compositor of WAYLAND_DISPLAY)
//   move X Y    the pointer to X,Y of the compositor's space
//   click       a press and release of the left button
//   key CODE    a press and release of the key of that evdev code (30 is A, 1 Esc, 57 Space)
//   wait MS     that many milliseconds
// Exits 0 once KWin has taken every step, 1 with a message on any fault.
#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The interface's requests, in its order; each carries the version it came with.
const wl_message kRequests[] = {
    {"authenticate", "ss", nullptr},
    {"pointer_motion", "ff", nullptr},
    {"button", "uu", nullptr},
    {"axis", "uf", nullptr},
    {"touch_down", "2uff", nullptr},
    {"touch_motion", "2uff", nullptr},
    {"touch_up", "2u", nullptr},
    {"touch_cancel", "2", nullptr},
    {"touch_frame", "2", nullptr},
    {"pointer_motion_absolute", "3ff", nullptr},
    {"keyboard_key", "4uu", nullptr},
};
enum Request : uint32_t { kAuthenticate = 0, kPointerMotion = 1, kButton = 2, kMotionAbsolute = 9, kKeyboardKey = 10 };
const wl_interface kFakeInput = {"org_kde_kwin_fake_input", 4, 11, kRequests, 0, nullptr};

constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT

struct Globals {
  wl_proxy* fake_input = nullptr;
  uint32_t version = 0;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, kFakeInput.name) != 0 || globals->fake_input != nullptr) return;
  globals->version = version < 4 ? version : 4;
  globals->fake_input =
      static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kFakeInput, globals->version));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

int Fail(const char* what) {
  std::fprintf(stderr, "kwin_fake_input: %s\n", what);
  return 1;
}

bool Number(const char* text, long* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0';
}

void Sleep(long ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void Nudge(wl_proxy* fake_input) {
  wl_proxy_marshal(fake_input, kPointerMotion, wl_fixed_from_int(1), wl_fixed_from_int(0));
  wl_proxy_marshal(fake_input, kPointerMotion, wl_fixed_from_int(-1), wl_fixed_from_int(0));
}

}  // namespace

int main(int argc, char** argv) {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return Fail("cannot reach the compositor of WAYLAND_DISPLAY");
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  if (wl_display_roundtrip(display) < 0) return Fail("the compositor ended the connection");
  if (globals.fake_input == nullptr) return Fail("the compositor offers no org_kde_kwin_fake_input");
  wl_proxy_marshal(globals.fake_input, kAuthenticate, "thumpaloo tests", "drives the game as a player");

  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    long a = 0;
    long b = 0;
    if (step == "move" && i + 2 < argc && Number(argv[i + 1], &a) && Number(argv[i + 2], &b)) {
      if (globals.version < 3) return Fail("this KWin cannot place the pointer");
      wl_proxy_marshal(globals.fake_input, kMotionAbsolute, wl_fixed_from_int(static_cast<int>(a)),
                       wl_fixed_from_int(static_cast<int>(b)));
      i += 2;
    } else if (step == "click") {
      // Each change of the button is followed by a step aside and back: KWin 6 ends a pointer frame for
      // its clients on motion but not on a button, and Xwayland holds a button back until the frame ends.
      wl_proxy_marshal(globals.fake_input, kButton, kLeftButton, 1u);
      Nudge(globals.fake_input);
      wl_display_roundtrip(display);
      Sleep(80);  // held as a hand holds it
      wl_proxy_marshal(globals.fake_input, kButton, kLeftButton, 0u);
      Nudge(globals.fake_input);
    } else if (step == "key" && i + 1 < argc && Number(argv[i + 1], &a) && a > 0) {
      if (globals.version < 4) return Fail("this KWin takes no keys from clients");
      wl_proxy_marshal(globals.fake_input, kKeyboardKey, static_cast<uint32_t>(a), 1u);
      wl_display_roundtrip(display);
      Sleep(40);
      wl_proxy_marshal(globals.fake_input, kKeyboardKey, static_cast<uint32_t>(a), 0u);
      ++i;
    } else if (step == "wait" && i + 1 < argc && Number(argv[i + 1], &a) && a >= 0) {
      Sleep(a);
      ++i;
    } else {
      std::fprintf(stderr, "kwin_fake_input: cannot read step '%s'\n", argv[i]);
      return 2;
    }
    if (wl_display_roundtrip(display) < 0) return Fail("the compositor ended the connection");
  }
  wl_proxy_destroy(globals.fake_input);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
