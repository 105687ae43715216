# What assistive tools read and do through the accessible interfaces of both windows.
tollmere_test(accessibility_test QT SOURCES accessibility_test.cpp LibraryFixtures.h
  LIBS main_window Qt6::Test)
target_compile_options(accessibility_test PRIVATE -Wno-missing-field-initializers)

# The program itself, read and driven over AT-SPI in a private D-Bus session and X server, as a
# screen reader would: the offscreen platform has no accessibility bridge.
add_test(NAME accessibility_atspi
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/accessibility_atspi.sh $<TARGET_FILE:tollmere>)
set_tests_properties(accessibility_atspi PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
