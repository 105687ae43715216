# libFuzzer target for the calculator, built only by clang: configure a separate build with
# CC=clang CXX=clang++ and run it by hand, e.g.
#   calculator_fuzz -dict=bench/calculator.dict -max_total_time=600 corpus bench/calculator_corpus
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # The calculator's own sources are compiled in, so that the fuzzer sees their coverage.
  get_target_property(calculator_sources calculator SOURCES)
  get_target_property(calculator_dir calculator SOURCE_DIR)
  list(TRANSFORM calculator_sources PREPEND "${calculator_dir}/")
  add_executable(calculator_fuzz calculator_fuzz.cpp ${calculator_sources})
  set(calculator_fuzz_flags -fsanitize=fuzzer,address,undefined,float-cast-overflow
                            -fno-sanitize-recover=all)
  target_compile_options(calculator_fuzz PRIVATE ${calculator_fuzz_flags})
  target_link_options(calculator_fuzz PRIVATE ${calculator_fuzz_flags})
  target_link_libraries(calculator_fuzz PRIVATE platform_core)
endif()
