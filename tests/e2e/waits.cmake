# The window while the program waits for the web engine: taps during a page's drawing and a
# job's start, and a page that never answers.
kestrova_e2e_test(waits_web_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/waitsWebE2E.cpp TIMEOUT 240)
