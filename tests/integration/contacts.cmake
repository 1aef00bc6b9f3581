# The address book against the desktop's real contact store (Evolution Data
# Server on a private session bus), cards as other programs export them, an empty
# store, and no store at all.
set(CONTACTS_ENV ${CMAKE_CURRENT_LIST_DIR}/env/address-book.sh)
add_executable(contacts_test ${CMAKE_CURRENT_LIST_DIR}/contacts.cpp)
target_link_libraries(contacts_test PRIVATE kestrova_system test_support test_contact_store GTest::gtest
  GTest::gtest_main)
target_compile_definitions(contacts_test PRIVATE KESTROVA_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
add_test(NAME contacts_store COMMAND ${CONTACTS_ENV} $<TARGET_FILE:contacts_test> --gtest_filter=Store.*)
add_test(NAME contacts_exported_cards COMMAND ${CONTACTS_ENV} $<TARGET_FILE:contacts_test> --gtest_filter=ExportedCards.*)
add_test(NAME contacts_large_store COMMAND ${CONTACTS_ENV} $<TARGET_FILE:contacts_test> --gtest_filter=LargeStore.*)
add_test(NAME contacts_empty_store COMMAND ${CONTACTS_ENV} $<TARGET_FILE:contacts_test> --gtest_filter=EmptyStore.*)
add_test(NAME contacts_without_store COMMAND $<TARGET_FILE:contacts_test> --gtest_filter=NoStore.*)
# The store's libraries are built without frame pointers: only the slow unwinder
# sees far enough to match their process-lifetime objects to the suppressions.
set(CONTACTS_ASAN "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0")
set_tests_properties(contacts_store contacts_exported_cards contacts_large_store contacts_empty_store PROPERTIES
  ENVIRONMENT "${CONTACTS_ASAN}")
set_tests_properties(contacts_without_store PROPERTIES
  ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kestrova-bus;DISPLAY=;${CONTACTS_ASAN}")
set_tests_properties(contacts_store contacts_exported_cards contacts_large_store contacts_empty_store
  contacts_without_store PROPERTIES
  LABELS integration TIMEOUT 180)
