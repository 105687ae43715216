#pragma once

#include <QIcon>
#include <chrono>
#include <deque>
#include <vector>

#include "platform/NotifyShell.h"

/// A scripted notification shell: records every call with a copy of its record and answers
/// from `script`, then with success.
class FakeNotifyShell : public NotifyShell {
 public:
  struct Call {
    Message message;
    NotifyIconData data;
    qint64 iconKey;  // cacheKey of the picture handed over, 0 for none
    std::chrono::steady_clock::time_point at;
  };
  struct Answer {
    bool ok;
    uint32_t error;
  };

  explicit FakeNotifyShell(uint16_t shellVersion = 6, SystemVersion system = {5, 1})
      : version_(shellVersion), system_(system) {}

  bool notifyIcon(Message message, const NotifyIconData& data) override {
    calls.push_back(
        {message, data, data.icon ? data.icon->cacheKey() : 0, std::chrono::steady_clock::now()});
    if (message == Message::kAdd) window_ = data.window;
    Answer answer{true, 0};
    if (!script.empty()) {
      answer = script.front();
      script.pop_front();
    }
    lastError_ = answer.ok ? 0 : answer.error;
    return answer.ok;
  }
  uint32_t lastError() const override { return lastError_; }
  uint16_t shellMajorVersion() const override { return version_; }
  SystemVersion systemVersion() const override { return system_; }

  /// Reports `what` about icon `id` to the window of the latest add, as the shell would.
  void send(uint32_t id, intptr_t what, uint32_t message = 1224) {
    window_->trayCallback(message, id, what);
  }

  std::vector<Call> calls;
  std::deque<Answer> script;

 private:
  uint16_t version_;
  SystemVersion system_;
  uint32_t lastError_ = 0;
  NotifyCallbackWindow* window_ = nullptr;
};
