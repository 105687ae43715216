/*
 * Holds the expression text, the Variables and UserFuncNames lists and the last answer, and
 * evaluates by handing itself to an ExpressionEvaluator. Setters compare before storing and
 * recalculate only with AutoStart. Each list reports its changes to a check that removes unusable
 * lines in fixed passes, collects one message naming them and raises it unless loading. Errors
 * during Calculate go to OnError, and the loading flag silences both evaluation and the list
 * errors.
 */
#include "components/Calculator.h"

#include <cmath>

#include "components/ArithmeticErrors.h"
#include "components/CalculatorErrors.h"
#include "components/ExpressionEvaluator.h"
#include "components/NumberText.h"

namespace {

constexpr std::string_view kForbiddenIdentChars = " !\"#$%&'()=~|\\+-*/<>}{[].,?";
constexpr int kDefaultMaxArguments = 32767;

// A name must contain none of the listed symbols and must not read as a number, so "12" cannot
// name a value.
bool isValidIdent(std::string_view name) {
  // UTF-8 continuation bytes are never ASCII, so no character of a Japanese name matches here.
  return name.find_first_of(kForbiddenIdentChars) == std::string_view::npos && !TextToNumber(name);
}

using LineTest = std::function<bool(std::string_view name, std::string_view line)>;

/// One pass of the list check: deletes every nonblank line that passes test and adds the pass's
/// text (pattern filled with the deleted names) to message.
void RemoveListEntries(NotifyStringList& list, const LineTest& test, std::string_view pattern,
                       std::string& message) {
  std::string names;
  bool removed = false;
  // i advances only past kept lines, because after a removal the next line has moved into slot i.
  // Lines whose name is empty are always kept.
  for (int i = 0; i < list.count();) {
    std::string name(NotifyStringList::nameOf(list.at(i)));
    if (name.empty() || !test(name, list.at(i))) {
      ++i;
      continue;
    }
    list.remove(i);
    if (removed) names += ", ";
    names += name;
    removed = true;
  }
  if (!removed) return;

  std::string text(pattern);
  // Only the first %s is filled; a pattern without one is added once as it stands. Passes are
  // separated by a blank line.
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, names);
  if (!message.empty()) message += "\r\n\r\n";
  message += text;
}

bool isInvalidIdent(std::string_view name, std::string_view) { return !isValidIdent(name); }

/// Only this line's own form counts: a valid "a=1" must not go because a later bare "A" does.
bool hasNoValue(std::string_view, std::string_view line) {
  return line.find('=') == std::string_view::npos;
}

LineTest isDeclaredIn(const NotifyStringList& list) {
  // Matches either a "name=..." line or a line that is exactly the name, as a bare function
  // declaration "f" is.
  return [&list](std::string_view name, std::string_view) {
    return list.indexOfName(name) >= 0 || list.indexOf(name) >= 0;
  };
}

}  // namespace

TCalculator::TCalculator(QObject* owner) : QObject(owner) {
  // The lists call back on every change, so their checks run however the lines were altered.
  variables_.setOnChange([this] { VariablesChange(); });
  userFuncNames_.setOnChange([this] { UserFuncNamesChange(); });
}

void TCalculator::SetExpression(const std::string& value) {
  if (value == expression_) return;
  expression_ = value;
  if (autoStart_) Calculate();
}

void TCalculator::SetAutoStart(bool value) {
  if (value == autoStart_) return;
  autoStart_ = value;
  if (autoStart_) Calculate();
}

void TCalculator::SetVariables(const std::vector<std::string>& lines) {
  if (lines == variables_.lines()) return;
  variables_.assign(lines);
  if (autoStart_) Calculate();
}

void TCalculator::SetUserFuncNames(const std::vector<std::string>& lines) {
  if (lines == userFuncNames_.lines()) return;
  userFuncNames_.assign(lines);
  if (autoStart_) Calculate();
}

void TCalculator::Calculate() {
  if (loading_) return;
  // Cleared first, so a failed evaluation leaves Answer at 0.
  answer_ = 0;
  try {
    answer_ = ExpressionEvaluator(*this).evaluate(expression_);
    if (OnCalculate) {
      // Copied before the call, so a handler that reassigns OnCalculate does not destroy the
      // function object that is running.
      auto handler = OnCalculate;
      handler(this);
    }
  } catch (const Exception& error) {
    // A bare throw rethrows the original exception object with its derived type intact.
    if (!OnError) throw;
    auto handler = OnError;
    bool handled = true;
    handler(this, error, handled);
    if (!handled) throw;
  }
}

std::int64_t TCalculator::AsInteger() const {
  const long double truncated = std::trunc(static_cast<long double>(answer_));
  // A NaN fails both comparisons, so it raises EInvalidOp like a value outside the 64-bit range.
  if (!(truncated >= -9223372036854775808.0L && truncated < 9223372036854775808.0L)) {
    throw EInvalidOp();
  }
  return static_cast<std::int64_t>(truncated);
}

TCalculator::ArgumentRange TCalculator::GetArgumentRange(std::string_view funcName) const {
  std::string_view range;
  if (int index = userFuncNames_.indexOfName(funcName); index >= 0) {
    range = NotifyStringList::valueOf(userFuncNames_.at(index));
  }
  auto comma = range.find(',');
  // Without a comma the single number is both bounds: "f=2" gives {2,2}, and "f" or an unlisted
  // name gives an empty range text and so the defaults {0,32767}.
  if (comma == std::string_view::npos) {
    return {textToIntDef(range, 0), textToIntDef(range, kDefaultMaxArguments)};
  }
  // "f=,3" gives {0,3} and "f=2," gives {2,32767}, each empty side taking its default.
  return {textToIntDef(range.substr(0, comma), 0),
          textToIntDef(range.substr(comma + 1), kDefaultMaxArguments)};
}

void TCalculator::VariablesChange() {
  std::string message;
  {
    // The passes edit the list under SuspendNotify, so their removals are not reported as further
    // changes while the check runs.
    NotifyStringList::SuspendNotify suspend(variables_);
    // Pass order: unusable names first, then lines without "=", then names already in
    // UserFuncNames; a line removed by one pass is not named again by a later one.
    RemoveListEntries(variables_, isInvalidIdent, "%s は\r\n無効な識別子です.", message);
    RemoveListEntries(variables_, hasNoValue, "識別子=数値 の形式でない行は除外します.", message);
    RemoveListEntries(variables_, isDeclaredIn(userFuncNames_),
                      "%s は\r\nUserFuncNamesリストに定義済みです.", message);
  }
  // Raised only after the suspension ends; while loading, lines are still removed but silently. A
  // raised error skips the AutoStart evaluation.
  if (!message.empty() && !loading_) throw EInvalidIdentList(message);
  if (autoStart_) Calculate();
}

void TCalculator::UserFuncNamesChange() {
  std::string message;
  {
    NotifyStringList::SuspendNotify suspend(userFuncNames_);
    // There is no pass for a missing "=", because a bare "f" declares a function with any number
    // of arguments.
    RemoveListEntries(userFuncNames_, isInvalidIdent, "%s は\r\n無効な識別子です.", message);
    RemoveListEntries(userFuncNames_, isDeclaredIn(variables_),
                      "%s は\r\nVariablesリストに定義済みです.", message);
  }
  if (!message.empty() && !loading_) throw EInvalidIdentList(message);
  if (autoStart_) Calculate();
}
