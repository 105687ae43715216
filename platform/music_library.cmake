# The operator's music library, read from the property-list file that music managers export.
add_library(music_library STATIC
  MusicLibrary.h PlistMusicLibrary.cpp PlistMusicLibraryData.h PlistMusicLibraryReader.cpp)
target_link_libraries(music_library PUBLIC platform_core Qt6::Core)
