/*
 * Records what the tray icon reports instead of showing it: each error message goes into errors
 * and each message box, with its caption and icon, into messages, in call order, for tests to read
 * back. Every file, choice and input request gets an empty optional or -1 without asking anyone.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/Dialogs.h"

/// Dialogs that record the boxes the tray icon opens instead of showing them.
class TrayTestDialogs : public Dialogs {
 public:
  // One showMessage call, kept as it came in.
  struct Box {
    std::string text;
    std::string caption;
    Icon icon;
  };

  void showError(const std::string& message) override { errors.push_back(message); }
  void showMessage(const std::string& text, const std::string& caption, Icon icon) override {
    messages.push_back({text, caption, icon});
  }
  std::optional<std::string> openFile(QWidget*, const std::string&) override { return {}; }
  std::optional<std::string> saveFile(QWidget*, const std::string&, const std::string&) override {
    return {};
  }
  int choose(const std::string&, const std::string&, const std::vector<std::string>&) override {
    return -1;
  }
  std::optional<std::string> inputQuery(const std::string&, const std::string&,
                                        const std::string&) override {
    return {};
  }

  std::vector<std::string> errors;
  std::vector<Box> messages;
};
