/*
 * Implements the calculator's binary operators: arithmetic and powers are computed on long double
 * working values and pass through storeDouble, which turns a NaN or an out-of-range result into an
 * arithmetic exception. %, &, | and ~ first truncate both operands to 64-bit integers.
 * applyOperator is the single entry point and picks the case by the operator character.
 */
#include "components/CalcArithmetic.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "components/ArithmeticErrors.h"

namespace {

constexpr long double kTwoTo63 = 9223372036854775808.0L;

// Truncates toward zero and accepts only -2^63 up to but excluding 2^63; a NaN fails both
// comparisons, so it also raises EInvalidOp.
std::int64_t truncToInt64(double value) {
  long double t = std::trunc(static_cast<long double>(value));
  if (!(t >= -kTwoTo63 && t < kTwoTo63)) throw EInvalidOp();
  return static_cast<std::int64_t>(t);
}

/// a to the power b, unrounded: whole exponents by repeated squaring, others through ln.
long double power(long double a, long double b) {
  if (b == 0) return 1;
  if (a == 0 && b > 0) return 0;
  if (b == std::trunc(b) && std::fabs(b) <= 2147483647.0L) {
    auto n = static_cast<std::uint32_t>(std::fabs(b));
    long double result = 1;
    long double base = a;
    // Binary exponentiation: for b=5 (binary 101), result takes a, base is squared twice to a^4,
    // and result becomes a*a^4.
    while (n != 0) {
      if (n & 1) result *= base;
      n >>= 1;
      if (n != 0) base *= base;
    }
    if (b > 0) return result;
    if (result == 0) {
      if (a == 0) throw EZeroDivide();
      throw EOverflow();  // the true power underflowed, so its reciprocal is beyond any range
    }
    return 1 / result;
  }
  if (a < 0) throw EInvalidOp();
  if (a == 0) throw EZeroDivide();
  return std::exp(b * std::log(a));
}

}  // namespace

double storeDouble(long double value) {
  if (std::isnan(value)) throw EInvalidOp();
  auto stored = static_cast<double>(value);
  if (std::isinf(stored)) throw EOverflow();
  return stored;
}

double applyOperator(char op, double a, double b) {
  const long double x = a;
  const long double y = b;
  switch (op) {
    case 'E':
    case 'e':
      // Zero times any power of ten is zero, even where the power itself is beyond range.
      if (a == 0) return 0;
      return storeDouble(x * power(10, y));
    case '^':
      return storeDouble(power(x, y));
    case '%': {
      std::int64_t i = truncToInt64(a);
      std::int64_t j = truncToInt64(b);
      if (j == 0) throw EDivByZero();
      // i % -1 is always 0, and answering it directly avoids computing INT64_MIN % -1, which
      // overflows.
      return static_cast<double>(j == -1 ? 0 : i % j);
    }
    case '&':
      return static_cast<double>(truncToInt64(a) & truncToInt64(b));
    case '|':
      return static_cast<double>(truncToInt64(a) | truncToInt64(b));
    case '~':
      // '~' is bitwise exclusive or here, not a complement.
      return static_cast<double>(truncToInt64(a) ^ truncToInt64(b));
    case '*':
      return storeDouble(x * y);
    case '/':
      if (b == 0) {
        if (a == 0) throw EInvalidOp();
        throw EZeroDivide();
      }
      return storeDouble(x / y);
    case '+':
      return storeDouble(x + y);
    case '-':
      return storeDouble(x - y);
  }
  throw std::logic_error("not an operator character");
}
