# A 1 MB clipboard text through the window to a nearby printer found over Avahi: inside the
# private avahi-daemon's namespaces, with the test printer on loopback.
kestrova_e2e_test(long_text_e2e SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/longTextE2E.cpp
  WRAPPER ${CMAKE_SOURCE_DIR}/tests/integration/env/avahi-env.sh TIMEOUT 300)
