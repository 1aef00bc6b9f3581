kestrova_peer_test(net_jobs_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/net_jobs.cpp)
