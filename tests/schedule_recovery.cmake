tollmere_test(schedule_recovery_test SOURCES schedule_recovery_test.cpp LIBS schedule_recovery)
tollmere_test(schedule_files_window_test QT SOURCES schedule_files_window_test.cpp
              LIBS main_window Qt6::Test)
