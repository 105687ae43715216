#pragma once

#include <string>

/// Length in bytes of the user's protection key.
inline constexpr size_t kUserKeyLength = 32;

/// The user's protection key, made on first use: the key file under $XDG_DATA_HOME when it
/// exists, else the Secret Service's, else a new key file. Throws DataProtectionError when no
/// key can be found or kept anywhere.
std::string loadOrCreateUserKey();
