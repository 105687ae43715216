/*
 * Evaluates an expression by repeated text rewriting. normalise splits the input into operands and
 * marks, rejects adjacent operands, inserts variable values and turns bare names into calls.
 * evaluate then keeps replacing the last "(" and the first ")" after it, with any function name or
 * number before them, by the number text of what they enclose, through callFunction or
 * evaluateFlat. evaluateFlat splits at commas, and evaluatePiece reduces each piece by precedence
 * through applyOperator, with steps reported through OnTrace.
 */
#include "components/ExpressionEvaluator.h"

#include <string_view>

#include "components/CalcArithmetic.h"
#include "components/Calculator.h"
#include "components/CalculatorErrors.h"
#include "components/NumberText.h"

namespace {

// E and e are operators as well (2E3 is 2 times ten to the 3), so they also end an operand when
// the text is split.
constexpr std::string_view kOperatorChars = "%&*+-/E^e|~";
constexpr std::string_view kMarkChars = "%&*+-/E^e|~(),";
constexpr std::string_view kSeparatorChars = "%&*+-/E^e|~(), ";

bool isOperator(char c) { return kOperatorChars.find(c) != std::string_view::npos; }
bool isMark(char c) { return kMarkChars.find(c) != std::string_view::npos; }
bool isSeparator(char c) { return kSeparatorChars.find(c) != std::string_view::npos; }

/// Level 1 binds tightest.
int levelOf(char op) {
  switch (op) {
    case 'E':
    case 'e':
    case '^':
      return 1;
    case '%':
    case '&':
    case '*':
    case '/':
      return 2;
    default:
      return 3;
  }
}

/// Whether text ends with ^, E or e, maybe followed by signs ("2^-").
bool endsWithPowerOperator(std::string_view text) {
  size_t end = text.size();
  // Signs directly after an operator are skipped: for "2^-" the '-' follows '^', so the check
  // lands on '^' and succeeds; for "3-" the '-' follows a digit and is itself the operator.
  while (end >= 2 && (text[end - 1] == '+' || text[end - 1] == '-') && isOperator(text[end - 2])) {
    --end;
  }
  return end > 0 && levelOf(text[end - 1]) == 1;
}

bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string trimBlanks(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && isBlank(text[first])) ++first;
  while (last > first && isBlank(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

/// Tabs and CR LF pairs become single spaces.
std::string spacesForTabsAndLineBreaks(std::string_view text) {
  std::string spaced;
  spaced.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t') {
      spaced += ' ';
    } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      spaced += ' ';
      ++i;
    } else {
      spaced += text[i];
    }
  }
  return spaced;
}

std::vector<std::string> splitAtCommas(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // Empty pieces are kept: "1,,2" gives three pieces and "1," gives "1" and "".
  for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
    pieces.push_back(text.substr(start, comma - start));
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

double readOperand(const std::string& text) {
  auto number = TextToNumber(text);
  if (!number) throw EUndefinedIdent(text);
  return storeDouble(*number);
}

struct ScanItem {
  std::string text;
  bool isMark;
};

}  // namespace

double ExpressionEvaluator::evaluate(const std::string& expression) {
  std::string s = normalise(expression);
  if (s.empty()) throw EEmptyExpression();
  trace(s);

  // rfind picks the last "(", and the first ")" after it closes it, so the pair encloses no
  // bracket: "2*(3+(4-1))" becomes "2*(3+3)" and then "2*6".
  for (size_t open; (open = s.rfind('(')) != std::string::npos;) {
    size_t close = s.find(')', open);
    if (close == std::string::npos) throw EInvalidBracket();
    std::string before = s.substr(0, open);
    std::string inner = s.substr(open + 1, close - open - 1);
    std::string after = s.substr(close + 1);

    std::string function;
    // The operand text just before the bracket, back to the previous mark, is either a number,
    // which makes an implicit product, or a function name that the call replaces.
    if (!before.empty() && !isMark(before.back())) {
      size_t mark = before.find_last_of(kMarkChars);
      size_t start = mark == std::string::npos ? 0 : mark + 1;
      std::string word = before.substr(start);
      if (TextToNumber(word)) {
        before += '*';  // "2(3+4)" multiplies
      } else {
        function = word;
        before.erase(start);
      }
    }
    // An operand right after ")", as in "(1)2", has no operator to join it.
    if (!after.empty() && !isMark(after.front())) throw ENoMarkBetweenValue();

    std::string value = function.empty() ? evaluateFlat(inner, false) : callFunction(function, inner);
    if (value.find('E') != std::string::npos && endsWithPowerOperator(before)) {
      // "2^1E-5" would read as (2^1)E-5; the positional form keeps the bracket's value whole.
      value = numberToPositionalText(readOperand(value));
    }
    s = before + value + after;
    trace(s);
  }
  if (s.find(')') != std::string::npos) throw EInvalidBracket();

  s = evaluateFlat(s, false);
  auto result = TextToNumber(s);
  if (!result) throw EUndefinedIdent(s);
  return storeDouble(*result);
}

