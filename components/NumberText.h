#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The number text forms that carry every value of the calculator between its rewriting steps.

/// Reads an operand text: "$" and up to eight hex digits as a 32-bit two's-complement pattern, or
/// a decimal number with optional sign, point, exponent and surrounding spaces. The value is
/// rounded to the 80-bit extended format; it may lie beyond the double range, which the caller
/// reports when it stores it. Empty when the text is not a number.
std::optional<long double> TextToNumber(std::string_view text);

/// Writes a finite double with at most 15 significant digits ("0.333333333333333", "1E15",
/// "1.5E-7"). Raises EOverflow for an infinity and EInvalidOp for a NaN.
std::string NumberToText(double value);

/// The same 15 significant digits as NumberToText, always without the E form ("0.00001",
/// "1000000000000000"), for places where an "E" would be read as the operator.
std::string numberToPositionalText(double value);

/// Reads a 32-bit signed integer in decimal, or in hexadecimal after "$", "x", "X", "0x" or "0X",
/// after optional leading spaces and an optional sign; any other text gives fallback.
int textToIntDef(std::string_view text, int fallback);
