find_package(Qt5 5.15 REQUIRED COMPONENTS WebEngineWidgets)
vlo_add_bench(bench_browser SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_browser.cpp
    ${CMAKE_SOURCE_DIR}/platform/Vlo_Browser/tests/pages/pages.qrc
    LIBS Vlo_Browser Qt5::WebEngineWidgets)
# The benchmark measures the render process of the application folder, reached from its own.
add_custom_command(TARGET bench_browser POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:Vellopen_Sub> $<TARGET_FILE_DIR:bench_browser>/Vellopen_Sub)
add_dependencies(bench_browser Vellopen_Sub)
