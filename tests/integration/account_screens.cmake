# The account screens against the service double, with the login token in a
# real Secret Service (gnome-keyring on a private session bus).
add_executable(account_screens_test ${CMAKE_CURRENT_LIST_DIR}/account_screens.cpp)
target_link_libraries(account_screens_test PRIVATE kestrova_system test_support GTest::gtest GTest::gtest_main)
add_test(NAME account_screens_test
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/env/secret-service.sh keyring $<TARGET_FILE:account_screens_test>)
set_tests_properties(account_screens_test PROPERTIES LABELS integration TIMEOUT 600)
