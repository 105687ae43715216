# Measuring speed and what background measuring costs the user-interface thread; run by hand.
add_executable(loudness_bench loudness_bench.cpp)
target_link_libraries(loudness_bench PRIVATE loudness loudness_meter media_player Qt6::Widgets PkgConfig::GST)
