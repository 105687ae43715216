# The seams every unit shares: the failure base class, the clock and the dialogs.
add_library(platform_core STATIC
  Exception.h CodePage.h CodePage.cpp Clock.h SystemClock.cpp Dialogs.h Dialogs.cpp QtDialogs.cpp)
target_include_directories(platform_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(platform_core PUBLIC Qt6::Widgets)
