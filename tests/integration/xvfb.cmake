# The tests' private X servers, started side by side.
kestrova_peer_test(xvfb_display_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xvfbDisplayTest.cpp)
