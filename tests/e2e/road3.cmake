# A photo resized in the preview, to a nearby HP laser found over Avahi: inside
# the private avahi-daemon's namespaces, with the test printer on loopback.
kestrova_e2e_test(road3_photo_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/road3PhotoToHp.cpp
  WRAPPER ${CMAKE_SOURCE_DIR}/tests/integration/env/avahi-env.sh TIMEOUT 240)
# Contacts from the desktop's contact store, one page of them to a peer
# computer's printer: the store on a private session bus (address-book.sh)
# inside the avahi-daemon's namespaces, where the peer double is advertised.
kestrova_e2e_test(road3_contacts_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/road3ContactsToPeer.cpp
  WRAPPER ${CMAKE_SOURCE_DIR}/tests/integration/env/avahi-env.sh ${CMAKE_SOURCE_DIR}/tests/integration/env/address-book.sh
  TIMEOUT 240)
target_link_libraries(road3_contacts_e2e PRIVATE test_contact_store)
# The store's client libraries are built without frame pointers: only the slow
# unwinder sees far enough to match their process-lifetime objects (in the test
# and in the program) to the suppressions.
set_tests_properties(road3_contacts_e2e PROPERTIES
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0")
