# The player frees the pipeline of each clip it is done with.
tollmere_test(media_player_release_test QT SOURCES media_player_release_test.cpp LIBS media_player test_media_fixtures)
