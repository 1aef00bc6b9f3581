# The Gutenprint bridge against the library's own print filter, fed the same
# raster. Built where the raster library's header is present; the test itself
# skips without the filter.
find_path(CUPS_RASTER_INCLUDE cups/raster.h)
find_library(CUPS_LIBRARY cups)
if(CUPS_RASTER_INCLUDE AND CUPS_LIBRARY)
  kestrova_peer_test(gutenprint_filter_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gutenprintFilterTest.cpp)
  target_include_directories(gutenprint_filter_test PRIVATE ${CUPS_RASTER_INCLUDE})
  target_link_libraries(gutenprint_filter_test PRIVATE ${CUPS_LIBRARY})
endif()
