#pragma once

#include <QFuture>
#include <QPromise>
#include <algorithm>
#include <string>

#include "platform/DataProtection.h"

/// Marks and reverses the text: enough to see that the plain text never reaches the file. The
/// key is there at once, unless holdKey() keeps it back until releaseKey().
class FakeDataProtection : public DataProtection {
 public:
  FakeDataProtection() { releaseKey(); }

  /// Until releaseKey(), keyReady() stays unfinished and unprotect(), which must not be called
  /// before, fails.
  void holdKey() {
    held_ = true;
    promise_ = QPromise<void>();
    promise_.start();
  }
  void releaseKey() {
    held_ = false;
    promise_.start();
    promise_.finish();
  }

  QFuture<void> keyReady() override { return promise_.future(); }
  std::string protect(const std::string& plain) override {
    return kMark + std::string(plain.rbegin(), plain.rend());
  }
  bool isProtected(const std::string& stored) const override { return stored.rfind(kMark, 0) == 0; }
  std::string unprotect(const std::string& stored) override {
    if (held_) throw DataProtectionError("no key");
    if (!isProtected(stored)) throw DataProtectionError("not protected");
    return std::string(stored.rbegin(), stored.rend() - kMark.size());
  }

 private:
  inline static const std::string kMark = "sealed:";
  QPromise<void> promise_;
  bool held_ = false;
};
