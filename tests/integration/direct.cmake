# The direct-printing path against the test printer on loopback.
kestrova_peer_test(direct_socket_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/directSocketTest.cpp)
