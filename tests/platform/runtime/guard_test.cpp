// The unhandled-error path: report in a box and on stderr, then exit non-zero.
#include "platform/runtime/guarded.h"
#include "platform/runtime/message_boxes.h"
#include "rules/errors.h"
#include "tests/platform/test_support.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace thump {
namespace {

using testing_support::ButtonTexts;
using testing_support::WhenBoxShown;

class RunGuardedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = SetExitStepForTesting([this](int status) { exits_.push_back(status); });
  }
  void TearDown() override { SetExitStepForTesting(std::move(old_)); }

  // Runs `handler` guarded, closing the report box; returns what the box said.
  std::string Guard(const std::function<void()>& handler) {
    box_ = {};
    WhenBoxShown([this](QMessageBox* box) {
      box_.text = box->text().toStdString();
      box_.title = box->windowTitle().toStdString();
      box_.icon = box->icon();
      box_.buttons = ButtonTexts(box);
      box_.anyOpen = QtMessageBoxes::AnyOpen();
      box->accept();
    });
    ::testing::internal::CaptureStderr();
    RunGuarded(handler);
    stderr_ = ::testing::internal::GetCapturedStderr();
    testing_support::StopWatchingBoxes();
    return box_.text;
  }

  struct Box {
    std::string text;
    std::string title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::vector<std::string> buttons;
    bool anyOpen = false;
  };
  Box box_;
  std::string stderr_;
  std::vector<int> exits_;
  ExitStep old_;
};

// A handler that returns normally runs once and nothing is reported.
TEST_F(RunGuardedTest, CleanHandlerRunsWithoutReport) {
  int runs = 0;
  EXPECT_EQ(Guard([&] { ++runs; }), "");
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(exits_.empty());
  EXPECT_EQ(stderr_, "");
  RunGuarded(nullptr);  // an empty handler is no error either
  EXPECT_TRUE(exits_.empty());
}

// A missing picture is reported in a critical box naming the file and the cause, then the program exits with 1.
TEST_F(RunGuardedTest, PictureErrorIsReportedAndEndsWithStatusOne) {
  const std::string text = Guard([] { throw PictureLoadError("/opt/thumpaloo/main.bmp", "file not found"); });
  EXPECT_NE(text.find("/opt/thumpaloo/main.bmp"), std::string::npos) << text;
  EXPECT_NE(text.find("file not found"), std::string::npos) << text;
  EXPECT_EQ(box_.icon, QMessageBox::Critical);
  EXPECT_EQ(box_.buttons, std::vector<std::string>{"확인"});
  EXPECT_EQ(box_.title, "Thumpaloo");
  EXPECT_TRUE(box_.anyOpen);
  EXPECT_NE(stderr_.find("/opt/thumpaloo/main.bmp"), std::string::npos) << stderr_;
  EXPECT_NE(stderr_.find("file not found"), std::string::npos) << stderr_;
  EXPECT_EQ(exits_, std::vector<int>{1});
}

// Every kind of error that escapes a handler takes the same path.
TEST_F(RunGuardedTest, EveryEscapingErrorIsReported) {
  struct Case {
    const char* name;
    std::function<void()> handler;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"overflow", [] { throw OverflowError(); }, "Overflow"},
      {"runtime", [] { throw RuntimeError("frame 5 is not in the list"); }, "frame 5"},
      {"std", [] { throw std::out_of_range("vector index"); }, "vector index"},
      {"not std", [] { throw 42; }, "unknown error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exits_.clear();
    EXPECT_NE(Guard(c.handler).find(c.says), std::string::npos);
    EXPECT_NE(stderr_.find(c.says), std::string::npos);
    EXPECT_EQ(exits_, std::vector<int>{1});
  }
}

// An error raised while the report is on screen goes straight to the exit, with no second box.
TEST_F(RunGuardedTest, ErrorDuringTheReportExitsWithoutASecondBox) {
  int boxes = 0;
  WhenBoxShown([&](QMessageBox* box) {
    ++boxes;
    RunGuarded([] { throw RuntimeError("second"); });
    box->accept();
  });
  ::testing::internal::CaptureStderr();
  RunGuarded([] { throw RuntimeError("first"); });
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(exits_, (std::vector<int>{1, 1}));
  EXPECT_NE(err.find("first"), std::string::npos);
  EXPECT_NE(err.find("second"), std::string::npos);
}

}  // namespace
}  // namespace thump
