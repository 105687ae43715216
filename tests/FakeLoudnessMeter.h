#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/LoudnessMeter.h"

/// A loudness meter that answers from a table (a path missing from it cannot be decoded),
/// records what it measured and, when told to, holds each measurement until cancelled.
class FakeLoudnessMeter : public LoudnessMeter {
 public:
  explicit FakeLoudnessMeter(std::map<std::string, Loudness> answers = {}) : answers_(std::move(answers)) {}

  Loudness measure(const std::string& path, const std::function<bool()>& cancelled) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      measured_.push_back(path);
    }
    while (holdUntilCancelled) {
      if (cancelled()) throw Exception("cancelled");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard<std::mutex> hold(lock_);
    const auto answer = answers_.find(path);
    if (answer == answers_.end()) throw Exception("Could not decode the clip.");
    return answer->second;
  }

  /// Answers `loudness` for `path` from now on.
  void answer(const std::string& path, Loudness loudness) {
    std::lock_guard<std::mutex> hold(lock_);
    answers_[path] = loudness;
  }

  std::vector<std::string> measured() {
    std::lock_guard<std::mutex> hold(lock_);
    return measured_;
  }

  std::atomic<bool> holdUntilCancelled{false};

 private:
  std::mutex lock_;
  std::map<std::string, Loudness> answers_;
  std::vector<std::string> measured_;
};
