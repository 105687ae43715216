# libFuzzer targets for the parsers of outside input, built only by clang: configure a separate
# build with CC=clang CXX=clang++ and run one by hand, e.g.
#   fuzz_ini_file -max_total_time=600 corpus bench/fuzz_corpus/ini_file
# (fuzz_plist_library also takes -dict=bench/fuzz_plist_library.dict).
# Every build, with any compiler, also gets fuzz_<name>_replay, which CTest runs over the kept
# corpus in bench/fuzz_corpus/<name>, so that the inputs that once mattered stay checked.

# tollmere_fuzz_target(name SOURCES units' sources... LIBS libs...)
# The sources of the code under test are compiled into the fuzzer itself, so that it sees their
# coverage; the replay links the normal libraries instead.
function(tollmere_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;REPLAY_LIBS" ${ARGN})
  add_executable(fuzz_${name}_replay fuzz_${name}.cpp fuzz_replay.cpp)
  target_link_libraries(fuzz_${name}_replay PRIVATE ${F_REPLAY_LIBS})
  add_test(NAME fuzz_${name}_corpus
           COMMAND fuzz_${name}_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_corpus/${name})
  set_tests_properties(fuzz_${name}_corpus PROPERTIES TIMEOUT 120)

  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(TRANSFORM F_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/")
    add_executable(fuzz_${name} fuzz_${name}.cpp ${F_SOURCES})
    set(flags -fsanitize=fuzzer,address,undefined,float-cast-overflow -fno-sanitize-recover=all)
    target_compile_options(fuzz_${name} PRIVATE ${flags})
    target_link_options(fuzz_${name} PRIVATE ${flags})
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
  endif()
endfunction()

tollmere_fuzz_target(ini_file
  SOURCES app/IniFile.cpp LIBS platform_core REPLAY_LIBS report_settings)
find_package(EXPAT REQUIRED)
tollmere_fuzz_target(plist_library
  SOURCES platform/PlistMusicLibrary.cpp platform/PlistMusicLibraryReader.cpp
          platform/PlistMusicLibraryText.cpp
  LIBS platform_core Qt6::Core EXPAT::EXPAT REPLAY_LIBS music_library)
tollmere_fuzz_target(number_text
  SOURCES components/NumberText.cpp LIBS platform_core REPLAY_LIBS calculator)
tollmere_fuzz_target(query_encoder
  SOURCES app/NowPlayingReport.cpp platform/CodePage.cpp LIBS platform_core REPLAY_LIBS report)
