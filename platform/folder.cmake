# Files the program keeps, written durably, and the lock between two runs.
add_library(folder STATIC Descriptor.h Folder.h PosixFolder.cpp)
target_link_libraries(folder PUBLIC platform_core)
