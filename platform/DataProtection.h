#pragma once

#include <QFuture>
#include <chrono>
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
///
/// The user's key store may take as long as the operator needs (an unlock prompt) or never
/// answer at all, so the key is fetched on a thread of the implementation's own; the calls below
/// are made on one thread at a time, normally the user-interface thread.
class DataProtection {
 public:
  /// How long protect() waits for the user's key store before it takes the key file.
  static constexpr std::chrono::seconds kKeyStoreWait{3};

  DataProtection() = default;
  DataProtection(const DataProtection&) = delete;
  DataProtection& operator=(const DataProtection&) = delete;
  /// Never waits for the key store; a fetch still running is abandoned.
  virtual ~DataProtection() = default;

  /// Starts fetching the user's key, unless it has started already, and returns at once. The
  /// future finishes, on another thread, once unprotect() no longer waits: the key is had, or
  /// cannot be had.
  virtual QFuture<void> keyReady() = 0;

  /// The protected form of `plain`: one line of printable ASCII with no blank at either end,
  /// which only the same user can turn back. Waits at most kKeyStoreWait for the user's key
  /// store; a key not had by then is taken from the key file, made when needed, as where no key
  /// store runs. Throws DataProtectionError.
  virtual std::string protect(const std::string& plain) = 0;

  /// Whether `stored` is in the protected form (carries its mark), as opposed to plain text.
  virtual bool isProtected(const std::string& stored) const = 0;

  /// The plain text of a protected form. Waits for the key as long as the key store takes:
  /// call it on the user-interface thread only once keyReady() has finished. Throws
  /// DataProtectionError when `stored` is not in the protected form or cannot be turned back
  /// with this user's key.
  virtual std::string unprotect(const std::string& stored) = 0;
};

/// Authenticated encryption under a 32-byte key of the user's own, made on first use. The key
/// lives in the Secret Service; where none answers, in "$XDG_DATA_HOME/tollmere/key" (mode 0600).
/// A key file that exists is preferred, so that what it protected stays readable. Each instance
/// fetches the key once, on first need.
std::unique_ptr<DataProtection> createDataProtection();
