/*
 * Shows a folder in the desktop's file manager by opening it as a local file URL through Qt; a
 * refusal throws an Exception carrying the path.
 */
#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/Exception.h"
#include "platform/FileManager.h"

namespace {

class DesktopFileManager final : public FileManager {
 public:
  void showFolder(const std::string& path) override {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)))) {
      throw Exception("フォルダーを開けませんでした: " + path);
    }
  }
};

}  // namespace

std::unique_ptr<FileManager> createFileManager() { return std::make_unique<DesktopFileManager>(); }
