find_package(Qt6 REQUIRED COMPONENTS Test)
tollmere_test(kdrop_test SOURCES kdrop_test.cpp LIBS kdrop Qt6::Test QT)

# The same binary once more on a real X server, where drags go through the window system.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME kdrop_test_x11
           COMMAND ${XVFB_RUN} -a env QT_QPA_PLATFORM=xcb $<TARGET_FILE:kdrop_test>
                   --gtest_filter=KDropX11.*)
  set_tests_properties(kdrop_test_x11 PROPERTIES TIMEOUT 120)
endif()
