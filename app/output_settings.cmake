# The outputs chosen for the players and the chime, kept in the settings file.
add_library(output_settings STATIC OutputSettings.h OutputSettings.cpp)
target_link_libraries(output_settings PUBLIC report_settings platform_core)
