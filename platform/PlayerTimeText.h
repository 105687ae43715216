#pragma once

#include <cstdint>
#include <string>

/// A clip time as "mm:ss", or "h:mm:ss" from one hour, rounded to the nearest second.
std::string playerTimeText(std::int64_t milliseconds);
