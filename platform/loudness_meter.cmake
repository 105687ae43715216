# The loudness of a clip (EBU R128 integrated loudness and true peak) on GStreamer and libebur128.
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
add_library(loudness_meter STATIC LoudnessMeter.h GstLoudnessMeter.cpp)
target_link_libraries(loudness_meter PUBLIC platform_core PRIVATE PkgConfig::GST PkgConfig::EBUR128)
