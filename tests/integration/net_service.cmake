kestrova_peer_test(net_service_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/net_service.cpp)
