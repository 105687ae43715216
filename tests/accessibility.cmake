# What assistive tools read and do through the accessible interfaces of both windows.
tollmere_test(accessibility_test QT SOURCES accessibility_test.cpp LibraryFixtures.h
  LIBS main_window Qt6::Test)
target_compile_options(accessibility_test PRIVATE -Wno-missing-field-initializers)

