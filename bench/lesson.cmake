# A write round of a full class on the real classroom and interaction programs, clicked with
# xdotool through the end-to-end tests' support library.
if(TARGET VloXdotool AND TARGET Vellopen_Class AND TARGET Interaction)
    vlo_add_bench(bench_lesson SOURCES ${CMAKE_SOURCE_DIR}/bench/bench_lesson.cpp LIBS Qt5::Gui VloXdotool VloTestBase)
    target_compile_definitions(bench_lesson PRIVATE
        VLO_APP_BIN="$<TARGET_FILE_DIR:Vellopen_Class>"
        VLO_CLASS_IMAGES="${CMAKE_SOURCE_DIR}/classroom/resources/images"
        VLO_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots"
        VLO_WITH_XVFB="${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh")
    add_dependencies(bench_lesson Vellopen_Class Interaction)
endif()
