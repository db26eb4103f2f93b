vlo_add_bench(bench_trailsave SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_trailsave.cpp LIBS Vlo_SysHandle)
