/*
 * Converts between the calculator's number texts and floating values. TextToNumber scans the text
 * by hand and rebuilds it as "sign whole.fraction e exponent". Only that form reaches strtold,
 * under the C locale, so this code alone decides which texts are accepted. NumberToText and
 * numberToPositionalText share fifteenDigits, which rounds to 15 significant digits from an
 * 18-digit rendering, and positional, which places the point. textToIntDef is a separate integer
 * reader.
 */
#include "components/NumberText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

#include "components/ArithmeticErrors.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// One or more hex digits and nothing else, at most FFFFFFFF (leading zeros allowed).
std::optional<std::uint32_t> readHexDigits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    int v = hexValue(c);
    if (v < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(v);
    // The check after each digit keeps the accumulator small: "100000000" passes the bound at its
    // ninth digit and fails.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

/// The program runs under the user's locale (Qt sets it), so the decimal point of strtold would
/// follow it; the number text form always uses ".".
long double parseCanonical(const std::string& text) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtold_l(text.c_str(), nullptr, cLocale);
}

}  // namespace

std::optional<long double> TextToNumber(std::string_view text) {
  // A "$" text that contains a point goes on to the decimal path, where the "$" makes it fail.
  if (!text.empty() && text.front() == '$' && text.find('.') == std::string_view::npos) {
    auto pattern = readHexDigits(text.substr(1));
    if (!pattern) return std::nullopt;
    // The pattern is read as signed: "$FFFFFFFF" gives -1 and "$7FFFFFFF" gives 2147483647.
    return static_cast<long double>(static_cast<std::int32_t>(*pattern));
  }

  const size_t n = text.size();
  size_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  std::string canonical;
  if (i < n && (text[i] == '+' || text[i] == '-')) canonical += text[i++];
  size_t start = i;
  while (i < n && isDigit(text[i])) ++i;
  std::string_view whole = text.substr(start, i - start);
  std::string_view fraction;
  bool point = false;
  if (i < n && text[i] == '.') {
    point = true;
    start = ++i;
    while (i < n && isDigit(text[i])) ++i;
    fraction = text.substr(start, i - start);
  }
  // A bare point is accepted. "." and "-." become "0.0e0", which is zero, and "5." and ".5" are
  // numbers too.
  if (whole.empty() && !point) return std::nullopt;

  int exponent = 0;
  bool negativeExponent = false;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    // An "E" with no digits after it reads as exponent 0, so "2E" and "2E+" give 2.
    if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    // Digits beyond this bound stay unread and so make the text fail.
    while (i < n && isDigit(text[i]) && exponent < 500) exponent = exponent * 10 + (text[i++] - '0');
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return std::nullopt;

  // Empty parts are filled with "0" so strtold always sees the complete form: "-.5e3" becomes
  // "-0.5e3".
  canonical.append(whole.empty() ? std::string_view("0") : whole);
  canonical += '.';
  canonical.append(fraction.empty() ? std::string_view("0") : fraction);
  canonical += negativeExponent ? "e-" : "e";
  canonical += std::to_string(exponent);
  long double value = parseCanonical(canonical);
  // A value beyond even the extended range comes back as infinity and fails. Underflow to zero is
  // kept.
  if (std::isinf(value)) return std::nullopt;
  return value;
}

namespace {

/// |value| rounded to 15 significant digits as 0.d1...dn * 10^exponent, trailing zeros dropped.
struct Digits {
  std::string digits;
  int exponent;
};

Digits fifteenDigits(double value) {
  if (std::isnan(value)) throw EInvalidOp();
  if (std::isinf(value)) throw EOverflow();

  // 18 significant digits, correctly rounded (ties to even): "d.ddddddddddddddddde+x".
  char buffer[64];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                           std::chars_format::scientific, 17).ptr;
  // With precision 17 the buffer reads "d.ddddddddddddddddde±x". Index 0 is the first digit, 2 to
  // 18 are the seventeen digits after the point, 19 is the "e" and 20 is the exponent's sign.
  std::string digits18 = std::string(1, buffer[0]) + std::string(buffer + 2, buffer + 19);
  int exponent = 0;
  // from_chars does not take "+", so a positive sign is skipped; "-" is parsed with the digits.
  std::from_chars(buffer + 20 + (buffer[20] == '+'), end, exponent);

  // One is added because the form is 0.d1d2…: 123.0 renders as "1.23…e+02" and gets exponent 3.
  Digits result{digits18.substr(0, 15), exponent + 1};
  // The number rounds half up on the sixteenth digit, and a carry ripples through nines. For
  // 0.9999999999999999 all fifteen nines turn to zeros, a "1" is inserted and the exponent rises
  // from 0 to 1, which prints as "1".
  if (digits18[15] >= '5') {
    int k = 14;
    while (k >= 0 && result.digits[k] == '9') result.digits[k--] = '0';
    if (k >= 0) {
      ++result.digits[k];
    } else {
      result.digits.insert(result.digits.begin(), '1');
      ++result.exponent;
    }
  }
  // For a nonzero value the leading digit is nonzero, so only trailing zeros go.
  result.digits.erase(result.digits.find_last_not_of('0') + 1);
  return result;
}

std::string positional(const Digits& d) {
  const int n = static_cast<int>(d.digits.size());
  const int x = d.exponent;
  // With digits "15": exponent -6 gives "0.00000015", exponent 1 gives "1.5" and exponent 4 gives
  // "1500".
  if (x <= 0) return "0." + std::string(-x, '0') + d.digits;
  if (n > x) return d.digits.substr(0, x) + "." + d.digits.substr(x);
  return d.digits + std::string(x - n, '0');
}

}  // namespace

std::string NumberToText(double value) {
  if (value == 0) return "0";
  const Digits d = fifteenDigits(value);
  std::string text = value < 0 ? "-" : "";
  // The E form is used when the point would sit more than 15 digits to the right, or when more
  // than three zeros would follow it. 1e15 has exponent 16 and prints "1E15". 0.0001 has exponent
  // -3 and prints "0.0001". 0.00001 has exponent -4 and prints "1E-5".
  if (d.exponent > 15 || d.exponent < -3) {
    text += d.digits[0];
    if (d.digits.size() > 1) text += "." + d.digits.substr(1);
    text += "E" + std::to_string(d.exponent - 1);
  } else {
    text += positional(d);
  }
  return text;
}

std::string numberToPositionalText(double value) {
  if (value == 0) return "0";
  return (value < 0 ? "-" : "") + positional(fifteenDigits(value));
}

int textToIntDef(std::string_view text, int fallback) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string_view rest = text.substr(i);

  std::string_view hex;
  // Unlike TextToNumber, no trailing spaces are skipped here: "12 " gives fallback. "0x" is tested
  // before "x", so "0x1F" is read as hex 1F.
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    hex = rest.substr(2);
  } else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
    hex = rest.substr(1);
  } else {
    if (rest.empty()) return fallback;
    std::int64_t value = 0;
    for (char c : rest) {
      if (!isDigit(c)) return fallback;
      value = value * 10 + (c - '0');
      // The bound 2147483648 lets "-2147483648" through; a positive 2147483648 is turned away just
      // below.
      if (value > 2147483648LL) return fallback;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return fallback;
    return static_cast<int>(value);
  }
  auto pattern = readHexDigits(hex);
  if (!pattern) return fallback;
  // A sign on a hex text negates the 32-bit pattern modulo 2^32: "-$1" gives -1 and "-$FFFFFFFF"
  // gives 1.
  std::uint32_t bits = negative ? 0u - *pattern : *pattern;
  return static_cast<std::int32_t>(bits);
}
