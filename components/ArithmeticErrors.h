#pragma once

#include "platform/Exception.h"

/// Failures of the calculator's floating-point and integer arithmetic.

/// A nonzero number divided by zero, or zero to a negative power.
class EZeroDivide : public Exception {
 public:
  EZeroDivide() : Exception("Floating point division by zero") {}
};

/// 0/0, a negative base to a fractional power, or a value that does not fit a 64-bit integer.
class EInvalidOp : public Exception {
 public:
  EInvalidOp() : Exception("Invalid floating point operation") {}
};

/// A result or a number read from text beyond the double range.
class EOverflow : public Exception {
 public:
  EOverflow() : Exception("Floating point overflow") {}
};

/// The integer remainder by zero.
class EDivByZero : public Exception {
 public:
  EDivByZero() : Exception("Division by zero") {}
};
