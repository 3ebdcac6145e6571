// Runs the platform's tests inside one QApplication, offscreen and silent unless told otherwise.
#include "tests/platform/test_support.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A box watcher left from one test must not answer the next test's box.
class StopBoxWatchers final : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { thump::testing_support::StopWatchingBoxes(); }
};

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs this binary too, with no display and no test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new StopBoxWatchers);
  return RUN_ALL_TESTS();
}
