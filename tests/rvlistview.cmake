tollmere_test(rvlistview_test QT SOURCES rvlistview_test.cpp LIBS rvlistview Qt6::Test)
