#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "components/NotifyStringList.h"
#include "platform/Exception.h"

class TCalculator;

/// Computes a user function: FuncIndex is its line in UserFuncNames, Values its ParaCount
/// arguments. Result is preset to 0 and Handled to true; leaving Handled false rejects the call.
using TCalcFunctionEvent = std::function<void(TCalculator* Sender, int FuncIndex, int ParaCount,
                                              std::span<const double> Values, double& Result,
                                              bool& Handled)>;
/// Sees an error of Calculate; Handled is preset to true, which absorbs it.
using TCalcErrorEvent = std::function<void(TCalculator* Sender, const Exception& E, bool& Handled)>;
/// Receives each intermediate text of an evaluation.
using TCalcTraceEvent = std::function<void(TCalculator* Sender, const std::string& InnerExpression)>;
using TCalcNotifyEvent = std::function<void(TCalculator* Sender)>;

/// Evaluates one arithmetic expression written as text, with named values from Variables
/// ("name=value" lines, put in as text) and functions declared in UserFuncNames ("name",
/// "name=n" or "name=min,max" lines) and computed by OnFunction. Used from one thread only;
/// handlers run synchronously inside the call that caused them.
class TCalculator : public QObject {
  Q_OBJECT

 public:
  struct ArgumentRange {
    int min;
    int max;
  };

  explicit TCalculator(QObject* owner = nullptr);

  const std::string& Expression() const { return expression_; }
  /// A different text is stored and, with AutoStart, evaluated; the same text does nothing.
  void SetExpression(const std::string& value);

  /// Result of the last evaluation; 0 while one runs and after one failed.
  double Answer() const { return answer_; }

  bool AutoStart() const { return autoStart_; }
  /// Switching it on evaluates at once.
  void SetAutoStart(bool value);

  /// Every change of either list (a whole assignment counting once) removes the lines whose
  /// names are not usable and then raises EInvalidIdentList naming them; with AutoStart it then
  /// evaluates.
  NotifyStringList& Variables() { return variables_; }
  const NotifyStringList& Variables() const { return variables_; }
  /// Copies lines in when they differ from the current ones, then evaluates with AutoStart.
  void SetVariables(const std::vector<std::string>& lines);
  NotifyStringList& UserFuncNames() { return userFuncNames_; }
  const NotifyStringList& UserFuncNames() const { return userFuncNames_; }
  void SetUserFuncNames(const std::vector<std::string>& lines);

  TCalcFunctionEvent OnFunction;
  TCalcErrorEvent OnError;
  TCalcTraceEvent OnTrace;
  TCalcNotifyEvent OnCalculate;

  /// Evaluates Expression into Answer, then fires OnCalculate. Any Exception on the way (the
  /// calculator's, the arithmetic's or a handler's) goes to OnError, which absorbs it unless it
  /// clears Handled; without OnError it propagates. Does nothing while loading.
  void Calculate();

  /// Answer truncated toward zero; EInvalidOp beyond the 64-bit range.
  std::int64_t AsInteger() const;

  /// The number of arguments the function's line accepts: "f" 0 to 32767, "f=2" exactly two,
  /// "f=1,3", "f=,3", "f=2,".
  ArgumentRange GetArgumentRange(std::string_view funcName) const;

  /// While stored properties are restored: Calculate does nothing and the list checks remove
  /// unusable lines without raising. Ending it evaluates nothing.
  void setLoading(bool loading) { loading_ = loading; }
  bool loading() const { return loading_; }

 private:
  void VariablesChange();
  void UserFuncNamesChange();

  std::string expression_;
  double answer_ = 0;
  bool autoStart_ = false;
  bool loading_ = false;
  NotifyStringList variables_;
  NotifyStringList userFuncNames_;
};
