# Libraries the system's own classes call directly (the Gutenprint bridge).
pkg_check_modules(GUTENPRINT REQUIRED IMPORTED_TARGET gutenprint)
target_link_libraries(kestrova_system PUBLIC PkgConfig::GUTENPRINT)
