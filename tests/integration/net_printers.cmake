kestrova_peer_test(net_printers_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/net_printers.cpp)
