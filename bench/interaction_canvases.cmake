# The interaction program's controller with live pens from the scripted receiver driver.
vlo_add_bench(bench_interaction_canvases
    SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_interaction_canvases.cpp
    LIBS InteractionControl)
