# Speed of connecting to a large library export and listing it in the import window; run by hand.
add_executable(library_bench library_bench.cpp)
target_link_libraries(library_bench PRIVATE import_window Qt6::Widgets)
