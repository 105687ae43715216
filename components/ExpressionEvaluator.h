#pragma once

#include <string>
#include <vector>

class TCalculator;

/// One evaluation of an expression for a TCalculator, by rewriting text: variables are put in
/// as text, the last "(" and its ")" are replaced by the number text of their value again and
/// again, and the bracket-free rest is evaluated by operator precedence. Every value that
/// crosses a bracket or a call is rounded to 15 significant digits on the way.
class ExpressionEvaluator {
 public:
  /// Reads Variables, UserFuncNames, OnFunction and OnTrace of calculator as it goes.
  explicit ExpressionEvaluator(TCalculator& calculator) : calculator_(calculator) {}

  /// The value of expression; raises the calculator's errors and the arithmetic errors.
  double evaluate(const std::string& expression);

 private:
  /// Normalised text without spaces, variables replaced by their texts, "()" after other names.
  std::string normalise(const std::string& expression) const;
  /// Number text of the user function name called with the argument text inner.
  std::string callFunction(const std::string& name, const std::string& inner);
  /// Number text of a bracket-free text, or the comma-joined texts of its pieces.
  std::string evaluateFlat(const std::string& text, bool commasAllowed);
  /// Number text of one piece without commas.
  std::string evaluatePiece(const std::string& piece);
  void trace(const std::string& text);
  void traceState(const std::vector<double>& values, const std::string& operators);

  TCalculator& calculator_;
};
