// What the game tells a Wayland compositor beyond what Qt does: exact titles, whether Qt's own
// frames are needed at all, and which windows are dialogs of another.
#include "platform/display/native_window.h"
#include "platform/display/window_manager.h"
#include "platform/display/session_choice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEvent>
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

namespace {

// The xdg_toplevel Qt made for `window`, which exists only while it is shown; null elsewhere.
xdg_toplevel* ToplevelOf(QWindow* window) {
  if (window == nullptr || window->handle() == nullptr || !OnWayland()) return nullptr;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (native == nullptr) return nullptr;
  return static_cast<xdg_toplevel*>(native->nativeResourceForWindow("xdg_toplevel", window));
}

}  // namespace

bool WriteWaylandTitle(QWidget* window, const QString& title) {
  xdg_toplevel* toplevel = window != nullptr ? ToplevelOf(window->windowHandle()) : nullptr;
  if (toplevel == nullptr) return false;
  // libwayland ends the connection on a message over 4 KiB; 1300 UTF-16 units stay below it.
  xdg_toplevel_set_title(toplevel, title.left(1300).toUtf8().constData());
  return true;
}

bool UnsetWaylandMaximized(QWindow* window) {
  xdg_toplevel* toplevel = ToplevelOf(window);
  if (toplevel == nullptr) return false;
  xdg_toplevel_unset_maximized(toplevel);
  return true;
}

}  // namespace detail

namespace {

// GTK's private protocol, which GNOME's compositor reads to tell a modal dialog from an ordinary
// window of its program: only the two requests used here, in the protocol's own order. The tables
// stay internal, so that a GTK loaded by a Qt theme plugin keeps its own.
const wl_interface* kNoTypes[6] = {};
const wl_message kGtkSurfaceRequests[] = {{"set_dbus_properties", "?s?s?s?s?s?s", kNoTypes},
                                          {"set_modal", "", kNoTypes}};
const wl_message kGtkSurfaceEvents[] = {{"configure", "a", kNoTypes}};
const wl_interface kGtkSurfaceInterface = {"gtk_surface1", 1, 2, kGtkSurfaceRequests, 1, kGtkSurfaceEvents};
const wl_interface* kGetSurfaceTypes[] = {&kGtkSurfaceInterface, &wl_surface_interface};
const wl_message kShellRequests[] = {{"get_gtk_surface", "no", kGetSurfaceTypes}};
const wl_message kShellEvents[] = {{"capabilities", "u", kNoTypes}};
const wl_interface kGtkShellInterface = {"gtk_shell1", 1, 1, kShellRequests, 1, kShellEvents};
constexpr std::uint32_t kGetGtkSurface = 0;
constexpr std::uint32_t kSetModal = 1;

// What the compositor offers, as far as the game asks.
struct Globals {
  bool decorations = false;  // it draws windows' frames (xdg-decoration)
  bool dialogs = false;      // it takes a dialog role from xdg-dialog, which Qt may send itself
  std::uint32_t gtkShell = 0;  // the name of GTK's shell global, 0 without one
  wl_proxy* gtkShellBound = nullptr;  // that global, bound where GTK's dialog role is the only one offered
};

void OnGlobal(void* data, wl_registry* /*registry*/, std::uint32_t name, const char* interface,
              std::uint32_t /*version*/) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) globals->decorations = true;
  if (std::strcmp(interface, "xdg_wm_dialog_v1") == 0) globals->dialogs = true;
  if (std::strcmp(interface, "gtk_shell1") == 0) globals->gtkShell = name;
}

void OnGlobalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

wl_display* Display() {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (native == nullptr) return nullptr;
  return static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
}

// Lists the compositor's globals on a queue of our own, so Qt's events are left alone, and binds GTK's
// shell where it offers that but not xdg-dialog (on Qt's queue, which drops its events).
Globals ReadGlobals() {
  Globals globals;
  wl_display* display = Display();
  if (display == nullptr) return globals;
  wl_event_queue* queue = wl_display_create_queue(display);
  if (queue == nullptr) return globals;
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  if (wrapper != nullptr) {
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    static const wl_registry_listener listener{&OnGlobal, &OnGlobalRemove};
    wl_registry_add_listener(registry, &listener, &globals);
    if (wl_display_roundtrip_queue(display, queue) < 0) globals = Globals{};
    if (globals.gtkShell != 0 && !globals.dialogs) {
      globals.gtkShellBound =
          static_cast<wl_proxy*>(wl_registry_bind(registry, globals.gtkShell, &kGtkShellInterface, 1));
      if (globals.gtkShellBound != nullptr) wl_proxy_set_queue(globals.gtkShellBound, nullptr);
    }
    wl_registry_destroy(registry);
  }
  wl_event_queue_destroy(queue);
  return globals;
}

