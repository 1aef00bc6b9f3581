# The web screen's form input and the program's end with its browser running.
kestrova_e2e_test(hard_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/hardWebInput.cpp TIMEOUT 240)
