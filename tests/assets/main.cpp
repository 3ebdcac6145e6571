#include <QCoreApplication>

#include <gtest/gtest.h>

// The image readers find their plugins (JPEG, ICO) through the application object.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
