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

#include <cstdlib>
#include <cstring>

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

}  // namespace

void ReleaseHiddenWindow(QWidget* window) {
  if (window == nullptr || window->isVisible() || !detail::OnWayland()) return;
  if (QWindow* handle = window->windowHandle()) handle->destroy();
}

void ChooseWaylandFrames() {
  if (!detail::OnWayland()) return;
  if (DropClientFrames([](const char* name) { return std::getenv(name); }, CompositorDrawsFrames())) {
    setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 1);
  }
}

}  // namespace thump
