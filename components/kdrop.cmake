add_library(kdrop STATIC KDrop.h KDrop.cpp)
target_link_libraries(kdrop PUBLIC platform_core Qt6::Widgets)
