#pragma once

#include <string>

using GCancellable = struct _GCancellable;

/// Length in bytes of the user's protection key.
inline constexpr size_t kUserKeyLength = 32;

/// The user's protection key, made on first use: the key file under $XDG_DATA_HOME when it
/// exists, else the Secret Service's, else a new key file. Waits for the Secret Service as long
/// as it takes, unless `cancellable` is cancelled. Throws DataProtectionError when no key can be
/// found or kept anywhere, or when cancelled.
std::string loadOrCreateUserKey(GCancellable* cancellable);

/// The key of the key file under $XDG_DATA_HOME, made when there is none; never asks the Secret
/// Service. Throws DataProtectionError.
std::string loadOrCreateKeyFile();
