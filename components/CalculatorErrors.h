/*
 * Defines the calculator's syntax and argument errors, each built from a fixed message, some with
 * the offending identifier or function name filled in, plus the list-check error that carries a
 * message built by the caller.
 */
#pragma once

#include <string>

#include "platform/Exception.h"

/// The calculator's own failures. Messages are the texts the operator sees.
class ECalculator : public Exception {
 public:
  using Exception::Exception;

 protected:
  /// pattern with its "%s" replaced by subject.
  static std::string format(std::string pattern, const std::string& subject) {
    // Only the first "%s" is replaced; a pattern without one comes back unchanged.
    if (auto at = pattern.find("%s"); at != std::string::npos) pattern.replace(at, 2, subject);
    return pattern;
  }
};

// Raised when a bracket-free text outside a function's argument list splits into more than one
// piece at its commas.
class EInvalidComma : public ECalculator {
 public:
  EInvalidComma() : ECalculator("関数のパラメータと見なされない場所でカンマが使用されています") {}
};

class EUndefinedIdent : public ECalculator {
 public:
  explicit EUndefinedIdent(const std::string& ident)
      : ECalculator(format("演算式内に、不明な識別子[%s]が含まれています", ident)) {}
};

// Raised when two operands are separated only by spaces, or when an operand follows a closing
// bracket directly.
class ENoMarkBetweenValue : public ECalculator {
 public:
  ENoMarkBetweenValue() : ECalculator("演算要素の間には演算子が必要です") {}
};

// Raised when an operator opens a piece or follows another operator without being a sign.
class ENoValueBetweenMark : public ECalculator {
 public:
  ENoValueBetweenMark() : ECalculator("演算子の間に値がありません") {}
};

class ENoValueAfterMark : public ECalculator {
 public:
  ENoValueAfterMark() : ECalculator("演算子の後に演算要素がありません") {}
};

class EInvalidBracket : public ECalculator {
 public:
  EInvalidBracket() : ECalculator("括弧の対応が正しくありません") {}
};

class EEmptyExpression : public ECalculator {
 public:
  EEmptyExpression() : ECalculator("式がありません") {}
};

class ENotEnoughParameters : public ECalculator {
 public:
  explicit ENotEnoughParameters(const std::string& function)
      : ECalculator(format("関数[%s]に渡す引数が足りません", function)) {}
};

class ETooManyParameters : public ECalculator {
 public:
  explicit ETooManyParameters(const std::string& function)
      : ECalculator(format("関数[%s]に渡す引数が多すぎます", function)) {}
};

/// Lines removed from Variables or UserFuncNames; the message names them pass by pass.
class EInvalidIdentList : public ECalculator {
 public:
  using ECalculator::ECalculator;
};