// Both choices at start-up read the same globals: one round trip.
const Globals& CompositorGlobals() {
  static const Globals globals = ReadGlobals();
  return globals;
}

// Qt gives a dialog's surface its parent, but GNOME 43's compositor still takes it for an ordinary
// window: placed anywhere, beside or below the window it belongs to. Marked modal before its first
// frame (GTK's protocol has no other dialog role), it is centred over its parent and kept over it;
// that holds for the About splash too, which has a parent but no modality. Where xdg-dialog is
// offered the compositor reads the dialog role from there instead.
class DialogsOverParent final : public QObject {
 public:
  DialogsOverParent(QObject* parent, wl_proxy* gtkShell) : QObject(parent), gtkShell_(gtkShell) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt has made the window's xdg_toplevel, with its parent, and sent no frame yet.
    if (event->type() != QEvent::ShowToParent || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow()) return false;
    QWindow* handle = widget->windowHandle();
    if (handle == nullptr || handle->transientParent() == nullptr) return false;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* surface = static_cast<wl_proxy*>(native->nativeResourceForWindow("surface", handle));
    // A surface is marked once: the compositor refuses a second GTK surface for it.
    if (surface == nullptr || surface == marked_) return false;
    wl_proxy* gtkSurface =
        wl_proxy_marshal_constructor(gtkShell_, kGetGtkSurface, &kGtkSurfaceInterface, nullptr, surface);
    if (gtkSurface == nullptr) return false;
    wl_proxy_marshal(gtkSurface, kSetModal);
    // Its one event would reach no listener; the compositor lets go of it with the surface.
    wl_proxy_destroy(gtkSurface);
    marked_ = surface;
    return false;
  }

 private:
  wl_proxy* gtkShell_;
  wl_proxy* marked_ = nullptr;
};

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

// Whether the desktop's settings portal, which Qt's GNOME frames take their buttons from, is on the
// session bus or would be started by it. Asked only in a GNOME session, after SessionBusReachable: Qt
// would warn of a bus it cannot connect to.
bool DesktopPortalReachable() {
  if (!SessionBusReachable()) return false;
  const QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
  if (names == nullptr) return false;
  const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
  const QDBusReply<bool> running = names->isServiceRegistered(portal);
  if (running.isValid() && running.value()) return true;
  const QDBusReply<QStringList> startable = names->activatableServiceNames();
  return startable.isValid() && startable.value().contains(portal);
}

}  // namespace

void ReleaseHiddenWindow(QWidget* window) {
  if (window == nullptr || window->isVisible() || !detail::OnWayland()) return;
  if (QWindow* handle = window->windowHandle()) handle->destroy();
}

void ChooseWaylandFrames() {
  if (!detail::OnWayland()) return;
  const EnvLookup env = [](const char* name) { return std::getenv(name); };
  if (DropClientFrames(env, CompositorGlobals().decorations)) {
    setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 1);
    return;
  }
  // Qt reads this as it makes each window's frame, after this call.
  const std::string plugin = ChooseFramePlugin(env, DesktopPortalReachable);
  if (!plugin.empty()) setenv("QT_WAYLAND_DECORATION", plugin.c_str(), 1);
}

void KeepDialogsOverOwner() {
  if (!detail::OnWayland() || QCoreApplication::instance() == nullptr) return;
  static bool done = false;
  if (done) return;
  done = true;
  wl_proxy* gtkShell = CompositorGlobals().gtkShellBound;
  if (gtkShell == nullptr) return;
  QCoreApplication::instance()->installEventFilter(new DialogsOverParent(QCoreApplication::instance(), gtkShell));
}

}  // namespace thump
