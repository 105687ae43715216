/*
 * Evaluates expressions end to end through TCalculator, one fresh calculator per case. check()
 * loads the case's variable and function lines, routes calls to hostFunction and calculates. It
 * then compares either Answer or the class and message of the raised Exception. An Outcome holds a
 * value or an error matcher, built by gives() and fails<E>(). The grouped tests cover precedence,
 * integer operators, number forms, rounding at brackets, implicit multiplication, names,
 * user-function calls and arithmetic errors; two further tests watch the OnFunction arguments and
 * the OnTrace sequence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <typeinfo>
#include <vector>

#include "components/ArithmeticErrors.h"
#include "components/Calculator.h"
#include "components/CalculatorErrors.h"

namespace {

/// What an evaluation should end in: a value, or an error of one class with one message.
struct Outcome {
  double value = 0;
  // Empty for value outcomes; check() uses whether it is set to decide which branch is a failure.
  std::function<bool(const Exception&)> isExpectedError;
  // Used only in failure messages.
  std::string errorName;
  // Taken from an E built with the same arguments, so the expected text follows the error class's
  // own wording.
  std::string message;
};

Outcome gives(double value) { return {value, nullptr, "", ""}; }

// The matcher accepts E or any class derived from it, because it tests with dynamic_cast rather
// than comparing typeid.
template <class E, class... Args>
Outcome fails(Args... args) {
  return {0, [](const Exception& e) { return dynamic_cast<const E*>(&e) != nullptr; },
          typeid(E).name(), E(args...).what()};
}

// Variables and functions are "name=value" lines, given to SetVariables and SetUserFuncNames as
// they stand.
struct Case {
  std::string expression;
  std::vector<std::string> variables;
  std::vector<std::string> functions;
  Outcome expected;
};

/// The host's functions, told apart by their line's name: "max" gives the larger argument,
/// "no" refuses the call, "inf" and "nan" give values no text can hold; any other function
/// gives the sum of its arguments. (Names cannot hold an E: the scanner cuts them there.)
void hostFunction(TCalculator* sender, int funcIndex, int, std::span<const double> values,
                  double& result, bool& handled) {
  // Looks the name up by index in the sender's current list, so "max=2" is answered as "max".
  std::string name(NotifyStringList::nameOf(sender->UserFuncNames().at(funcIndex)));
  if (name == "max") {
    // Every case that declares max gives it exactly two arguments, so values is never empty here.
    result = *std::max_element(values.begin(), values.end());
  } else if (name == "no") {
    // Refusing the call makes the evaluation fail as an unknown identifier naming the function
    // (see "no(1)").
    handled = false;
  } else if (name == "inf") {
    // The cases expect this result to raise EOverflow, and the NaN below to raise EInvalidOp.
    result = std::numeric_limits<double>::infinity();
  } else if (name == "nan") {
    result = std::numeric_limits<double>::quiet_NaN();
  } else {
    // With no arguments the sum starts and ends at 0.0, so "sum()" and a bare "sum" give 0.
    result = std::accumulate(values.begin(), values.end(), 0.0);
  }
}

void check(const Case& c) {
  SCOPED_TRACE("expression «" + c.expression + "»");
  TCalculator calculator;
  calculator.SetVariables(c.variables);
  calculator.SetUserFuncNames(c.functions);
  calculator.OnFunction = hostFunction;
  calculator.SetExpression(c.expression);
  try {
    calculator.Calculate();
    if (c.expected.isExpectedError) {
      ADD_FAILURE() << "gave " << calculator.Answer() << ", expected " << c.expected.errorName;
    } else {
      // The expected values are written with 15 significant digits, matching the rounded answers
      // (1/3 gives 0.333333333333333).
      EXPECT_DOUBLE_EQ(calculator.Answer(), c.expected.value);
    }
  } catch (const Exception& e) {
    if (!c.expected.isExpectedError) {
      ADD_FAILURE() << "raised " << typeid(e).name() << " \"" << e.what() << "\"";
    } else {
      EXPECT_TRUE(c.expected.isExpectedError(e))
          << "raised " << typeid(e).name() << ", expected " << c.expected.errorName;
      EXPECT_EQ(e.what(), c.expected.message);
      // After a failed evaluation, Answer is expected to read 0.
      EXPECT_EQ(calculator.Answer(), 0);
    }
  }
}

// Traced from the cases: ^ groups from the left, so 2^3^2 is 8^2 = 64, and ^ comes before E, so
// 2^3E2 is 8E2 = 800. A leading sign joins its number before ^ ("-2^2" gives 4), while "0-2^2"
// gives -4. Only one sign joins a number: "2---3" leaves "--3" as an unknown name. "-(0-2)" puts
// -2 back as text after the minus, giving "--2". Tabs, CR and LF are ignored like spaces.
TEST(Evaluation, PrecedenceAndSigns) {
  const Case cases[] = {
      {"1+2*3", {}, {}, gives(7)},
      {"(1+2)*3", {}, {}, gives(9)},
      {"2^3^2", {}, {}, gives(64)},
      {"8/4/2", {}, {}, gives(1)},
      {"2^3E2", {}, {}, gives(800)},
      {"-2^2", {}, {}, gives(4)},
      {"0-2^2", {}, {}, gives(-4)},
      {"2^-1", {}, {}, gives(0.5)},
      {"2*-3", {}, {}, gives(-6)},
      {"2--3", {}, {}, gives(5)},
      {"+2", {}, {}, gives(2)},
      {"2---3", {}, {}, fails<EUndefinedIdent>("--3")},
      {"-(0-2)", {}, {}, fails<EUndefinedIdent>("--2")},
      {"0-(0-2)", {}, {}, gives(2)},
      {"-", {}, {}, fails<EUndefinedIdent>("-")},
      {"1 + 2", {}, {}, gives(3)},
      {"\t1\t+\r\n2 \r\n", {}, {}, gives(3)},
      {"2*60+15", {}, {}, gives(135)},
      {"-15", {}, {}, gives(-15)},
  };
  for (const auto& c : cases) check(c);
}

// %, & | and ~ work on whole numbers: 7.9%2.5 is 7%2 = 1. The remainder takes the dividend's sign
// (-7%3 = -1). ~ is exclusive or (6~3 = 5). -1&255 = 255 shows two's complement. "1+6|1" gives 7,
// so + is applied before |. A divisor of 0.5 truncates to 0 and divides by zero, and 1E19 lies
// outside the integer range.
TEST(Evaluation, IntegerOperators) {
  const Case cases[] = {
      {"10%3", {}, {}, gives(1)},
      {"-7%3", {}, {}, gives(-1)},
      {"7%-3", {}, {}, gives(1)},
      {"7.9%2.5", {}, {}, gives(1)},
      {"6&3", {}, {}, gives(2)},
      {"6|3", {}, {}, gives(7)},
      {"6~3", {}, {}, gives(5)},
      {"-1&255", {}, {}, gives(255)},
      {"1+6|1", {}, {}, gives(7)},
      {"5%0", {}, {}, fails<EDivByZero>()},
      {"5%0.5", {}, {}, fails<EDivByZero>()},
      {"1E19%2", {}, {}, fails<EInvalidOp>()},
      {"1&1E19", {}, {}, fails<EInvalidOp>()},
      // The smallest 64-bit integer by -1 has no remainder that overflows.
      {"-2^63%(0-1)", {}, {}, gives(0)},
  };
  for (const auto& c : cases) check(c);
}

// "$FFFFFFFF" gives -1, so hex text is read as a signed 32-bit value. In "$FE" the E is taken as
// the exponent mark with nothing after it. "$F(2)" multiplies 15 by 2. A bracket value such as
// 1E-5 pasted as text after ^ would read as (2^1)E-5, so it must keep its meaning there.
TEST(Evaluation, ExponentsAndHexadecimal) {
  const Case cases[] = {
      {"1E3", {}, {}, gives(1000)},
      {"2e-2", {}, {}, gives(0.02)},
      {"1.5e+3", {}, {}, gives(1500)},
      {"$FF+1", {}, {}, gives(256)},
      {"$FFFFFFFF", {}, {}, gives(-1)},
      {"$FE", {}, {}, fails<ENoValueAfterMark>()},
      {"$F(2)", {}, {}, gives(30)},
      {"1E-400", {}, {}, gives(0)},  // too small for a double: zero without error
      {"0E5000", {}, {}, gives(0)},
      {"1E5000", {}, {}, fails<EOverflow>()},
      {"2^0.5", {}, {}, gives(1.4142135623731)},
      {"4^0.5", {}, {}, gives(2)},
      {"(0-8)^3", {}, {}, gives(-512)},
      {"0.5^(0-5000)", {}, {}, fails<EOverflow>()},
      {"1E-200^(0-100)", {}, {}, fails<EOverflow>()},
      // A bracket's value in the E form keeps its meaning after ^ and E.
      {"2^(0.00001)", {}, {}, gives(1.00000693149583)},
      {"2^-(0.00001)", {}, {}, gives(0.999993068552217)},
      {"10^(0-0.00001)", {}, {}, gives(0.999976974414163)},
      {"2^(1000000000000000)", {}, {}, fails<EOverflow>()},
      {"2E(1000000000000000)", {}, {}, fails<EOverflow>()},
      {"2^sum(0.00001)", {}, {"sum"}, gives(1.00000693149583)},
      {"2*(0.00001)", {}, {}, gives(0.00002)},
      {"(0.00001)^2", {}, {}, gives(1e-10)},
  };
  for (const auto& c : cases) check(c);
}

// Inside a bracket the value is rounded to 15 significant digits before use, while an unbracketed
// chain keeps full precision until the final rounding: 1/3*3 gives 1, but (1/3)*3 gives
// 0.999999999999999. The final rounding also turns 0.1+0.2 into exactly 0.3.
TEST(Evaluation, RoundsThroughTextAtBracketsAndAtTheEnd) {
  const Case cases[] = {
      {"1/3*3", {}, {}, gives(1)},
      {"(1/3)*3", {}, {}, gives(0.999999999999999)},
      {"1/3", {}, {}, gives(0.333333333333333)},
      {"0.1+0.2", {}, {}, gives(0.3)},
      {"2/3", {}, {}, gives(0.666666666666667)},
  };
  for (const auto& c : cases) check(c);
}

// A value may only be multiplied implicitly by a bracket that follows it: "2(3+4)" gives 14, but a
// value or bracket after ")" and two bare values side by side raise ENoMarkBetweenValue.
TEST(Evaluation, BracketsAndImplicitMultiplication) {
  const Case cases[] = {
      {"2(3+4)", {}, {}, gives(14)},
      {"2 (3)", {}, {}, gives(6)},
      {"((2))", {}, {}, gives(2)},
      {"(2)(3)", {}, {}, fails<ENoMarkBetweenValue>()},
      {"(2)3", {}, {}, fails<ENoMarkBetweenValue>()},
      {"2 3", {}, {}, fails<ENoMarkBetweenValue>()},
      {"(1", {}, {}, fails<EInvalidBracket>()},
      {"1)", {}, {}, fails<EInvalidBracket>()},
      {")(", {}, {}, fails<EInvalidBracket>()},
      {"((1)", {}, {}, fails<EInvalidBracket>()},
      {"(1))", {}, {}, fails<EInvalidBracket>()},
  };
  for (const auto& c : cases) check(c);
}

// Commas are only allowed among function arguments. A trailing comma is dropped ("(1,)" gives 1),
// and a leading one in a call leaves a missing value. "()" fails as an identifier with an empty
// name.
TEST(Evaluation, EmptyInputCommasAndMissingOperands) {
  const Case cases[] = {
      {"", {}, {}, fails<EEmptyExpression>()},
      {"   ", {}, {}, fails<EEmptyExpression>()},
      {"\t\r\n", {}, {}, fails<EEmptyExpression>()},
      {"()", {}, {}, fails<EUndefinedIdent>("")},
      {"2*()", {}, {}, fails<ENoValueAfterMark>()},
      {"1,2", {}, {}, fails<EInvalidComma>()},
      {"(1,2)", {}, {}, fails<EInvalidComma>()},
      {"(,1)", {}, {}, fails<EInvalidComma>()},
      {"(1,)", {}, {}, gives(1)},
      {"f(,1)", {}, {"f"}, fails<ENoValueAfterMark>()},
      {"1+", {}, {}, fails<ENoValueAfterMark>()},
      {"*2", {}, {}, fails<ENoValueBetweenMark>()},
      {"1**2", {}, {}, fails<ENoValueBetweenMark>()},
      {"E5", {}, {}, fails<ENoValueBetweenMark>()},
  };
  for (const auto& c : cases) check(c);
}

// Variables are replaced as text before evaluation, so x=1+2 makes "2*x" into 2*1+2 = 4, while
// "2*(x)" gives 6. The name in "rate" stops before its e and is looked up as "rat". Lookup ignores
// case, including full-width letters, and the first matching line wins (x=1 over X=2). A value
// that is not a number stays as an unknown name ("1.5.2"). Digits followed by letters form one
// name ("2x"), and "pi" is not built in.
TEST(Evaluation, NamesAreReplacedAsText) {
  const Case cases[] = {
      {"abc", {}, {}, fails<EUndefinedIdent>("abc")},
      {"rate", {"rate=2"}, {}, fails<EUndefinedIdent>("rat")},
      {"2*x", {"x=1+2"}, {}, gives(4)},
      {"2*(x)", {"x=1+2"}, {}, gives(6)},
      {"x(3)", {"x=2"}, {}, gives(6)},
      {"2x", {}, {}, fails<EUndefinedIdent>("2x")},
      {"X*2", {"x=5"}, {}, gives(10)},
      {"x", {"x=1", "X=2"}, {}, gives(1)},
      {"2*y", {"y=(1 + 2)"}, {}, gives(6)},
      {"z", {"z=1.5.2"}, {}, fails<EUndefinedIdent>("1.5.2")},
      {"金額*2", {"金額=100"}, {}, gives(200)},
      {"ａｂｃ+1", {"ＡＢＣ=3"}, {}, gives(4)},
      {"－30", {}, {}, fails<EUndefinedIdent>("－30")},
      {"pi", {}, {}, fails<EUndefinedIdent>("pi")},
  };
  for (const auto& c : cases) check(c);
}

// "max=2" fixes the count at exactly 2, "sum=,1" allows at most 1 and "sum=3," at least 3.
// Arguments are rounded like brackets, so "sum(1/3)*3" gives 0.999999999999999. An undeclared name
// fails as unknown even when its argument would divide by zero.
TEST(Evaluation, UserFunctionCalls) {
  const Case cases[] = {
      {"max(1,2+3)", {}, {"max=2"}, gives(5)},
      {"MAX(4,2)", {}, {"max=2"}, gives(4)},
      {"max(1)", {}, {"max=2"}, fails<ENotEnoughParameters>("max")},
      {"max(1,2,3)", {}, {"max=2"}, fails<ETooManyParameters>("max")},
      {"max(1,2,3", {}, {"max=2"}, fails<EInvalidBracket>()},
      {"max(1,2)(3)", {}, {"max=2"}, fails<ENoMarkBetweenValue>()},
      {"sum(1,max(2,3))", {}, {"sum", "max=2"}, gives(4)},
      {"sum()", {}, {"sum"}, gives(0)},
      {"sum", {}, {"sum"}, gives(0)},
      {"2sum(1,2)", {}, {"sum"}, fails<EUndefinedIdent>("2sum")},
      {"sum(1,)", {}, {"sum=1"}, gives(1)},
      {"sum(1/3)*3", {}, {"sum"}, gives(0.999999999999999)},
      {"sum(1,2)", {}, {"sum=,1"}, fails<ETooManyParameters>("sum")},
      {"sum(1,2)", {}, {"sum=3,"}, fails<ENotEnoughParameters>("sum")},
      {"sum(1/0)", {}, {"sum=2"}, fails<EZeroDivide>()},  // arguments before their count
      {"nosuch(1/0)", {}, {}, fails<EUndefinedIdent>("nosuch")},
      {"no(1)", {}, {"no"}, fails<EUndefinedIdent>("no")},
      {"inf()", {}, {"inf"}, fails<EOverflow>()},
      {"nan()", {}, {"nan"}, fails<EInvalidOp>()},
  };
  for (const auto& c : cases) check(c);
}

// A negative base needs a whole exponent ((0-8)^(1/3) is invalid). A negative exponent on zero
// divides by zero, and 0^0 is 1. With the exponent 3000000000, a negative base is expected to fail
// while zero gives 0. A 1 with 400 zeros overflows; one with 5000 zeros is not read as a number at
// all and fails as an unknown name.
TEST(Evaluation, ArithmeticErrors) {
  const Case cases[] = {
      {"1/0", {}, {}, fails<EZeroDivide>()},
      {"0/0", {}, {}, fails<EInvalidOp>()},
      {"(0-8)^(1/3)", {}, {}, fails<EInvalidOp>()},
      {"(0-2)^0.5", {}, {}, fails<EInvalidOp>()},
      {"(0-2)^3000000000", {}, {}, fails<EInvalidOp>()},
      {"0^(0-1)", {}, {}, fails<EZeroDivide>()},
      {"0^(0-1.5)", {}, {}, fails<EZeroDivide>()},
      {"1E300*1E300", {}, {}, fails<EOverflow>()},
      {"0^0", {}, {}, gives(1)},
      {"0^3000000000", {}, {}, gives(0)},
      {"1" + std::string(400, '0'), {}, {}, fails<EOverflow>()},
      {"1" + std::string(5000, '0'), {}, {}, fails<EUndefinedIdent>("1" + std::string(5000, '0'))},
  };
  for (const auto& c : cases) check(c);
}

// A declared function with no OnFunction handler fails as an unknown identifier.
TEST(Evaluation, NoHandlerMeansNoFunction) {
  TCalculator calculator;
  calculator.SetUserFuncNames({"f"});
  calculator.SetExpression("f(1)");
  EXPECT_THROW(calculator.Calculate(), EUndefinedIdent);
}

TEST(Evaluation, HandlerSeesIndexCountAndRoundedValues) {
  TCalculator calculator;
  calculator.SetUserFuncNames({"g", "f"});
  std::vector<std::tuple<int, int, std::vector<double>>> calls;
  // On entry the handler sees result 0 and handled true, so leaving them alone would answer 0 and
  // count as handled.
  calculator.OnFunction = [&](TCalculator* sender, int funcIndex, int paraCount,
                              std::span<const double> values, double& result, bool& handled) {
    EXPECT_EQ(sender, &calculator);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(handled);
    calls.emplace_back(funcIndex, paraCount, std::vector<double>(values.begin(), values.end()));
    result = 7;
  };
  calculator.SetExpression("f()+g(1/3, 2)");
  calculator.Calculate();
  // Each call returns 7, so 7 + 7 = 14.
  EXPECT_EQ(calculator.Answer(), 14);
  ASSERT_EQ(calls.size(), 2u);
  // The later "(" is reduced first.
  EXPECT_EQ(calls[0], std::make_tuple(0, 2, std::vector<double>{0.333333333333333, 2}));
  EXPECT_EQ(calls[1], std::make_tuple(1, 0, std::vector<double>{}));
}

std::vector<std::string> tracesOf(const std::string& expression,
                                  std::vector<std::string> functions = {}) {
  TCalculator calculator;
  calculator.SetUserFuncNames(functions);
  calculator.OnFunction = hostFunction;
  std::vector<std::string> traces;
  // Collects every OnTrace text in call order.
  calculator.OnTrace = [&](TCalculator*, const std::string& text) { traces.push_back(text); };
  calculator.SetExpression(expression);
  calculator.Calculate();
  return traces;
}

TEST(Evaluation, TracesInOrder) {
  using Traces = std::vector<std::string>;
  // The first trace is the expression without spaces (see "1+2*3-1"); then come each bracket's
  // result and the text it is pasted into, each reduction step, and finally the answer.
  EXPECT_EQ(tracesOf("2*(3+4)"), (Traces{"2*(3+4)", "7", "2*7", "14", "14"}));
  EXPECT_EQ(tracesOf("max(1,2+3)", {"max=2"}),
            (Traces{"max(1,2+3)", "1", "5", "1,5", "5", "5"}));
  EXPECT_EQ(tracesOf("1 + 2*3-1"), (Traces{"1+2*3-1", "1+6-1", "7-1", "6"}));
  // Level 3 with a single value left traces it once more.
  EXPECT_EQ(tracesOf("2^3E2"), (Traces{"2^3E2", "8E2", "800", "800"}));
  EXPECT_EQ(tracesOf("(7)"), (Traces{"(7)", "7", "7", "7"}));
  // A tiny bracket value is traced in E form (1E-5) and pasted that way after *, where 2*1E-5
  // still means 2E-5.
  EXPECT_EQ(tracesOf("2*(0.00001)"), (Traces{"2*(0.00001)", "1E-5", "2*1E-5", "2*1E-5", "2E-5", "2E-5"}));
  // After ^ the same value is pasted as 0.00001, because "2^1E-5" would read as (2^1)E-5 = 2E-5
  // instead of 1.00000693149583.
  EXPECT_EQ(tracesOf("2^(0.00001)"),
            (Traces{"2^(0.00001)", "1E-5", "2^0.00001", "1.00000693149583", "1.00000693149583"}));
}

}  // namespace
