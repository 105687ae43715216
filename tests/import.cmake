# The music library export reader and the import window; library files are written by the tests,
# beside the real export in the shared fixtures.
tollmere_test(music_library_test SOURCES music_library_test.cpp LibraryFixtures.h LIBS music_library)
tollmere_test(unit2_test QT SOURCES unit2_test.cpp LibraryFixtures.h
  LIBS import_window Qt6::Test)
# The fixtures name only the fields a case is about; the rest keep their defaults.
target_compile_options(music_library_test PRIVATE -Wno-missing-field-initializers)
target_compile_options(unit2_test PRIVATE -Wno-missing-field-initializers)
