# The import window: tracks of the music library into the schedule.
add_library(import_window STATIC Unit2.h Unit2.cpp)
target_link_libraries(import_window PUBLIC schedule music_library platform_core Qt6::Widgets)
