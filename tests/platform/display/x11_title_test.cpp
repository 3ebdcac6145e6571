// Under a real X server: the title the window manager reads is exactly the one given.
#include "platform/runtime/message_boxes.h"
#include "platform/display/window_manager.h"
#include "tests/platform/test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <langinfo.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace thump {
namespace {

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      Connection(), xcb_intern_atom(Connection(), 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// The bytes of a window's text property, as a window manager would read them.
std::string Property(xcb_window_t window, xcb_atom_t property, xcb_connection_t* connection) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
  std::string value;
  if (reply != nullptr) {
    value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                 static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  }
  std::free(reply);
  return value;
}

std::string Property(xcb_window_t window, const char* name) { return Property(window, Atom(name), Connection()); }

// A text property's type by name ("" when the window has none) and its bytes.
struct TypedText {
  std::string type;
  std::string bytes;
  bool operator==(const TypedText&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TypedText& text) {
  out << (text.type.empty() ? "(none)" : text.type) << " \"";
  for (const unsigned char c : text.bytes) {
    if (c >= 0x20 && c < 0x7f) out << c;
    else out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
  }
  return out << '"';
}

TypedText TypedProperty(xcb_window_t window, const char* name) {
  xcb_connection_t* connection = Connection();
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
  TypedText text;
  if (reply != nullptr && reply->type != XCB_ATOM_NONE) {
    text.bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                      static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    xcb_get_atom_name_reply_t* atom =
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, reply->type), nullptr);
    if (atom != nullptr) text.type.assign(xcb_get_atom_name_name(atom), static_cast<std::size_t>(xcb_get_atom_name_name_length(atom)));
    std::free(atom);
  }
  std::free(reply);
  return text;
}

// The C library's character type, for one test and back.
class CharacterType {
 public:
  explicit CharacterType(const char* name) : old_(std::setlocale(LC_CTYPE, nullptr)) { std::setlocale(LC_CTYPE, name); }
  ~CharacterType() { std::setlocale(LC_CTYPE, old_.c_str()); }
  CharacterType(const CharacterType&) = delete;
  CharacterType& operator=(const CharacterType&) = delete;

 private:
  std::string old_;
};

std::string Codeset() { return nl_langinfo(CODESET); }

struct Titles {
  std::string netWmName;
  std::string wmName;
};

Titles TitlesOfBox(const std::string& title) {
  Titles titles;
  QtMessageBoxes boxes;
  testing_support::WhenBoxShown([&](QMessageBox* box) {
    const auto id = static_cast<xcb_window_t>(box->winId());
    titles.netWmName = Property(id, "_NET_WM_NAME");
    titles.wmName = Property(id, "WM_NAME");
    box->accept();
  });
  boxes.ShowMessage("x", kStyleOk, title);
  return titles;
}

class X11Title : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Connection() == nullptr) GTEST_SKIP() << "not on X11";
    QGuiApplication::setApplicationDisplayName("Thumpaloo");
  }
  void TearDown() override { QGuiApplication::setApplicationDisplayName(QString()); }
};

// The empty title stays empty on the real window, though an application display name is set.
TEST_F(X11Title, EmptyTitleStaysEmpty) {
  const Titles titles = TitlesOfBox("");
  EXPECT_EQ(titles.netWmName, "");
  EXPECT_EQ(titles.wmName, "");
}

// A Korean title gets no application name appended.
TEST_F(X11Title, TitleGetsNothingAppended) {
  EXPECT_EQ(TitlesOfBox("마침 대화상자").netWmName, "마침 대화상자");
  EXPECT_EQ(TitlesOfBox("Thumpaloo").netWmName, "Thumpaloo");
}

// SetExactWindowTitle works on any top-level window, before and after it is shown.
TEST_F(X11Title, ExactTitleOnAnyWindow) {
  QWidget window;
  SetExactWindowTitle(&window, QString());
  window.show();
  QApplication::processEvents();
  const auto id = static_cast<xcb_window_t>(window.winId());
  EXPECT_EQ(Property(id, "_NET_WM_NAME"), "");
  SetExactWindowTitle(&window, QStringLiteral("한번더!"));
  QApplication::processEvents();
  EXPECT_EQ(Property(id, "_NET_WM_NAME"), "한번더!");
}

