# The stored password's protection: libsodium under a per-user key in the Secret Service.
add_library(data_protection STATIC
  DataProtection.h SodiumDataProtection.cpp UserKey.h UserKey.cpp)
target_link_libraries(data_protection PUBLIC platform_core Qt6::Core
  PRIVATE PkgConfig::SODIUM PkgConfig::SECRET)
