# The credential store against a real Secret Service (gnome-keyring on a private
# session bus), with no bus at all, and with a service that never answers.
pkg_check_modules(GIO_FOR_TESTS REQUIRED IMPORTED_TARGET gio-2.0)
add_executable(silent_secret_service ${CMAKE_CURRENT_LIST_DIR}/SilentSecretService.cpp)
target_link_libraries(silent_secret_service PRIVATE PkgConfig::GIO_FOR_TESTS)

add_executable(keychain_tests ${CMAKE_CURRENT_LIST_DIR}/KeychainTest.cpp)
target_link_libraries(keychain_tests PRIVATE kestrova_system test_support GTest::gtest GTest::gtest_main)
set(SECRET_ENV ${CMAKE_CURRENT_LIST_DIR}/env/secret-service.sh)
add_test(NAME keychain_secret_service COMMAND ${SECRET_ENV} keyring $<TARGET_FILE:keychain_tests> --gtest_filter=SecretService.*)
add_test(NAME keychain_without_service COMMAND $<TARGET_FILE:keychain_tests> --gtest_filter=NoService.*)
set_tests_properties(keychain_without_service PROPERTIES
  ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kestrova-bus;DISPLAY=")
add_test(NAME keychain_silent_service COMMAND ${SECRET_ENV} silent $<TARGET_FILE:silent_secret_service>
  $<TARGET_FILE:keychain_tests> --gtest_filter=SilentService.*)
set_tests_properties(keychain_secret_service keychain_without_service keychain_silent_service PROPERTIES
  LABELS integration TIMEOUT 120)
