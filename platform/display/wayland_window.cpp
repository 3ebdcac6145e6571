// What the game tells a Wayland compositor beyond what Qt does: exact titles, and whether
// Qt's own frames are needed at all.
#include "platform/display/native_window.h"
#include "platform/display/window_manager.h"
#include "platform/display/session_choice.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace thump {
namespace detail {

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

bool WriteWaylandTitle(QWidget* window, const QString& title) {
  if (window == nullptr || !OnWayland()) return false;
  QWindow* handle = window->windowHandle();
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (handle == nullptr || handle->handle() == nullptr || native == nullptr) return false;
  auto* toplevel = static_cast<xdg_toplevel*>(native->nativeResourceForWindow("xdg_toplevel", handle));
  if (toplevel == nullptr) return false;
  // libwayland ends the connection on a message over 4 KiB; 1300 UTF-16 units stay below it.
  xdg_toplevel_set_title(toplevel, title.left(1300).toUtf8().constData());
  return true;
}

bool UnsetWaylandMaximized(QWindow* window) {
  if (window == nullptr || window->handle() == nullptr || !OnWayland()) return false;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (native == nullptr) return false;
  auto* toplevel = static_cast<xdg_toplevel*>(native->nativeResourceForWindow("xdg_toplevel", window));
  if (toplevel == nullptr) return false;
  xdg_toplevel_unset_maximized(toplevel);
  return true;
}

}  // namespace detail

namespace {

void OnGlobal(void* data, wl_registry* /*registry*/, std::uint32_t /*name*/, const char* interface,
              std::uint32_t /*version*/) {
  if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) *static_cast<bool*>(data) = true;
}

void OnGlobalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

// Asks the compositor, on a queue of our own so Qt's events are left alone, whether it offers to
// draw the frames of windows (xdg-decoration).
bool CompositorDrawsFrames() {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (native == nullptr) return false;
  auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
  if (display == nullptr) return false;
  wl_event_queue* queue = wl_display_create_queue(display);
  if (queue == nullptr) return false;
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  bool offered = false;
  if (wrapper != nullptr) {
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    static const wl_registry_listener listener{&OnGlobal, &OnGlobalRemove};
    wl_registry_add_listener(registry, &listener, &offered);
    if (wl_display_roundtrip_queue(display, queue) < 0) offered = false;
    wl_registry_destroy(registry);
  }
  wl_event_queue_destroy(queue);
  return offered;
}

// Whether a unix socket at `path` (abstract when `abstract`) takes a connection.
bool Answers(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  if (path.empty() || path.size() + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A path's terminating NUL is part of its length; an abstract name is exactly its bytes.
  const auto length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  const bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  close(fd);
  return answered;
}

// Whether the session bus Qt would reach (the address in DBUS_SESSION_BUS_ADDRESS, or the runtime
// directory's "bus" without one) takes a connection. An address of another kind than a unix socket
// counts as reachable: it is not ours to doubt.
bool SessionBusReachable() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && *runtime != '\0' && Answers(std::string(runtime) + "/bus", false);
  }
  std::string_view rest(address);
  while (!rest.empty()) {
    const std::size_t semicolon = rest.find(';');
    const std::string_view entry = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    if (entry.substr(0, 5) != "unix:") return true;
    std::string_view keys = entry.substr(5);
    while (!keys.empty()) {
      const std::size_t comma = keys.find(',');
      const std::string_view key = keys.substr(0, comma);
      keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
      // Escaped characters (%xx) are rare in these paths; such an address is left to Qt.
      if (key.find('%') != std::string_view::npos) return true;
      if (key.substr(0, 5) == "path=" && Answers(std::string(key.substr(5)), false)) return true;
      if (key.substr(0, 9) == "abstract=" && Answers(std::string(key.substr(9)), true)) return true;
      if (key.substr(0, 4) != "path" && key.substr(0, 8) != "abstract" && key.substr(0, 5) != "guid=") return true;
    }
  }
  return false;
}

}  // namespace

void ReleaseHiddenWindow(QWidget* window) {
  if (window == nullptr || window->isVisible() || !detail::OnWayland()) return;
  if (QWindow* handle = window->windowHandle()) handle->destroy();
}

void ChooseWaylandFrames() {
  if (!detail::OnWayland()) return;
  const EnvLookup env = [](const char* name) { return std::getenv(name); };
  if (DropClientFrames(env, CompositorDrawsFrames())) {
    setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 1);
    return;
  }
  // Qt reads this as it makes each window's frame, after this call.
  const std::string plugin = ChooseFramePlugin(env, SessionBusReachable());
  if (!plugin.empty()) setenv("QT_WAYLAND_DECORATION", plugin.c_str(), 1);
}

}  // namespace thump
