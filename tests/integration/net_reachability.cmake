# Runs in a network namespace of its own, where the test makes and changes links.
kestrova_peer_test(net_reachability_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/net_reachability.cpp
  WRAPPER ${CMAKE_CURRENT_SOURCE_DIR}/env/netns-env.sh)
