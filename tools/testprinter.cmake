# The test printer as a program: LPD and raw ports on 127.0.0.1 that keep each job.
add_executable(testprinter ${CMAKE_CURRENT_SOURCE_DIR}/TestPrinterMain.cpp)
target_link_libraries(testprinter PRIVATE test_support)
