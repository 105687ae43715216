# Even loudness on air: the gain rule, the cache of measured loudness, the measuring worker and
# the settings in setting.ini.
add_library(loudness STATIC LoudnessGain.h LoudnessGain.cpp LoudnessCache.h LoudnessCache.cpp
  Levelling.h Levelling.cpp LoudnessSettings.h LoudnessSettings.cpp)
target_link_libraries(loudness PUBLIC platform_core folder report_settings Qt6::Core)
