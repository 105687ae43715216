# Tests of the termination signals' way into the event loop.
tollmere_test(termination_signals_test QT SOURCES termination_signals_test.cpp LIBS termination_signals)
