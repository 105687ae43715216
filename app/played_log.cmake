# The played log: a row for every play of the main player, a CSV file per day, and its writer.
add_library(played_log STATIC PlayedLogFormat.h PlayedLogFormat.cpp PlayedLogWriter.h
  PlayedLogWriter.cpp PlayedLog.h PlayedLog.cpp)
target_link_libraries(played_log PUBLIC platform_core Qt6::Core)
