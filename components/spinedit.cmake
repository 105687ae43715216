add_library(spinedit STATIC SpinEdit.h SpinEdit.cpp)
target_link_libraries(spinedit PUBLIC platform_core Qt6::Widgets)
