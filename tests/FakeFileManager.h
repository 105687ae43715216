#pragma once

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/FileManager.h"

/// Records every folder it is asked to show; refuses them on request.
class FakeFileManager : public FileManager {
 public:
  void showFolder(const std::string& path) override {
    shown.push_back(path);
    if (refuse) throw Exception("no file manager");
  }

  std::vector<std::string> shown;
  bool refuse = false;
};
