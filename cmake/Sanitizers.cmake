# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer when TOLLMERE_SANITIZE is on.
# Undefined behaviour aborts the process instead of printing and carrying on, so that a test that
# hits it fails. Run the tests with the options that scripts/test sets (suppressions included).
option(TOLLMERE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TOLLMERE_SANITIZE)
  set(TOLLMERE_SANITIZE_FLAGS
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${TOLLMERE_SANITIZE_FLAGS})
  add_link_options(${TOLLMERE_SANITIZE_FLAGS})
endif()
