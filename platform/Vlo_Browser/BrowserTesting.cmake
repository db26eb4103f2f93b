# vlo_add_browser_test(<name> SOURCES <files...> [LIBS <targets...>] [XVFB])
#
# A QtTest with real Qt WebEngine views: the test pages and the render process Vellopen_Sub
# reachable from the test's folder. Software rendering, no sandbox or GPU, as every test has
# (VLO_TEST_ENVIRONMENT in cmake/VloTesting.cmake). Its time limit leaves a function room for a
# page load (up to 50 s: the load, then the page's ready handlers) and a failed wait of 30 s after
# it, so that the wait fails at its own line.
find_package(Qt5 5.15 REQUIRED COMPONENTS WebEngineWidgets Network)
set(VLO_BROWSER_TEST_SUPPORT ${CMAKE_CURRENT_LIST_DIR}/tests)

function(vlo_add_browser_test name)
    cmake_parse_arguments(B "XVFB" "" "SOURCES;LIBS" ${ARGN})
    set(xvfb)
    if(B_XVFB)
        set(xvfb XVFB)
    endif()
    vlo_add_qtest(${name} ${xvfb} TIMEOUT 120
        SOURCES ${B_SOURCES} ${VLO_BROWSER_TEST_SUPPORT}/pages/pages.qrc
        LIBS Vlo_Browser Qt5::WebEngineWidgets ${B_LIBS})
    target_include_directories(${name} PRIVATE ${VLO_BROWSER_TEST_SUPPORT})
    target_compile_definitions(${name} PRIVATE VELLOPEN_SUB_PATH="$<TARGET_FILE:Vellopen_Sub>")
    add_dependencies(${name} Vlo_Browser_test_sub)
endfunction()
