# Runs with its own avahi-daemon in private network, mount and PID namespaces.
kestrova_peer_test(net_discovery_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/net_discovery.cpp
  WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/env/avahi-env.sh)
