#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"

namespace {

using namespace std::string_literals;

struct Case {
  std::string input;
  std::string expected;
};

// A broken or unmappable character becomes one "?", and what follows it is converted as usual.
TEST(CodePage, ToCodePageReplacesOnlyTheBadCharacter) {
  const Case cases[] = {
      {"あ", "\x82\xA0"},
      {"ｱ", "\xB1"},
      {"\xF0\x9F\x98\x80" "b", "?b"},       // valid, but not in CP932
      {"ÿé", "??"},
      {"\xF0" "ABC", "?ABC"},               // a four-byte lead without its continuation
      {"\xE3\x81" "x", "?x"},               // a three-byte character cut short
      {"\xE9t\xE9", "?t?"},                 // Latin-1 bytes taken for UTF-8
      {"\x80\xBF" "a", "??a"},              // stray continuation bytes
      {"a\xC3", "a?"},                      // cut short at the end
      {"\xF0\0AB"s, "?\0AB"s},              // the zero byte survives
      {"\xE3\x81\xC3\xA9", "??"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toCodePage(c.input), c.expected) << c.input;
  }
}

TEST(CodePage, FromCodePageReplacesOnlyTheBadCharacter) {
  const Case cases[] = {
      {"\x82\xA0", "あ"},
      {"\xB1", "ｱ"},
      {"\x83\x5C", "ソ"},
      {"\x81\x0A" "x", "?\nx"},  // a lead byte whose next byte cannot be a trail byte
      {"\x82\0a"s, "?\0a"s},
      {"a\x82", "a?"},            // cut short at the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fromCodePage(c.input), c.expected) << c.input;
  }
}

}  // namespace