// The legacy WM_NAME holds the title in any character type: in a UTF-8 one Xlib writes Latin-1 text or
// compound text (here KS C 5601, in its 7-bit form), where there is none the title goes as Latin-1 or
// not at all, never as UTF-8 bytes taken for Latin-1 ("ë§\302\210ì¹¨" for "마침").
TEST_F(X11Title, LegacyNameInAnyCharacterType) {
  struct Case {
    const char* ctype;
    const char* title;
    TypedText wmName;
  };
  const Case cases[] = {
      {"C.UTF-8", "Thumpaloo", {"STRING", "Thumpaloo"}},
      {"C.UTF-8", "Café", {"STRING", "Caf\xe9"}},
      {"C.UTF-8", "마침", {"COMPOUND_TEXT", "\x1b$(C86D'"}},
      {"C", "Thumpaloo", {"STRING", "Thumpaloo"}},
      {"C", "Café", {"STRING", "Caf\xe9"}},
      {"C", "마침", {}},
      {"C", "", {"STRING", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ctype) + ", " + c.title);
    const CharacterType ctype(c.ctype);
    QWidget window;
    SetExactWindowTitle(&window, QStringLiteral("before"));
    window.show();
    SetExactWindowTitle(&window, QString::fromUtf8(c.title));
    QApplication::processEvents();
    const auto id = static_cast<xcb_window_t>(window.winId());
    EXPECT_EQ(TypedProperty(id, "WM_NAME"), c.wmName);
    EXPECT_EQ(Property(id, "_NET_WM_NAME"), c.title);
  }
}

// The game's start switches a character type other than UTF-8 to UTF-8 and leaves a UTF-8 one as it is.
TEST_F(X11Title, CharacterTypeBecomesUtf8) {
  for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
    SCOPED_TRACE(name);
    const CharacterType ctype(name);
    UseUtf8CharacterType();
    EXPECT_EQ(Codeset(), "UTF-8");
    if (std::string(name) == "C.UTF-8") {
      EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
    }
  }
}

// X windows inside `window`'s own, as `xwininfo -tree` lists them.
int XChildren(xcb_window_t window) {
  xcb_query_tree_reply_t* reply = xcb_query_tree_reply(Connection(), xcb_query_tree(Connection(), window), nullptr);
  const int count = reply != nullptr ? xcb_query_tree_children_length(reply) : -1;
  std::free(reply);
  return count;
}

// Widgets inside `window` that have a native window of their own.
int NativeChildren(const QWidget& window) {
  int count = 0;
  for (const QWidget* child : window.findChildren<QWidget*>()) {
    if (!child->isWindow() && child->internalWinId() != 0) ++count;
  }
  return count;
}

// A message box over the game's window leaves the window's menu bar and central widget without X windows
// of their own: each would be one more window to draw and a chance of flicker.
TEST_F(X11Title, BoxMakesNoOtherWidgetNative) {
  QMainWindow window;
  window.menuBar()->addMenu(QStringLiteral("게임"));
  window.setCentralWidget(new QWidget);
  SetExactWindowTitle(&window, QStringLiteral("Thumpaloo"));
  window.show();
  QApplication::processEvents();
  const auto id = static_cast<xcb_window_t>(window.winId());
  ASSERT_EQ(NativeChildren(window), 0);
  ASSERT_EQ(XChildren(id), 0);

  QtMessageBoxes boxes;
  boxes.SetParent(&window);
  for (const char* title : {"", "마침 대화상자"}) {
    SCOPED_TRACE(title);
    std::string shown = "(no box)";
    testing_support::WhenBoxShown([&](QMessageBox* box) {
      shown = Property(static_cast<xcb_window_t>(box->internalWinId()), "_NET_WM_NAME");
      box->accept();
    });
    boxes.ShowMessage("x", kStyleOk, title);
    EXPECT_EQ(shown, title);
    EXPECT_EQ(NativeChildren(window), 0);
    EXPECT_EQ(XChildren(id), 0);
  }
  EXPECT_EQ(Property(id, "_NET_WM_NAME"), "Thumpaloo");
}

