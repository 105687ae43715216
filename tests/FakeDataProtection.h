#pragma once

#include <algorithm>
#include <string>

#include "platform/DataProtection.h"

/// Marks and reverses the text: enough to see that the plain text never reaches the file.
class FakeDataProtection : public DataProtection {
 public:
  std::string protect(const std::string& plain) override {
    return kMark + std::string(plain.rbegin(), plain.rend());
  }
  bool isProtected(const std::string& stored) const override { return stored.rfind(kMark, 0) == 0; }
  std::string unprotect(const std::string& stored) override {
    if (!isProtected(stored)) throw DataProtectionError("not protected");
    return std::string(stored.rbegin(), stored.rend() - kMark.size());
  }

 private:
  inline static const std::string kMark = "sealed:";
};
