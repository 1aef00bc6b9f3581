# Clipboard text to a nearby printer found over Avahi, at phone and tablet size:
# inside the private avahi-daemon's namespaces, with the test printer on loopback.
kestrova_e2e_test(road1_e2e SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/road1ClipboardToNearby.cpp
  WRAPPER ${CMAKE_SOURCE_DIR}/tests/integration/env/avahi-env.sh TIMEOUT 240)