// Stands in for a window manager on a connection of its own: it holds each top-level window's map
// request, notes the _NET_WM_NAME it finds at that moment, and then maps the window.
class MapRequestWatch {
 public:
  MapRequestWatch() : connection_(xcb_connect(nullptr, nullptr)), netWmName_(Atom("_NET_WM_NAME")) {
    if (xcb_connection_has_error(connection_) != 0) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_generic_error_t* error =
        xcb_request_check(connection_, xcb_change_window_attributes_checked(connection_, root, XCB_CW_EVENT_MASK, &mask));
    redirected_ = error == nullptr;
    std::free(error);
    if (redirected_) thread_ = std::thread([this] { Run(); });
  }
  ~MapRequestWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    xcb_disconnect(connection_);
  }
  MapRequestWatch(const MapRequestWatch&) = delete;
  MapRequestWatch& operator=(const MapRequestWatch&) = delete;

  bool Redirected() const { return redirected_; }

  // The title each window had when it asked to be mapped; empty if it has not asked.
  std::vector<std::string> TitlesAtMap(xcb_window_t window) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> titles;
    for (const auto& [id, title] : seen_) {
      if (id == window) titles.push_back(title);
    }
    return titles;
  }

 private:
  void Run() {
    while (!stop_) {
      xcb_generic_event_t* event = xcb_poll_for_event(connection_);
      if (event == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      switch (event->response_type & 0x7f) {
        case XCB_MAP_REQUEST: {
          const xcb_window_t window = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
          const std::string title = Property(window, netWmName_, connection_);
          {
            std::lock_guard lock(mutex_);
            seen_.emplace_back(window, title);
          }
          xcb_map_window(connection_, window);
          break;
        }
        case XCB_CONFIGURE_REQUEST: {
          const auto* request = reinterpret_cast<xcb_configure_request_event_t*>(event);
          const std::uint32_t all[] = {static_cast<std::uint32_t>(request->x), static_cast<std::uint32_t>(request->y),
                                       request->width, request->height, request->border_width, request->sibling,
                                       request->stack_mode};
          std::vector<std::uint32_t> values;
          for (int bit = 0; bit < 7; ++bit) {
            if ((request->value_mask & (1u << bit)) != 0) values.push_back(all[bit]);
          }
          xcb_configure_window(connection_, request->window, request->value_mask, values.data());
          break;
        }
        default:
          break;
      }
      std::free(event);
      xcb_flush(connection_);
    }
  }

  xcb_connection_t* connection_;
  const xcb_atom_t netWmName_;
  bool redirected_ = false;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::pair<xcb_window_t, std::string>> seen_;
  std::thread thread_;
};

// A window manager reads the title when the window asks to be mapped: the exact one is there by then,
// on the game-like window and on a box over it.
TEST_F(X11Title, ExactTitleIsThereWhenMapped) {
  MapRequestWatch watch;
  if (!watch.Redirected()) GTEST_SKIP() << "a window manager runs on this display";
  QMainWindow window;
  window.setCentralWidget(new QWidget);
  SetExactWindowTitle(&window, QStringLiteral("Thumpaloo"));
  window.show();
  QElapsedTimer waited;
  waited.start();
  while (watch.TitlesAtMap(static_cast<xcb_window_t>(window.winId())).empty() && waited.elapsed() < 3000) {
    QApplication::processEvents();
  }
  EXPECT_EQ(watch.TitlesAtMap(static_cast<xcb_window_t>(window.winId())), std::vector<std::string>{"Thumpaloo"});

  QtMessageBoxes boxes;
  boxes.SetParent(&window);
  for (const std::string title : {"", "마침 대화상자"}) {
    SCOPED_TRACE(title);
    std::vector<std::string> atMap;
    testing_support::WhenBoxShown([&](QMessageBox* box) {
      const auto id = static_cast<xcb_window_t>(box->internalWinId());
      QElapsedTimer boxWaited;
      boxWaited.start();
      while (watch.TitlesAtMap(id).empty() && boxWaited.elapsed() < 3000) QApplication::processEvents();
      atMap = watch.TitlesAtMap(id);
      box->accept();
    });
    boxes.ShowMessage("x", kStyleOk, title);
    EXPECT_EQ(atMap, std::vector<std::string>{title});
  }
  EXPECT_EQ(NativeChildren(window), 0);
}

}  // namespace
}  // namespace thump
