kestrova_peer_test(net_url_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/net_url.cpp)
