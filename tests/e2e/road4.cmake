# A web page to a printer of the print service through the login dialog, with the login
# token in a real Secret Service (gnome-keyring on a private session bus).
pkg_check_modules(ROAD4_SECRET REQUIRED IMPORTED_TARGET libsecret-1)
kestrova_e2e_test(road4_web_service_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/road4WebToServiceE2E.cpp
  WRAPPER ${CMAKE_SOURCE_DIR}/tests/integration/env/secret-service.sh keyring TIMEOUT 240)
target_link_libraries(road4_web_service_e2e PRIVATE PkgConfig::ROAD4_SECRET)
