// Test entry for widget tests: a QApplication on the offscreen platform, then GoogleTest.
#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include "Fixtures.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef TEST_SCREEN_CONFIG
  // A test program of a given screen size: the offscreen platform takes it from a file.
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen") qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TEST_SCREEN_CONFIG);
#endif
  // Without one, Qt makes a runtime folder of its own in the temp folder and leaves it there.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(fixtures::TempDir("gui_runtime_")));
  QApplication app(argc, argv);
  QDir::setCurrent(TEST_APP_DIR);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
