#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  // Test discovery runs the binary without the tests' environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  gst_init(&argc, &argv);
  QApplication app(argc, argv);
  // Windows keep their played log here, never in the user's own.
  QTemporaryDir state;
  qputenv("XDG_STATE_HOME", state.path().toUtf8());
  return RUN_ALL_TESTS();
}
