# A nearby printer found over Avahi: the program, the test printer and avahi-daemon
# share the private namespaces that avahi-env.sh makes.
kestrova_e2e_test(road2_nearby_e2e SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/road2NearbyE2E.cpp
  WRAPPER ${CMAKE_SOURCE_DIR}/tests/integration/env/avahi-env.sh TIMEOUT 240)
