vlo_add_bench(bench_video SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_video.cpp LIBS vlovideo Qt5::Gui)
