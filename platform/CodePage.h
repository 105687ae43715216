#pragma once

#include <string>

/// The program's 8-bit code page, CP932 (Shift-JIS), used where bytes leave or enter: the
/// report's query values, the bytes of the settings file and the byte limits of tray texts.

/// UTF-8 text as CP932 bytes; a character that CP932 cannot hold becomes "?".
std::string toCodePage(const std::string& utf8);

/// CP932 bytes as UTF-8 text; a byte sequence that is not CP932 becomes "?".
std::string fromCodePage(const std::string& bytes);
