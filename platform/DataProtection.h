#pragma once

#include <memory>
#include <string>

#include "platform/Exception.h"

/// Protection failed, or a stored text cannot be turned back: another user's key, a lost key,
/// damaged text, or no place to keep the key.
class DataProtectionError : public Exception {
 public:
  using Exception::Exception;
};

/// Per-user protection of a short secret (the report password) for storage in a text file.
/// Abstract so that callers can be tested without the user's key store.
class DataProtection {
 public:
  DataProtection() = default;
  DataProtection(const DataProtection&) = delete;
  DataProtection& operator=(const DataProtection&) = delete;
  virtual ~DataProtection() = default;

  /// The protected form of `plain`: one line of printable ASCII with no blank at either end,
  /// which only the same user can turn back. Throws DataProtectionError.
  virtual std::string protect(const std::string& plain) = 0;

  /// Whether `stored` is in the protected form (carries its mark), as opposed to plain text.
  virtual bool isProtected(const std::string& stored) const = 0;

  /// The plain text of a protected form. Throws DataProtectionError when `stored` is not in the
  /// protected form or cannot be turned back with this user's key.
  virtual std::string unprotect(const std::string& stored) = 0;
};

/// Authenticated encryption under a 32-byte key of the user's own, made on first use. The key
/// lives in the Secret Service; where none answers, in "$XDG_DATA_HOME/tollmere/key" (mode 0600).
/// A key file that exists is preferred, so that what it protected stays readable.
std::unique_ptr<DataProtection> createDataProtection();
