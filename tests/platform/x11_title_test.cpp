// Under a real X server: the title the window manager reads is exactly the one given.
#include "platform/qt_platform.h"
#include "tests/platform/test_support.h"

#include <QApplication>
#include <QMessageBox>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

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
std::string Property(xcb_window_t window, const char* name) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      Connection(), xcb_get_property(Connection(), 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
      nullptr);
  std::string value;
  if (reply != nullptr) {
    value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                 static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  }
  std::free(reply);
  return value;
}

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

}  // namespace
}  // namespace thump

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
