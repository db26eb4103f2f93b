# Live pens through the scripted receiver driver into the receiver device.
vlo_add_bench(bench_devices SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_devices.cpp LIBS Bridgemod)
