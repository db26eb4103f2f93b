# vlo_add_qtest(<name> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>]
#               [XVFB] [TIMEOUT <seconds>] [LABELS <labels...>])
#
# Builds one QtTest executable into <build>/tests and registers it with CTest. GUI tests run on
# the offscreen platform; XVFB runs the test under its own Xvfb server instead (for tests that
# need a real X server: embedding, screen capture, screenshots).
#
# Every test runs apart from the user's settings: HOME and the XDG configuration, data and cache
# folders point into <build>/test-homes/<name>, where scripts/with-test-home.sh gives each run
# new, empty ones. Qt keeps state there (the file dialogs' last folder in QtProject.conf), so no
# run reads what a person or an earlier run left. A HOME given in ENV or added to the test's
# ENVIRONMENT later still wins.
set(VLO_TEST_DIR ${CMAKE_BINARY_DIR}/tests)
set(VLO_TEST_HOMES ${CMAKE_BINARY_DIR}/test-homes)
set(VLO_WITH_XVFB ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh)
set(VLO_WITH_TEST_HOME ${CMAKE_SOURCE_DIR}/scripts/with-test-home.sh)

# The environment of test <name>'s own home and XDG folders, into <out>.
function(vlo_test_home_environment out name)
    set(home ${VLO_TEST_HOMES}/${name})
    set(${out} "VLO_TEST_HOME=${home};HOME=${home}/home;XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache"
        PARENT_SCOPE)
endfunction()

function(vlo_add_qtest name)
    cmake_parse_arguments(T "XVFB" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VLO_TEST_DIR})
    if(T_XVFB)
        add_test(NAME ${name} COMMAND ${VLO_WITH_TEST_HOME} ${VLO_WITH_XVFB} $<TARGET_FILE:${name}>)
        set(platform "QT_QPA_PLATFORM=xcb")
    else()
        add_test(NAME ${name} COMMAND ${VLO_WITH_TEST_HOME} $<TARGET_FILE:${name}>)
        set(platform "QT_QPA_PLATFORM=offscreen")
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    vlo_test_home_environment(home ${name})
    # QtTest ends a test function after 300 s of its own, whatever the test's time limit; on a busy
    # machine a slow function (LibreOffice's first start) then aborts a test that CTest would still
    # let run. Its bound follows the test's limit, a little before CTest's, so that a function
    # that hangs is still named in the output.
    math(EXPR function_timeout_ms "(${T_TIMEOUT} - 10) * 1000")
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${platform};QT_LOGGING_RULES=qt.qpa.*=false;QTEST_FUNCTION_TIMEOUT=${function_timeout_ms};${home};${T_ENV}"
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_LABELS}")
endfunction()
