# The clipboard screen against owners that are huge, stalled, silent or dripping.
kestrova_e2e_test(clipboard_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/clipboardOwnersE2E.cpp TIMEOUT 240)
