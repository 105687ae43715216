add_library(rvlistview STATIC RVListView.h RVListView.cpp)
target_link_libraries(rvlistview PUBLIC platform_core Qt6::Widgets)
