/*
 * Checks the conversions between text and numbers. TextToNumber reads hexadecimal after '$' as a
 * 32-bit pattern and decimal into a long double. NumberToText and numberToPositionalText write a
 * double with at most 15 significant digits, and textToIntDef reads an int or falls back to a
 * default. Table tests pin the edge cases, one test runs under a locale with a decimal comma, and
 * a randomized property check compares the writer with a reference rounding built from printf and
 * strtold.
 */
#include "components/NumberText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "components/ArithmeticErrors.h"

namespace {

// One row of the reading table; value is compared only when isNumber is true, so rows that must
// fail carry 0.
struct ReadCase {
  const char* text;
  bool isNumber;
  long double value;
};

TEST(TextToNumber, ReadsTheTwoForms) {
  // Hex digits are read as a 32-bit two's complement pattern, so $80000000 gives -2147483648 and
  // $FFFFFFFF gives -1. Leading zeros do not count, as $0000000FF shows, but a ninth significant
  // digit, a sign, a space or a point makes the text fail.
  const ReadCase cases[] = {
      // hexadecimal
      {"$ff", true, 255},
      {"$FF", true, 255},
      {"$0000000FF", true, 255},
      {"$7FFFFFFF", true, 2147483647},
      {"$80000000", true, -2147483648.0L},
      {"$FFFFFFFF", true, -1},
      {"$0", true, 0},
      {"$", false, 0},
      {"$G1", false, 0},
      {"$100000000", false, 0},
      {"$ 1", false, 0},
      {"$-1", false, 0},
      {"$1 ", false, 0},
      {"$1.5", false, 0},
      // decimal
      {"5", true, 5},
      {"5.", true, 5},
      {".5", true, 0.5},
      {".", true, 0},
      {"", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {" 12 ", true, 12},
      {"\t12", false, 0},
      {"12\n", false, 0},
      {"-.5", true, -0.5},
      {"+7", true, 7},
      {"1e5", true, 100000},
      {"2e3", true, 2000},
      {"1E", true, 1},
      {"1e+", true, 1},
      {"1e-2", true, 0.01L},
      {"E5", false, 0},
      {".E5", true, 0},
      {"1 2", false, 0},
      {"1.5.2", false, 0},
      {"--3", false, 0},
      {"0x10", false, 0},
      {"12a", false, 0},
      {"1e0499", true, 1e499L},
      {"1e4999", false, 0},  // beyond the extended range
      {"1e5000", false, 0},  // the fourth digit after 500 stays unread
      {"1e4000", true, 1e4000L},
      {"1e-4999", true, 0},
      {"1.18e4932", true, 1.18e4932L},
      {"1.19e4932", false, 0},
  };
  // In decimal only plain spaces around the number are accepted, not tabs or newlines. An exponent
  // letter with no digits counts as exponent 0, so "1E" and "1e+" read as 1. A lone "." reads as
  // 0, and values past the long double range fail instead of becoming infinite.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto number = TextToNumber(c.text);
    // Acceptance is asserted before the value is compared, so a row that is wrongly accepted or
    // refused stops the test instead of dereferencing an empty result.
    ASSERT_EQ(number.has_value(), c.isNumber);
    if (c.isNumber) {
      EXPECT_EQ(*number, c.value);
    }
  }
}

TEST(TextToNumber, KeepsTheExtendedPrecision) {
  // 2^64 + 1 does not fit a double but rounds to the 64-bit significand of the extended format.
  auto number = TextToNumber("18446744073709551617");
  ASSERT_TRUE(number);
  EXPECT_EQ(*number, 18446744073709551616.0L);
  // A 22-digit third differs from its own double rounding only if the reader kept more than a
  // double's 53 bits.
  auto third = TextToNumber("0.3333333333333333333333");
  ASSERT_TRUE(third);
  EXPECT_NE(*third, static_cast<long double>(static_cast<double>(*third)));
}

/// Switches LC_NUMERIC to a small locale with a decimal comma, compiled into a temporary
/// directory (the machine may have no such locale installed).
bool useDecimalComma() {
  // The locale source copies the POSIX character classes and sets only a comma as decimal point
  // and a period as thousands separator.
  const std::string dir = testing::TempDir() + "calculator_locale";
  const std::string source = dir + "/comma.def";
  std::system(("mkdir -p " + dir).c_str());
  if (FILE* file = std::fopen(source.c_str(), "w")) {
    std::fputs("LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
               "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
               "grouping 3;3\nEND LC_NUMERIC\n",
               file);
    std::fclose(file);
  }
  // Warnings about the categories left out make localedef fail although it writes the locale.
  std::system(("localedef -c -i " + source + " -f ANSI_X3.4-1968 " + dir + "/xx_XX >/dev/null 2>&1").c_str());
  // Overwriting LOCPATH makes setlocale look for xx_XX in the temporary directory.
  setenv("LOCPATH", dir.c_str(), 1);
  // The results of mkdir and localedef are not checked; only whether setlocale switched decides
  // success, and the test skips otherwise.
  return std::setlocale(LC_NUMERIC, "xx_XX") != nullptr;
}

TEST(TextToNumber, IgnoresTheUsersDecimalComma) {
  if (!useDecimalComma()) GTEST_SKIP() << "localedef could not make a locale";
  char probe[16];
  // The probe proves that printf now writes 2,5, so the conversions below really run under the
  // comma locale.
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  ASSERT_STREQ(probe, "2,5");
  auto number = TextToNumber("2.5");
  std::string text = NumberToText(2.5);
  // The locale is put back to C before the assertions, so a failing assertion cannot leave the
  // comma locale to later tests.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_TRUE(number);
  EXPECT_EQ(*number, 2.5L);
  EXPECT_EQ(text, "2.5");
}

TEST(NumberToText, WritesFifteenDigits) {
  // Digits are rounded to 15 significant first and the form is chosen afterwards. For example,
  // 1e15 - 0.5 rounds to 1000000000000000 and so prints as 1E15. Values from 1E-4 up to below 1E15
  // print positionally; others use E with no plus sign. Trailing zeros are dropped, and -0.0
  // prints as 0.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {0.1 + 0.2, "0.3"},
      {100, "100"},
      {-2.5, "-2.5"},
      {999999999999999, "999999999999999"},
      {1e15, "1E15"},
      {1.234567890123456e15, "1.23456789012346E15"},
      {1e15 - 0.5, "1E15"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {0.000123456, "0.000123456"},
      {1.5e-7, "1.5E-7"},
      {1e300, "1E300"},
      {-0.0, "0"},
      {0.0, "0"},
      {123456789012345678.0, "1.23456789012346E17"},
      {-1e-300, "-1E-300"},
      {0.5, "0.5"},
      {12.5, "12.5"},
      {1e14, "100000000000000"},
      {DBL_MAX, "1.79769313486232E308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      // Exactly ...35949996...: 18 digits give ...359500, whose 5 then rounds up.
      {0.1234567890123595, "0.12345678901236"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumberToText(c.value), c.text);
  }
}

// The same 15 rounded digits are padded with zeros instead of using an exponent:
// 1.234567890123456e17 becomes 123456789012346 followed by three zeros.
TEST(NumberToText, PositionalFormHasTheSameDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {0.00001, "0.00001"},
      {-1.5e-7, "-0.00000015"},
      {1e15, "1000000000000000"},
      {1.234567890123456e17, "123456789012346000"},
      {2.5, "2.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(numberToPositionalText(c.value), c.text);
  }
}

// Infinities raise EOverflow and NaN raises EInvalidOp instead of producing text.
TEST(NumberToText, RefusesValuesThatAreNotFinite) {
  EXPECT_THROW(NumberToText(std::numeric_limits<double>::infinity()), EOverflow);
  EXPECT_THROW(NumberToText(-std::numeric_limits<double>::infinity()), EOverflow);
  EXPECT_THROW(NumberToText(std::numeric_limits<double>::quiet_NaN()), EInvalidOp);
}

/// x rounded to 18 digits by printf, then to 15 by the 16th digit, read back as the calculator
/// reads (extended first, then double).
double roundedTo15Digits(double x) {
  char buffer[64];
  // %.17e gives 18 significant digits of |x| as one digit, a point, 17 digits and the exponent.
  std::snprintf(buffer, sizeof buffer, "%.17e", std::fabs(x));
  std::string digits(buffer, 1);
  for (const char* p = buffer + 2; *p != 'e'; ++p) digits += *p;  // skips the locale's point
  int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
  std::string kept = digits.substr(0, 15);
  // Rounding is half up on the 16th digit, with carries through nines. When all 15 kept digits are
  // 9, they become 100000000000000 and the exponent rises by one.
  if (digits[15] >= '5') {
    int k = 14;
    while (k >= 0 && kept[k] == '9') kept[k--] = '0';
    if (k < 0) {
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      ++exponent;
    } else {
      ++kept[k];
    }
  }
  // The kept digits are written as 0.ddd with exponent + 1, which equals d.dd times 10 to the
  // exponent.
  std::string text = (x < 0 ? "-0." : "0.") + kept + "e" + std::to_string(exponent + 1);
  return static_cast<double>(std::strtold(text.c_str(), nullptr));
}

// Each sample's text must read back to the reference rounding, rewriting that value must give the
// same text, and reading it again must give the same double. A second round trip therefore changes
// nothing.
TEST(NumberTextProperty, ReadingBackRoundsToFifteenDigitsOnce) {
  std::setlocale(LC_NUMERIC, "C");
  // A fixed seed makes every run draw the same samples.
  std::mt19937_64 random(20261216);
  std::uniform_real_distribution<double> unit(-1, 1);
  int checked = 0;
  for (int i = 0; i < 200000; ++i) {
    // Half random bit patterns (every exponent), half ordinary magnitudes.
    double x;
    if (i % 2 == 0) {
      // Raw bit patterns reach subnormals, the largest exponents, infinities and NaNs; the
      // non-finite ones are skipped below.
      std::uint64_t bits = random();
      std::memcpy(&x, &bits, sizeof x);
    } else {
      // Scales a value in [-1, 1) by a power of ten from 10^-20 to 10^19.
      x = unit(random) * std::pow(10.0, static_cast<int>(random() % 40) - 20);
    }
    if (!std::isfinite(x)) continue;
    double expected = roundedTo15Digits(x);
    if (!std::isfinite(expected)) continue;  // rounds up beyond the double range

    std::string text = NumberToText(x);
    auto once = TextToNumber(text);
    ASSERT_TRUE(once) << text;
    double read = static_cast<double>(*once);
    ASSERT_EQ(read, expected) << text;
    std::string again = NumberToText(read);
    ASSERT_EQ(again, text);
    ASSERT_EQ(static_cast<double>(*TextToNumber(again)), read) << text;
    ++checked;
  }
  // Most samples must survive the skips, so the check cannot pass by skipping nearly all of them.
  EXPECT_GT(checked, 150000);
}

// Leading spaces and a sign are accepted, and hex may be written as $, x, X, 0x or 0X, even after
// a minus sign. Empty digits, anything left over or a decimal value outside int gives the default
// 99, while $FFFFFFFF still reads as -1.
TEST(TextToIntDef, ReadsDecimalAndHexIntegers) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"2", 2},
      {"  -3", -3},
      {"+4", 4},
      {"$10", 16},
      {"x1f", 31},
      {"X1F", 31},
      {"0x10", 16},
      {"0X10", 16},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"$7fffffff", 2147483647},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 99},
      {"-2147483649", 99},
      {"99999999999999999999", 99},
      {"$100000000", 99},
      {"", 99},
      {" ", 99},
      {"-", 99},
      {"$", 99},
      {"0x", 99},
      {"3 ", 99},
      {"3a", 99},
      {"1.5", 99},
      {"007", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(textToIntDef(c.text, 99), c.expected);
  }
}

}  // namespace
