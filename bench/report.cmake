# Time the play-state handler holds the window, with an answering and a hanging server.
find_package(benchmark REQUIRED)
add_executable(report_bench report_bench.cpp)
target_include_directories(report_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(report_bench PRIVATE report http_client loopback_http_server benchmark::benchmark)
