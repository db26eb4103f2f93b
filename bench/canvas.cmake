# Canvas benchmarks (run by hand from build/bench).
vlo_add_bench(bench_canvas_fitter
    SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_canvas_fitter.cpp
            ${CMAKE_SOURCE_DIR}/canvas/fitter/CVloBezier.cpp
            ${CMAKE_SOURCE_DIR}/canvas/fitter/VloBSpline.cpp)
target_include_directories(bench_canvas_fitter PRIVATE ${CMAKE_SOURCE_DIR}/canvas/fitter)
