// libFuzzer target for the number text reader. The input is a number text; its first eight bytes
// are also taken as a double. Properties: a number read and written again reads back to the same
// text, with and without the E form, and every finite double's text reads back to that text.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "components/NumberText.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

/// The 15-digit text of a finite double reads back to a double with the same text.
void checkWritten(double value) {
  if (!std::isfinite(value)) return;
  const std::string text = NumberToText(value);
  const auto number = TextToNumber(text);
  check(number.has_value());
  const double reread = static_cast<double>(*number);
  if (std::isinf(reread)) return;  // rounded up past the double range
  check(NumberToText(reread) == text);

  const std::string positional = numberToPositionalText(value);
  check(positional.find_first_of("Ee") == std::string::npos);
  const auto fromPositional = TextToNumber(positional);
  check(fromPositional.has_value());
  check(static_cast<double>(*fromPositional) == reread);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto number = TextToNumber(text)) {
    check(!std::isnan(*number) && !std::isinf(*number));
    checkWritten(static_cast<double>(*number));
  }
  textToIntDef(text, 0);

  if (size >= sizeof(double)) {
    double value;
    std::memcpy(&value, data, sizeof value);
    checkWritten(value);
  }
  return 0;
}
