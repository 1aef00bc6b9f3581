# The web view against the real headless browser and pages served on loopback.
kestrova_peer_test(web_view_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/webViewTest.cpp)
kestrova_peer_test(web_print_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/webPrintTest.cpp)
kestrova_peer_test(web_screens_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/webScreensTest.cpp)
kestrova_peer_test(clipboard_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/clipboardTest.cpp)
