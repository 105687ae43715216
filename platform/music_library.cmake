# The operator's music library, read from the property-list file that music managers export.
# Expat parses the export: it is several times faster than Qt's stream reader on large libraries.
find_package(EXPAT REQUIRED)
add_library(music_library STATIC
  MusicLibrary.h PlistMusicLibrary.cpp PlistMusicLibraryData.h PlistMusicLibraryReader.cpp
  PlistMusicLibraryText.cpp)
target_link_libraries(music_library PUBLIC platform_core Qt6::Core PRIVATE EXPAT::EXPAT)
