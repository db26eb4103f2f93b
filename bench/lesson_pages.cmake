find_package(Qt5 REQUIRED COMPONENTS Test)
vlo_add_bench(bench_lesson_pages SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_lesson_pages.cpp
    $<TARGET_OBJECTS:VloClassResources> LIBS VloLesson Qt5::Test)
