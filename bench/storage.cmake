vlo_add_bench(bench_storage SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_storage.cpp
    LIBS Vlo_Storage Vlo_SysBase Qt5::Core)
target_include_directories(bench_storage PRIVATE ${CMAKE_SOURCE_DIR}/storage/tests)
