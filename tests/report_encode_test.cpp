/*
 * Checks EncodeQueryValue, which turns text into query-string bytes: each character is first
 * converted to CP932, unrepresentable ones become "?", a space becomes "+", the input ends at a
 * NUL, and every byte outside a fixed ASCII set becomes %XX. A multibyte character whose trailing
 * byte is in the kept set leaves that byte as is, as "%83A" shows.
 */
#include <gtest/gtest.h>

#include "app/NowPlayingReport.h"

namespace {

TEST(EncodeQueryValue, EscapesTheCodePageBytes) {
  struct Case {
    std::string input;
    const char* expected;
  };
  const Case cases[] = {
      {"Hello World", "Hello+World"},
      {"a&b=c", "a%26b%3Dc"},
      {"100%", "100%25"},
      {"x.y_z-1*2$!", "x.y_z-1*2$!"},
      {"a+b/c:d~e", "a%2Bb%2Fc%3Ad%7Ee"},
      {"あ", "%82%A0"},
      {"ア", "%83A"},
      {"ソ", "%83%5C"},
      {"曲目", "%8B%C8%96%DA"},
      {"", ""},
      {"'()@", "'()@"},
      {"#?&\"<>[]{}|\\^`,;", "%23%3F%26%22%3C%3E%5B%5D%7B%7D%7C%5C%5E%60%2C%3B"},
      {"\x01\x1F\x7F\t\r\n", "%01%1F%7F%09%0D%0A"},
      {"ÿé", "%3F%3F"},  // not in CP932: each becomes "?" first
      {std::string("ab\0cd", 5), "ab"},
      {"ｱ", "%B1"},  // half-width katakana is one byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeQueryValue(c.input), c.expected) << c.input;
  }
}

TEST(EncodeQueryValue, KeepsExactlyTheSeventyTwoBytes) {
  std::string kept;
  // Starts at 1 because a NUL byte would end the input and give an empty result.
  for (int c = 1; c < 0x80; ++c) {
    const std::string encoded = EncodeQueryValue(std::string(1, static_cast<char>(c)));
    // A byte counts as kept only when it comes back as that single unchanged byte, so "+" for a
    // space is not counted. The expected string has 72 characters.
    if (encoded.size() == 1 && encoded[0] == c) kept += static_cast<char>(c);
  }
  EXPECT_EQ(kept, "!$'()*-.0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
}

}  // namespace
