// libFuzzer target for the calculator. The input is an expression, optionally followed by a NUL
// and the Variables lines, and by another NUL and the UserFuncNames lines ("\n" between lines).
// Anything but the calculator's errors, the arithmetic errors or the handlers' own error escaping,
// a crash, a leak or a hang is a finding.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "components/ArithmeticErrors.h"
#include "components/Calculator.h"
#include "components/CalculatorErrors.h"
#include "components/NumberText.h"

namespace {

/// The error a host handler raises on purpose; it must come out of Calculate unchanged.
class EHostFailure : public Exception {
 public:
  EHostFailure() : Exception("host failure") {}
};

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    lines.emplace_back(text.substr(start, end - start));
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

/// A number text read and written again must not change; its value must survive a second pass.
void checkNumberText(std::string_view text) {
  auto number = TextToNumber(text);
  if (!number) return;
  double value = static_cast<double>(*number);
  if (!std::isfinite(value)) return;
  std::string written = NumberToText(value);
  auto again = TextToNumber(written);
  if (!again) std::abort();
  double reread = static_cast<double>(*again);
  if (std::isinf(reread)) return;  // rounded up past the double range
  if (NumberToText(reread) != written) std::abort();
}

/// The host functions, chosen by their position in UserFuncNames.
void hostFunction(TCalculator* sender, int funcIndex, int paraCount, std::span<const double> values,
                  double& result, bool& handled) {
  if (static_cast<size_t>(paraCount) != values.size()) std::abort();
  switch (funcIndex % 5) {
    case 0:
      for (double v : values) result += v;
      break;
    case 1:
      handled = false;
      break;
    case 2:
      // May be infinite or not a number.
      result = paraCount >= 2 ? values[0] / values[1] : 1e308 * 10;
      break;
    case 3:
      throw EHostFailure();
    case 4:
      // Changing the lists in the middle of an evaluation must be safe.
      sender->UserFuncNames().clear();
      sender->SetExpression("1");
      result = paraCount;
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\0');
  const std::string_view expression = input.substr(0, first);
  std::string_view variables;
  std::string_view functions;
  if (first != std::string_view::npos) {
    std::string_view rest = input.substr(first + 1);
    const size_t second = rest.find('\0');
    variables = rest.substr(0, second);
    if (second != std::string_view::npos) functions = rest.substr(second + 1);
  }

  checkNumberText(expression);

  TCalculator calculator;
  calculator.OnFunction = hostFunction;
  // Building the trace texts is quadratic in the operator count; keep it to short inputs.
  if (size < 512) {
    calculator.OnTrace = [](TCalculator*, const std::string& text) { checkNumberText(text); };
  }
  try {
    calculator.SetUserFuncNames(splitLines(functions));
  } catch (const EInvalidIdentList&) {
  }
  try {
    calculator.SetVariables(splitLines(variables));
  } catch (const EInvalidIdentList&) {
  }
  calculator.SetExpression(std::string(expression));

  try {
    calculator.Calculate();
    const double answer = calculator.Answer();
    if (!std::isfinite(answer)) std::abort();
    const std::string text = NumberToText(answer);
    if (static_cast<double>(*TextToNumber(text)) != answer) std::abort();
    if (NumberToText(answer) != text) std::abort();
    calculator.AsInteger();
  } catch (const ECalculator&) {
  } catch (const EZeroDivide&) {
  } catch (const EInvalidOp&) {
  } catch (const EOverflow&) {
  } catch (const EDivByZero&) {
  } catch (const EHostFailure&) {
  }
  return 0;
}
