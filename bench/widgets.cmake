vlo_add_bench(bench_wall SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_wall.cpp LIBS Vlo_Widget)
