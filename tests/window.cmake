tollmere_test(unit1_test QT SOURCES unit1_test.cpp LIBS main_window Qt6::Test)
tollmere_test(playout_clock_test QT SOURCES playout_clock_test.cpp LIBS main_window Qt6::Test)
tollmere_test(second_timer_test QT SOURCES second_timer_test.cpp LIBS secondtimer)
tollmere_test(bulk_shift_test QT SOURCES bulk_shift_test.cpp LIBS main_window Qt6::Test)
