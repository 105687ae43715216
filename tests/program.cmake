# The program itself where the desktop's services never answer. Skips without an X server tool.
add_test(NAME program_without_answers
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/program_without_answers.sh $<TARGET_FILE:tollmere>
          $<TARGET_FILE:silent_dbus_service> ${TOLLMERE_PRIVATE_BUS})
set_tests_properties(program_without_answers PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
# The about box from the tray menu with a real pointer, in a real tray host.
add_test(NAME program_tray_menu
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/x_program_session.sh ${TOLLMERE_PRIVATE_BUS}
          ${CMAKE_CURRENT_SOURCE_DIR}/program_tray_menu.sh $<TARGET_FILE:tollmere>)
set_tests_properties(program_tray_menu PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
# The players' and the chime's output menus with a real pointer and the real menu key.
add_test(NAME program_output_menu
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/x_program_session.sh ${TOLLMERE_PRIVATE_BUS}
          ${CMAKE_CURRENT_SOURCE_DIR}/program_output_menu.sh $<TARGET_FILE:tollmere>)
set_tests_properties(program_output_menu PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
