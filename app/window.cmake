# The main window.
set(CMAKE_AUTORCC ON)
add_library(main_window STATIC Unit1.h Unit1.cpp icons/icons.qrc)
target_link_libraries(main_window PUBLIC schedule spinedit accessible_widgets secondtimer
  rvlistview kdrop calculator playout_rule report report_settings schedule_file schedule_recovery
  folder played_log trayicon sound_player output_settings audio_outputs loudness loudness_meter
  import_window platform_core Qt6::Widgets)
