#pragma once

#include <memory>
#include <string>

/// The desktop's file manager, abstract so that tests can see what the windows ask of it.
/// Every call is made on the user-interface thread.
class FileManager {
 public:
  FileManager() = default;
  FileManager(const FileManager&) = delete;
  FileManager& operator=(const FileManager&) = delete;
  virtual ~FileManager() = default;

  /// Asks the desktop to show an existing folder in its file manager and returns without waiting
  /// for the window. Throws when the desktop has no way to show it.
  virtual void showFolder(const std::string& path) = 0;
};

/// The desktop's own opener for folders (the portal or xdg-open, as Qt finds them).
std::unique_ptr<FileManager> createFileManager();
