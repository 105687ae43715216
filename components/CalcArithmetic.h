#pragma once

/// The calculator's operators. Each takes its operands as doubles, computes in the 80-bit
/// extended format and stores the result as a double.

/// Applies the operator character op (one of "E e ^ % & * / + - | ~") to a and b. Raises
/// EZeroDivide, EInvalidOp, EOverflow or EDivByZero where the operation has no double result.
double applyOperator(char op, double a, double b);

/// An extended value stored as a double: EOverflow beyond the double range, EInvalidOp for a NaN;
/// values too small become denormal or zero.
double storeDouble(long double value);
