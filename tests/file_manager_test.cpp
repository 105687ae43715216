#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/FileManager.h"
#include "tests/WaitFor.h"

namespace {

namespace fs = std::filesystem;

// The desktop's opener is the one outside program here: a stand-in named xdg-open, first on the
// path, records what it is asked to open, so that no file manager window comes up.
TEST(FileManagerTest, ShowsAFolderThroughTheDesktopsOpener) {
  QTemporaryDir bin, shown;
  const fs::path record = fs::path(bin.path().toStdString()) / "opened";
  const fs::path opener = fs::path(bin.path().toStdString()) / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << ".part'\nmv '"
                        << record.string() << ".part' '" << record.string() << "'\n";
  fs::permissions(opener, fs::perms::owner_all);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", bin.path().toUtf8() + ":" + path);
  // Whatever desktop the machine has, the generic opener is the one to use.
  const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
  qunsetenv("XDG_CURRENT_DESKTOP");

  const fs::path folder = fs::path(shown.path().toStdString()) / "played log";
  fs::create_directories(folder);
  createFileManager()->showFolder(folder.string());
  EXPECT_TRUE(waitFor([&] { return fs::exists(record); }, 30));
  std::ifstream in(record);
  const std::string opened(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(opened, "file://" + QString::fromStdString(folder.string()).replace(" ", "%20").toStdString() + "\n");

  qputenv("PATH", path);
  if (!desktop.isEmpty()) qputenv("XDG_CURRENT_DESKTOP", desktop);
}

}  // namespace
