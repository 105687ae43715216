tollmere_test(loudness_meter_test SOURCES loudness_meter_test.cpp LIBS loudness_meter test_media_fixtures PkgConfig::GST)
tollmere_test(loudness_gain_test SOURCES loudness_gain_test.cpp LIBS loudness)
tollmere_test(loudness_cache_test SOURCES loudness_cache_test.cpp LIBS loudness)
tollmere_test(levelling_test QT SOURCES levelling_test.cpp LIBS loudness)
