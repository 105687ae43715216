tollmere_test(kdrop_test SOURCES kdrop_test.cpp LIBS kdrop QT)
