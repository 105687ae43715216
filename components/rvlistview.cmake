add_library(rvlistview STATIC RVListView.h RVListView.cpp RVListViewAccessible.h
  RVListViewAccessible.cpp)
target_link_libraries(rvlistview PUBLIC platform_core Qt6::Widgets)
