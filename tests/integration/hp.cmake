# The HP kit layer and the HP bridge against the real hpijs.
kestrova_peer_test(hp_apdk_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/hpApdkTest.cpp)
kestrova_peer_test(hp_bridge_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/hpBridgeTest.cpp)
