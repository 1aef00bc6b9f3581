# Draws the application's pictures (Resources/*.png) with cairo:
#   build/bin/drawimages Resources
add_executable(drawimages ${CMAKE_CURRENT_SOURCE_DIR}/DrawImagesMain.cpp)
pkg_check_modules(DRAWIMAGES_CAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(drawimages PRIVATE PkgConfig::DRAWIMAGES_CAIRO)
