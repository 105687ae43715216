# The CP932 conversion at the program's byte boundaries.
tollmere_test(code_page_test SOURCES code_page_test.cpp LIBS platform_core)
