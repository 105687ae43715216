#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/HttpClient.h"

/// Records the URLs it is asked for; answers with an empty body. Safe from any thread.
class FakeHttpClient : public HttpClient {
 public:
  std::string get(const std::string& url) override {
    std::lock_guard lock(mutex_);
    urls_.push_back(url);
    return {};
  }
  void abort() override {}
  std::vector<std::string> urls() {
    std::lock_guard lock(mutex_);
    return urls_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> urls_;
};
