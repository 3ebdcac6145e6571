// On a real Wayland compositor: the title it holds for each window is exactly the one given, the empty
// one too, though Qt fills an empty title with the application's name.
#include "platform/runtime/message_boxes.h"
#include "platform/display/window_manager.h"
#include "tests/platform/test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace thump {
namespace {

// The titles of this process's top-level windows that the compositor shows, from weston's scene graph.
std::vector<std::string> HeldTitles() {
  QProcess debug;
  debug.start(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")});
  if (!debug.waitForFinished(5000)) return {"(no scene graph)"};
  const QString pid = QStringLiteral("PID %1,").arg(QApplication::applicationPid());
  static const QRegularExpression window(QStringLiteral("top-level window '(.*)' of "));
  std::vector<std::string> titles;
  for (const QString& line : QString::fromUtf8(debug.readAllStandardOutput()).split(u'\n')) {
    if (!line.contains(QLatin1String("role xdg_toplevel")) || !line.contains(pid)) continue;
    const QRegularExpressionMatch match = window.match(line);
    titles.push_back(match.hasMatch() ? match.captured(1).toStdString() : "(no title)");
  }
  return titles;
}

// The held titles, sorted, once they are `expected` (sorted), or whatever is held after 5 s. Events are
// handled between looks, so Qt sends its requests and the compositor's answers come in.
std::vector<std::string> HeldOnce(std::vector<std::string> expected) {
  std::sort(expected.begin(), expected.end());
  QElapsedTimer waited;
  waited.start();
  std::vector<std::string> titles;
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    titles = HeldTitles();
    std::sort(titles.begin(), titles.end());
  } while (titles != expected && waited.elapsed() < 5000);
  return titles;
}

using Titles = std::vector<std::string>;

class WaylandTitle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) GTEST_SKIP() << "not on Wayland";
    // With a display name Qt would also append it to every other title.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Thumpaloo"));
  }
  void TearDown() override { QGuiApplication::setApplicationDisplayName(QString()); }
};

// Each title reaches the compositor as it is: empty stays empty, nothing is appended.
TEST_F(WaylandTitle, CompositorHoldsTheTitleAsGiven) {
  for (const std::string title : {"", "마침", "Thumpaloo", "  두 칸 "}) {
    SCOPED_TRACE(title);
    QWidget window;
    window.resize(200, 100);
    SetExactWindowTitle(&window, QString::fromStdString(title));
    window.show();
    EXPECT_EQ(HeldOnce({title}), Titles{title});
    window.hide();
    ASSERT_EQ(HeldOnce({}), Titles{});
  }
}

// Qt makes a new xdg_toplevel at every show, and a title given while shown goes out at once.
TEST_F(WaylandTitle, TitleHoldsAcrossHideShowAndChange) {
  QWidget window;
  window.resize(200, 100);
  SetExactWindowTitle(&window, QString());
  window.show();
  ASSERT_EQ(HeldOnce({""}), Titles{""});
  window.hide();
  ASSERT_EQ(HeldOnce({}), Titles{});
  window.show();
  EXPECT_EQ(HeldOnce({""}), Titles{""});
  SetExactWindowTitle(&window, QStringLiteral("한번더!"));
  EXPECT_EQ(HeldOnce({"한번더!"}), Titles{"한번더!"});
  window.hide();
  HeldOnce({});
}

// A message box with an empty title over its window: both titles exact.
TEST_F(WaylandTitle, BoxTitleIsExact) {
  QWidget window;
  window.resize(300, 200);
  SetExactWindowTitle(&window, QStringLiteral("Thumpaloo"));
  window.show();
  ASSERT_EQ(HeldOnce({"Thumpaloo"}), Titles{"Thumpaloo"});
  QtMessageBoxes boxes;
  boxes.SetParent(&window);
  Titles held{"(no box)"};
  testing_support::WhenBoxShown([&](QMessageBox* box) {
    held = HeldOnce({"", "Thumpaloo"});
    box->accept();
  });
  boxes.ShowMessage("x", kStyleOk, "");
  EXPECT_EQ(held, (Titles{"", "Thumpaloo"}));
}

}  // namespace
}  // namespace thump
