// libFuzzer target for the report's query encoder. The input is UTF-8 text, valid or not.
// Properties: the encoded value holds only kept bytes, "+" and "%XX", and decoding it gives back
// the CP932 bytes of the input up to its first zero byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/NowPlayingReport.h"
#include "platform/CodePage.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // the encoder writes upper-case digits only
}

bool isKept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("!$'()*-.@_").find(c) != std::string_view::npos;
}

std::string decode(const std::string& encoded) {
  std::string bytes;
  for (size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%') {
      check(i + 2 < encoded.size());
      const int high = hexValue(encoded[i + 1]);
      const int low = hexValue(encoded[i + 2]);
      check(high >= 0 && low >= 0);
      const char byte = static_cast<char>(high * 16 + low);
      // A byte that could have stayed as it is was escaped needlessly.
      check(!isKept(byte) && byte != ' ');
      bytes += byte;
      i += 2;
    } else {
      check(isKept(c));
      bytes += c;
    }
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string encoded = EncodeQueryValue(input);
  const std::string expected = toCodePage(input);
  check(decode(encoded) == expected.substr(0, expected.find('\0')));
  return 0;
}
