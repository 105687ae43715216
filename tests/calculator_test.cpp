/*
 * Tests TCalculator as a component: its starting state, when AutoStart triggers evaluation, and
 * how the Variables and UserFuncNames lists are checked and stripped of bad lines. It also covers
 * argument ranges read from function lines, how OnError absorbs or passes errors on, AsInteger,
 * and that handlers cannot disturb an evaluation in progress. CountingCalculator counts successes
 * through OnCalculate and failures through OnError.
 */
#include "components/Calculator.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>
#include <string>
#include <vector>

#include "components/ArithmeticErrors.h"
#include "components/CalculatorErrors.h"

namespace {

using Lines = std::vector<std::string>;

/// A calculator that counts its evaluations (successful ones through OnCalculate, failed ones
/// through OnError, which rethrows).
struct CountingCalculator : testing::Test {
  CountingCalculator() {
    calculator.OnCalculate = [this](TCalculator* sender) {
      EXPECT_EQ(sender, &calculator);
      ++evaluations;
    };
    calculator.OnError = [this](TCalculator*, const Exception&, bool& handled) {
      ++evaluations;
      // Clearing handled makes the calculator rethrow, so failures still reach the test as
      // exceptions.
      handled = false;
    };
  }

  TCalculator calculator;
  int evaluations = 0;
};

TEST(Calculator, StartsEmpty) {
  QObject owner;
  QPointer<TCalculator> calculator = new TCalculator(&owner);
  EXPECT_EQ(calculator->Expression(), "");
  EXPECT_EQ(calculator->Answer(), 0);
  EXPECT_FALSE(calculator->AutoStart());
  EXPECT_EQ(calculator->Variables().count(), 0);
  EXPECT_EQ(calculator->UserFuncNames().count(), 0);
  EXPECT_FALSE(calculator->loading());
}

// With AutoStart on, only a different expression text evaluates; turning AutoStart on evaluates at
// once, but setting it again, or setting the same text again, does nothing.
TEST_F(CountingCalculator, ExpressionEvaluatesOnlyWhenItChangesUnderAutoStart) {
  calculator.SetExpression("1+1");
  EXPECT_EQ(evaluations, 0);
  calculator.SetExpression("2+2");
  calculator.SetAutoStart(true);  // evaluates at once
  EXPECT_EQ(evaluations, 1);
  EXPECT_EQ(calculator.Answer(), 4);
  calculator.SetAutoStart(true);
  calculator.SetExpression("2+2");
  EXPECT_EQ(evaluations, 1);
  calculator.SetExpression("3+3");
  EXPECT_EQ(evaluations, 2);
  EXPECT_EQ(calculator.Answer(), 6);
  calculator.SetAutoStart(false);
  calculator.SetExpression("4+4");
  EXPECT_EQ(evaluations, 2);
  EXPECT_EQ(calculator.Expression(), "4+4");
}

TEST(Calculator, AutoStartOnAnEmptyExpressionRaises) {
  TCalculator calculator;
  // The flag is set before the evaluation raises, so it stays on.
  EXPECT_THROW(calculator.SetAutoStart(true), EEmptyExpression);
  EXPECT_TRUE(calculator.AutoStart());

  TCalculator absorbing;
  std::string seen;
  // handled arrives true and is left alone, so the empty-expression error is absorbed and only its
  // message is kept.
  absorbing.OnError = [&](TCalculator*, const Exception& e, bool&) { seen = e.what(); };
  absorbing.SetAutoStart(true);
  EXPECT_EQ(seen, "式がありません");
}

TEST_F(CountingCalculator, AssigningListsUnderAutoStartEvaluatesAfterTheCheckAndAfterTheCopy) {
  calculator.SetExpression("x");
  calculator.SetVariables({"x=5"});
  calculator.SetAutoStart(true);
  evaluations = 0;
  // Two evaluations for one assignment: one after the list check and one after the copy. Assigning
  // the same lines again evaluates nothing.
  calculator.SetVariables({"x=6"});
  EXPECT_EQ(evaluations, 2);
  EXPECT_EQ(calculator.Answer(), 6);
  calculator.SetVariables({"x=6"});
  EXPECT_EQ(evaluations, 2);

  evaluations = 0;
  calculator.SetUserFuncNames({"f"});
  EXPECT_EQ(evaluations, 2);
  calculator.SetUserFuncNames({"f"});
  EXPECT_EQ(evaluations, 2);

  // One line changed in place: one check, one evaluation.
  evaluations = 0;
  calculator.Variables().set(0, "x=7");
  EXPECT_EQ(evaluations, 1);
  EXPECT_EQ(calculator.Answer(), 7);
}

TEST(Calculator, SetListsCopyTheLines) {
  TCalculator calculator;
  Lines lines{"a=1"};
  calculator.SetVariables(lines);
  lines.push_back("b=2");
  EXPECT_EQ(calculator.Variables().lines(), Lines{"a=1"});
}

// Returns the message of EInvalidIdentList, the only class caught here; other exceptions pass
// through.
std::string messageOf(const std::function<void()>& change) {
  try {
    change();
  } catch (const EInvalidIdentList& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// Bad lines are removed before EInvalidIdentList is raised. The message groups names by kind:
// invalid identifiers, lines that are not identifier=number, then names already in the other list.
// Names in a group are joined by ", " and groups are separated by a blank line. A bare function
// line is allowed, and a clash between the lists ignores case ("X" against "x", "F" against "f").
// Blank variable lines are kept.
TEST(CalculatorListCheck, RemovesBadLinesAndNamesThem) {
  TCalculator calculator;
  EXPECT_EQ(messageOf([&] { calculator.Variables().add("abc"); }),
            "識別子=数値 の形式でない行は除外します.");
  EXPECT_EQ(calculator.Variables().count(), 0);

  calculator.SetUserFuncNames({"X"});
  EXPECT_EQ(messageOf([&] { calculator.Variables().add("x=1"); }),
            "x は\r\nUserFuncNamesリストに定義済みです.");
  EXPECT_EQ(calculator.Variables().count(), 0);

  TCalculator other;
  other.SetVariables({"x=2"});
  EXPECT_EQ(messageOf([&] { other.SetUserFuncNames({"a+b", "sum=1,3", "x"}); }),
            "a+b は\r\n無効な識別子です.\r\n\r\nx は\r\nVariablesリストに定義済みです.");
  EXPECT_EQ(other.UserFuncNames().lines(), Lines{"sum=1,3"});

  TCalculator three;
  three.SetUserFuncNames({"f=2", "g"});
  EXPECT_EQ(messageOf([&] { three.SetVariables({"a+b=1", "", "12=3", "y=1", "bare", "F=1", "g=2"}); }),
            "a+b, 12 は\r\n無効な識別子です.\r\n\r\n識別子=数値 の形式でない行は除外します."
            "\r\n\r\nF, g は\r\nUserFuncNamesリストに定義済みです.");
  EXPECT_EQ(three.Variables().lines(), (Lines{"", "y=1"}));
}

// A name may start with a digit as long as the whole is not a number: "1x" and "e5" pass, while
// "12", "1e5" and "1E" fail. Any punctuation character makes the name invalid.
TEST(CalculatorListCheck, ValidIdentifiers) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {
      {"x", true}, {"e5", true}, {"x1", true}, {"1x", true}, {"金額", true}, {"_a", true},
      {"12", false}, {"1e5", false}, {"1E", false}, {".5", false}, {"a b", false},
      {"a!", false}, {"a\"", false}, {"a#", false}, {"a$", false}, {"a%", false},
      {"a&", false}, {"a'", false}, {"a(", false}, {"a)", false}, {"a~", false},
      {"a|", false}, {"a\\", false}, {"a+", false}, {"a-", false}, {"a*", false},
      {"a/", false}, {"a<", false}, {"a>", false}, {"a}", false}, {"a{", false},
      {"a[", false}, {"a]", false}, {"a.", false}, {"a,", false}, {"a?", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCalculator calculator;
    const std::string line = std::string(c.name) + "=1";
    if (c.valid) {
      calculator.Variables().add(line);
      EXPECT_EQ(calculator.Variables().count(), 1);
    } else {
      EXPECT_EQ(messageOf([&] { calculator.Variables().add(line); }),
                std::string(c.name) + " は\r\n無効な識別子です.");
      EXPECT_EQ(calculator.Variables().count(), 0);
    }
  }
}

// Only the bare "A" line is dropped; "a=1" survives even though the two names match without regard
// to case.
TEST(CalculatorListCheck, ALaterBareNameDoesNotTakeAValidLineWithIt) {
  TCalculator calculator;
  EXPECT_EQ(messageOf([&] { calculator.SetVariables({"a=1", "A"}); }),
            "識別子=数値 の形式でない行は除外します.");
  EXPECT_EQ(calculator.Variables().lines(), Lines{"a=1"});
}

TEST(CalculatorListCheck, KeepsBlankLinesAndAcceptsGoodLists) {
  TCalculator calculator;
  calculator.SetVariables({"", "x=1", ""});
  calculator.SetUserFuncNames({"", "f=1,3"});
  EXPECT_EQ(calculator.Variables().count(), 3);
  EXPECT_EQ(calculator.UserFuncNames().count(), 2);
}

TEST(CalculatorListCheck, LoadingRemovesSilentlyAndEvaluatesNothing) {
  TCalculator calculator;
  int evaluations = 0;
  calculator.OnCalculate = [&](TCalculator*) { ++evaluations; };
  calculator.SetExpression("1+1");
  // While loading, bad lines are dropped without raising, and nothing evaluates: not the lists,
  // not AutoStart, not even Calculate().
  calculator.setLoading(true);
  calculator.SetAutoStart(true);
  calculator.SetVariables({"abc", "x=1"});
  calculator.SetUserFuncNames({"x", "f"});
  calculator.Calculate();
  // Ending the load does not evaluate either, so Answer stays 0.
  calculator.setLoading(false);
  EXPECT_EQ(calculator.Variables().lines(), Lines{"x=1"});
  EXPECT_EQ(calculator.UserFuncNames().lines(), Lines{"f"});
  EXPECT_EQ(evaluations, 0);
  EXPECT_EQ(calculator.Answer(), 0);
}

TEST(CalculatorListCheck, ARaisingCheckSkipsTheEvaluation) {
  TCalculator calculator;
  int evaluations = 0;
  calculator.OnCalculate = [&](TCalculator*) { ++evaluations; };
  calculator.SetExpression("1");
  calculator.SetAutoStart(true);
  evaluations = 0;
  EXPECT_THROW(calculator.SetVariables({"12=1"}), EInvalidIdentList);
  EXPECT_EQ(evaluations, 0);
  // The notification is back: the next bad line is refused again.
  EXPECT_THROW(calculator.Variables().add("bad"), EInvalidIdentList);
}

TEST(Calculator, GetArgumentRange) {
  TCalculator calculator;
  // Ranges come from "min,max" after the '='. A bare name or unreadable text gives 0..32767. An
  // empty part keeps that part's default. One number fixes both ends, and "$10" is hex for 16. A
  // leading space and "0x3" are accepted. "1,2,3" is expected to give 1..32767. Lookup ignores
  // case, and an undeclared name gives the defaults.
  calculator.SetUserFuncNames({"f", "g=2", "h=1,3", "i=,3", "j=2,", "k=$10", "m=x", "n= 2,0x3",
                               "o=1,2,3"});
  const struct {
    const char* name;
    int min;
    int max;
  } cases[] = {
      {"f", 0, 32767}, {"g", 2, 2},  {"H", 1, 3},     {"i", 0, 3},      {"j", 2, 32767},
      {"k", 16, 16},   {"m", 0, 32767}, {"n", 2, 3}, {"o", 1, 32767}, {"undeclared", 0, 32767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto range = calculator.GetArgumentRange(c.name);
    EXPECT_EQ(range.min, c.min);
    EXPECT_EQ(range.max, c.max);
  }
}

TEST(Calculator, OnErrorAbsorbsOrPassesOn) {
  TCalculator calculator;
  int calculated = 0;
  calculator.OnCalculate = [&](TCalculator*) { ++calculated; };
  calculator.SetExpression("2");
  calculator.Calculate();
  ASSERT_EQ(calculator.Answer(), 2);

  std::vector<std::string> seen;
  calculator.OnError = [&](TCalculator* sender, const Exception& e, bool& handled) {
    EXPECT_EQ(sender, &calculator);
    // handled arrives true; leaving it so absorbs the error.
    EXPECT_TRUE(handled);
    seen.push_back(e.what());
  };
  calculator.SetExpression("1/0");
  EXPECT_NO_THROW(calculator.Calculate());
  // An absorbed error leaves Answer at 0 and skips OnCalculate, so calculated stays at 1.
  EXPECT_EQ(calculator.Answer(), 0);
  EXPECT_EQ(calculated, 1);
  EXPECT_EQ(seen, Lines{"Floating point division by zero"});

  // With handled cleared, the original error class is rethrown unchanged.
  calculator.OnError = [](TCalculator*, const Exception&, bool& handled) { handled = false; };
  calculator.SetExpression("abc");
  try {
    calculator.Calculate();
    ADD_FAILURE() << "nothing raised";
  } catch (const EUndefinedIdent& e) {
    EXPECT_STREQ(e.what(), "演算式内に、不明な識別子[abc]が含まれています");
  }
  EXPECT_EQ(calculated, 1);
}

// An error class the calculator does not know, to show that handler errors keep their class.
class HostError : public Exception {
 public:
  HostError() : Exception("host") {}
};

TEST(Calculator, HandlerErrorsGoThroughOnError) {
  enum class Thrower { kTrace, kFunction, kCalculate };
  // Whether the handler error comes from OnTrace, OnFunction or OnCalculate, it goes through
  // OnError exactly once and then propagates.
  for (Thrower thrower : {Thrower::kTrace, Thrower::kFunction, Thrower::kCalculate}) {
    SCOPED_TRACE(static_cast<int>(thrower));
    TCalculator calculator;
    calculator.SetUserFuncNames({"f"});
    calculator.SetExpression("f(1)");
    calculator.OnFunction = [&](TCalculator*, int, int, std::span<const double>, double&, bool&) {
      if (thrower == Thrower::kFunction) throw HostError();
    };
    calculator.OnTrace = [&](TCalculator*, const std::string&) {
      if (thrower == Thrower::kTrace) throw HostError();
    };
    calculator.OnCalculate = [&](TCalculator*) {
      if (thrower == Thrower::kCalculate) throw HostError();
    };
    int errors = 0;
    calculator.OnError = [&](TCalculator*, const Exception& e, bool& handled) {
      EXPECT_NE(dynamic_cast<const HostError*>(&e), nullptr);
      ++errors;
      handled = false;
    };
    EXPECT_THROW(calculator.Calculate(), HostError);
    EXPECT_EQ(errors, 1);
  }
}

TEST(Calculator, AsIntegerTruncatesTowardZero) {
  const struct {
    const char* expression;
    std::int64_t expected;
  } cases[] = {
      {"7/2", 3}, {"0-7/2", -3}, {"1.9", 1}, {"-1.9", -1}, {"90", 90}, {"2*60+15", 135},
      {"4294967296", 4294967296}, {"1E18", 1000000000000000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    TCalculator calculator;
    calculator.SetExpression(c.expression);
    calculator.Calculate();
    EXPECT_EQ(calculator.AsInteger(), c.expected);
  }
  TCalculator calculator;
  // A calculator that never evaluated reads 0.
  EXPECT_EQ(calculator.AsInteger(), 0);
  // 1E19 lies beyond the 64-bit range, and 9223372036854775807 as a double rounds up to 2^63,
  // which is also out of range.
  for (const char* beyond : {"1E19", "0-1E19", "9223372036854775807"}) {
    SCOPED_TRACE(beyond);
    calculator.SetExpression(beyond);
    calculator.Calculate();
    EXPECT_THROW(calculator.AsInteger(), EInvalidOp);
  }
}

TEST(Calculator, HandlersCannotChangeTheTextBeingWorkedOn) {
  TCalculator calculator;
  calculator.SetVariables({"x=1"});
  calculator.SetExpression("x+(2)");
  // The handler's changes land in the stored expression and list, but the evaluation keeps working
  // on its own text: x=1 gives 1+2 = 3.
  calculator.OnTrace = [&](TCalculator* sender, const std::string&) {
    sender->SetExpression("100");
    sender->Variables().set(0, "x=50");
  };
  calculator.Calculate();
  EXPECT_EQ(calculator.Answer(), 3);
  EXPECT_EQ(calculator.Expression(), "100");
}

TEST(Calculator, UserFuncNamesAreLookedUpAtEachCall) {
  TCalculator calculator;
  calculator.SetUserFuncNames({"f", "g"});
  // Each call leaves only g declared, so any later call to f fails.
  calculator.OnFunction = [](TCalculator* sender, int, int, std::span<const double>, double& result,
                             bool&) {
    sender->SetUserFuncNames({"g"});
    result = 1;
  };
  // In the second expression the last f() is called first, then g(), then the first f(), which is
  // no longer declared.
  calculator.SetExpression("g()+f()");  // f is called first and takes itself away
  calculator.Calculate();
  EXPECT_EQ(calculator.Answer(), 2);
  calculator.SetUserFuncNames({"g", "f"});
  calculator.SetExpression("f()+g()+f()");
  EXPECT_THROW(calculator.Calculate(), EUndefinedIdent);
}

}  // namespace