std::string ExpressionEvaluator::normalise(const std::string& expression) const {
  const std::string text = trimBlanks(spacesForTabsAndLineBreaks(expression));

  std::vector<ScanItem> items;
  std::string operand;
  // Spaces only end an operand and are dropped; each other separator becomes a mark item of its
  // own.
  auto endOperand = [&] {
    std::string trimmed = trimBlanks(operand);
    if (!trimmed.empty()) items.push_back({std::move(trimmed), false});
    operand.clear();
  };
  for (char c : text) {
    if (!isSeparator(c)) {
      operand += c;
      continue;
    }
    endOperand();
    if (c != ' ') items.push_back({std::string(1, c), true});
  }
  endOperand();

  // Only the split can show that "2 3" had two operands, since the joined text would read as "23".
  for (size_t i = 1; i < items.size(); ++i) {
    if (!items[i - 1].isMark && !items[i].isMark) throw ENoMarkBetweenValue();
  }

  const NotifyStringList& variables = calculator_.Variables();
  std::string joined;
  for (size_t i = 0; i < items.size(); ++i) {
    const ScanItem& item = items[i];
    // Numbers and marks are copied, variable values are inserted as their stored text, a name
    // followed by "(" stays a call, and any other name becomes a call without arguments: with x=3
    // listed, "x+pi" becomes "3+pi()".
    if (item.isMark || TextToNumber(item.text)) {
      joined += item.text;
    } else if (int line = variables.indexOfName(item.text); line >= 0) {
      joined += NotifyStringList::valueOf(variables.at(line));
    } else if (i + 1 < items.size() && items[i + 1].isMark && items[i + 1].text == "(") {
      joined += item.text;
    } else {
      joined += item.text + "()";  // a call without arguments
    }
  }
  return joined;
}

std::string ExpressionEvaluator::callFunction(const std::string& name, const std::string& inner) {
  const NotifyStringList& functions = calculator_.UserFuncNames();
  // Found by its "name=..." line or by a line that is just the name; funcIndex is that line's
  // position, which OnFunction receives.
  int funcIndex = functions.indexOfName(name);
  if (funcIndex < 0) funcIndex = functions.indexOf(name);
  if (funcIndex < 0) throw EUndefinedIdent(name);
  const TCalculator::ArgumentRange range = calculator_.GetArgumentRange(name);

  const std::string arguments = evaluateFlat(inner, true);
  std::vector<std::string> texts;
  // An empty argument text means no arguments rather than one empty argument, so "f()" has a count
  // of 0.
  if (!arguments.empty()) texts = splitAtCommas(arguments);
  const int paraCount = static_cast<int>(texts.size());
  if (paraCount > range.max) throw ETooManyParameters(name);
  if (paraCount < range.min) throw ENotEnoughParameters(name);

  std::vector<double> values;
  values.reserve(texts.size());
  for (const std::string& text : texts) values.push_back(readOperand(text));

  // A missing handler, or one that leaves Handled false, makes the name count as undefined.
  if (!calculator_.OnFunction) throw EUndefinedIdent(name);
  auto handler = calculator_.OnFunction;
  double result = 0;
  bool handled = true;
  handler(&calculator_, funcIndex, paraCount, values, result, handled);
  if (!handled) throw EUndefinedIdent(name);
  return NumberToText(result);
}

std::string ExpressionEvaluator::evaluateFlat(const std::string& text, bool commasAllowed) {
  std::vector<std::string> pieces;
  if (!text.empty()) {
    pieces = splitAtCommas(text);
    // A single trailing comma is dropped, so "1,2," gives two pieces; an empty piece anywhere else
    // reaches evaluatePiece and raises ENoValueAfterMark.
    if (text.back() == ',') pieces.pop_back();
  }
  if (!commasAllowed && pieces.size() > 1) throw EInvalidComma();

  std::string result;
  for (const std::string& piece : pieces) {
    if (!result.empty()) result += ',';
    result += evaluatePiece(piece);
  }
  if (pieces.size() > 1) trace(result);
  return result;
}

std::string ExpressionEvaluator::evaluatePiece(const std::string& piece) {
  std::vector<double> values;
  std::string operators;
  size_t start = 0;
  for (size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    if (!isOperator(c)) continue;
    const bool plusOrMinus = c == '+' || c == '-';
    // A + or - right after an operator is the operand's sign, so "2E-3" splits into 2, E and -3
    // and gives 0.002.
    if (plusOrMinus && i > 0 && isOperator(piece[i - 1])) continue;  // a sign: "2*-3", "2E-3"
    if (i == start) {
      // A sign at the very start belongs to the first operand, so "-2^2" reads the operand -2 and
      // gives 4.
      if (plusOrMinus && start == 0) continue;  // a leading sign
      throw ENoValueBetweenMark();
    }
    values.push_back(readOperand(piece.substr(start, i - start)));
    operators += c;
    start = i + 1;
  }
  // A piece that is empty or ends in an operator, such as "2*", has no last operand.
  if (start == piece.size()) throw ENoValueAfterMark();
  values.push_back(readOperand(piece.substr(start)));

  // values always holds one more entry than operators, and operator i joins values i and i+1. Each
  // level is applied left to right, so "2^3^2" is (2^3)^2 = 64 and "8/4/2" is 1.
  for (int level = 1; level <= 3; ++level) {
    // When a single value is left before level 3, the state is traced here, so a lone number also
    // appears in the trace.
    if (level == 3 && values.size() == 1) traceState(values, operators);
    for (size_t i = 0; i < operators.size();) {
      if (levelOf(operators[i]) != level) {
        ++i;
        continue;
      }
      values[i] = applyOperator(operators[i], values[i], values[i + 1]);
      values.erase(values.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      operators.erase(i, 1);
      traceState(values, operators);
    }
  }
  return NumberToText(values.front());
}

void ExpressionEvaluator::trace(const std::string& text) {
  if (!calculator_.OnTrace) return;
  auto handler = calculator_.OnTrace;
  handler(&calculator_, text);
}

void ExpressionEvaluator::traceState(const std::vector<double>& values,
                                     const std::string& operators) {
  if (!calculator_.OnTrace) return;
  // Rebuilds the text of the current values and operators, such as "2+12" once "2+3*4" has its
  // product applied.
  std::string state = NumberToText(values[0]);
  for (size_t i = 0; i < operators.size(); ++i) {
    state += operators[i];
    state += NumberToText(values[i + 1]);
  }
  trace(state);
}
