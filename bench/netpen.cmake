# Network pens beside hostile connections, through the TCP pen server into a counting host.
vlo_add_bench(bench_netpen_hostile SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_netpen_hostile.cpp
    LIBS vellopennetdevice Qt5::Network VloTestBase)
# Its count of the server's sockets is the flood test's.
target_include_directories(bench_netpen_hostile PRIVATE ${CMAKE_SOURCE_DIR}/devices/netpen/tests)
