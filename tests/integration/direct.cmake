# The direct-printing path against the test printer on loopback.
kestrova_peer_test(direct_socket_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/directSocketTest.cpp)
kestrova_peer_test(direct_gutenprint_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/directGutenprintTest.cpp)
kestrova_peer_test(direct_sender_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/directSenderTest.cpp)
