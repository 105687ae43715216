tollmere_test(calculator_test SOURCES calculator_test.cpp LIBS calculator)
tollmere_test(calculator_evaluation_test SOURCES calculator_evaluation_test.cpp LIBS calculator)
tollmere_test(calculator_notify_string_list_test SOURCES calculator_notify_string_list_test.cpp
              LIBS calculator)
tollmere_test(number_text_test SOURCES number_text_test.cpp LIBS calculator)
