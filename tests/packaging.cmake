# The installed layout, the desktop files and the Debian package. A test that cannot find the
# tools it needs reports itself skipped.
set(packaging_tests_dir ${CMAKE_CURRENT_SOURCE_DIR})
add_test(NAME packaging_desktop_files
         COMMAND ${packaging_tests_dir}/packaging_desktop.sh ${PROJECT_SOURCE_DIR})
add_test(NAME packaging_install
         COMMAND ${packaging_tests_dir}/packaging_install.sh ${CMAKE_BINARY_DIR})
add_test(NAME packaging_deb
         COMMAND ${packaging_tests_dir}/packaging_deb.sh ${CMAKE_BINARY_DIR})
set_tests_properties(packaging_desktop_files packaging_install packaging_deb PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 300)
# Both install from the build tree; one at a time keeps their output apart.
set_tests_properties(packaging_install packaging_deb PROPERTIES RESOURCE_LOCK tollmere_install)
