# SIGTERM, SIGINT and SIGHUP delivered to the event loop.
add_library(termination_signals STATIC TerminationSignals.h TerminationSignals.cpp)
target_link_libraries(termination_signals PUBLIC platform_core Qt6::Core)
