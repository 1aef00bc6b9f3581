# The print flow against the test printer and the doubles of the print service and a peer.
kestrova_peer_test(print_flow_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/printFlowTest.cpp)
