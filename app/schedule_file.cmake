# Schedule files of our own and the playlists of other programs.
add_library(schedule_file STATIC ScheduleFile.h ScheduleFile.cpp ForeignPlaylist.h ForeignPlaylist.cpp
  PlaylistFile.h PlaylistFile.cpp)
target_link_libraries(schedule_file PUBLIC platform_core folder Qt6::Core)
