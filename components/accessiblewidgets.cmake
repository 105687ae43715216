add_library(accessible_widgets STATIC AccessibleWidgets.h AccessibleWidgets.cpp)
target_link_libraries(accessible_widgets PUBLIC platform_core Qt6::Widgets)
