# The now-playing report and the settings file that keeps its URL and password.
add_library(report STATIC NowPlayingReport.h NowPlayingReport.cpp)
target_link_libraries(report PUBLIC platform_core)

add_library(report_settings STATIC IniFile.h IniFile.cpp ReportSettings.h ReportSettings.cpp
  ReportPassword.h ReportPassword.cpp)
target_link_libraries(report_settings PUBLIC platform_core)
