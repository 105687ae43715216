/*
 * Formats a clip time in milliseconds as minutes and seconds, adding hours from one hour on.
 */
#include "platform/PlayerTimeText.h"

#include <cstdio>

std::string playerTimeText(std::int64_t milliseconds) {
  // Adding 500 rounds to the nearest second: 1499 ms gives 1 s and 1500 ms gives 2 s. A negative
  // time counts as 0.
  std::int64_t seconds = (milliseconds < 0 ? 0 : milliseconds + 500) / 1000;
  char text[32];
  // 3725 s gives "1:02:05" with the hours unpadded. 65 s takes the other branch and gives "01:05".
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}
