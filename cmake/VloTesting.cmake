# vlo_add_qtest(<name> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>]
#               [XVFB] [TIMEOUT <seconds>] [LABELS <labels...>])
#
# Builds one QtTest executable into <build>/tests and registers it with CTest. GUI tests run on
# the offscreen platform; XVFB runs the test under its own Xvfb server instead (for tests that
# need a real X server: embedding, screen capture, screenshots).
set(VLO_TEST_DIR ${CMAKE_BINARY_DIR}/tests)
set(VLO_WITH_XVFB ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh)

function(vlo_add_qtest name)
    cmake_parse_arguments(T "XVFB" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VLO_TEST_DIR})
    if(T_XVFB)
        add_test(NAME ${name} COMMAND ${VLO_WITH_XVFB} $<TARGET_FILE:${name}>)
        set(platform "QT_QPA_PLATFORM=xcb")
    else()
        add_test(NAME ${name} COMMAND ${name})
        set(platform "QT_QPA_PLATFORM=offscreen")
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${platform};QT_LOGGING_RULES=qt.qpa.*=false;${T_ENV}"
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_LABELS}")
endfunction()
