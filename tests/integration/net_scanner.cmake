# The printer scanner end to end: its own avahi-daemon in private namespaces,
# the test printer and peer doubles on loopback.
kestrova_peer_test(net_scanner_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/net_scanner.cpp
  WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/env/avahi-env.sh)
