# Files the program keeps, written durably, and the lock between two runs.
add_library(folder STATIC Folder.h PosixFolder.cpp)
target_link_libraries(folder PUBLIC platform_core)
