tollmere_test(folder_test SOURCES folder_test.cpp LIBS folder)
