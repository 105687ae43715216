# The expression calculator: TCalculator, its evaluation, number texts and notifying lists.
add_library(calculator STATIC
  Calculator.h Calculator.cpp
  CalculatorErrors.h ArithmeticErrors.h
  CalcArithmetic.h CalcArithmetic.cpp
  ExpressionEvaluator.h ExpressionEvaluator.cpp
  NotifyStringList.h NotifyStringList.cpp
  NumberText.h NumberText.cpp)
target_link_libraries(calculator PUBLIC platform_core)
