# vlo_add_qtest(<name> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>]
#               [XVFB] [TIMEOUT <seconds>] [LABELS <labels...>])
#
# Builds one QtTest executable into <build>/tests and registers it with CTest. GUI tests run on
# the offscreen platform with no DISPLAY; XVFB runs the test under its own Xvfb server instead
# (for tests that need a real X server: embedding, screen capture, screenshots), with DISPLAY
# naming that server. Every test links VloTestBase (tests/support): the bounds of the waits, the
# waits that report at once (VloWait.h) and the checks of the programs a test starts.
#
# Every test, and every program it starts, runs in an environment of its own making
# (scripts/with-test-env.sh): of the caller's environment only PATH and the sanitizers' options
# reach it. It gets the settings below, its ENV and whatever its folder's CMakeLists.txt appends
# to its ENVIRONMENT, and for each run a new, empty HOME and XDG configuration, data and cache
# folder under <build>/test-homes/<name>. Qt keeps state there (the file dialogs' last folder in
# QtProject.conf), Qt WebEngine its profile, so no run reads what a person or an earlier run left.
set(VLO_TEST_DIR ${CMAKE_BINARY_DIR}/tests)
set(VLO_TEST_HOMES ${CMAKE_BINARY_DIR}/test-homes)
set(VLO_WITH_XVFB ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh)
set(VLO_WITH_TEST_ENV ${CMAKE_SOURCE_DIR}/scripts/with-test-env.sh)

# What every test gets: a UTF-8 locale whatever the caller's, Qt's platform messages off, and the
# settings of Qt WebEngine for tests, which every program that shows a page needs (the player and
# the classroom program too, when a test starts them): the software scene graph and no GPU, so no
# OpenGL context is needed where there is none (the offscreen platform, Xvfb), and no sandbox.
set(VLO_TEST_ENVIRONMENT
    LANG=C.UTF-8
    QT_LOGGING_RULES=qt.qpa.*=false
    QT_QUICK_BACKEND=software
    QTWEBENGINE_DISABLE_SANDBOX=1
    QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu)
# A sanitizer build's picture decoders decode several times slower than a plain build's: the wall
# clock each gets for a picture (20 s of the programs' own) grows as the tests' bounds do, so that
# a picture the plain build decodes in time is not killed for the build's slowness.
if(VLO_TEST_TIME_SCALE GREATER 1)
    math(EXPR vlo_decoder_wall_ms "20000 * ${VLO_TEST_TIME_SCALE}")
    list(APPEND VLO_TEST_ENVIRONMENT VLO_DECODER_WALL_MS=${vlo_decoder_wall_ms})
endif()

# vlo_add_test_command(<name> COMMAND <command...> [XVFB] [TIMEOUT <seconds>] [ENV <VAR=value...>]
#                      [LABELS <labels...>])
#
# Registers test <name> running <command> in the environment described above.
function(vlo_add_test_command name)
    cmake_parse_arguments(T "XVFB" "TIMEOUT" "COMMAND;ENV;LABELS" ${ARGN})
    if(T_XVFB)
        add_test(NAME ${name} COMMAND ${VLO_WITH_TEST_ENV} ${VLO_WITH_XVFB} ${T_COMMAND})
        set(platform "QT_QPA_PLATFORM=xcb")
    else()
        add_test(NAME ${name} COMMAND ${VLO_WITH_TEST_ENV} ${T_COMMAND})
        set(platform "QT_QPA_PLATFORM=offscreen")
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${platform};${VLO_TEST_ENVIRONMENT};VLO_TEST_HOME=${VLO_TEST_HOMES}/${name};${T_ENV}"
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_LABELS}")
    if(T_XVFB)
        # scripts/with-xvfb.sh ends so where the machine has no Xvfb.
        set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
    endif()
    # The folder may still set the test's time limit and append to its environment; both are read
    # when the folder is done. (A deferred call reads its arguments' variables when it runs: the
    # name goes in as text.)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL vlo_finish_test [[${name}]])")
endfunction()

# Run when the folder that made test <name> is done.
#
# The test's time limit grows by VLO_TEST_TIME_SCALE, as its waits do (VloWait.h).
#
# QtTest ends a test function after 300 s of its own, whatever the test's time limit; on a busy
# machine a slow function (LibreOffice's first start) then aborts a test that CTest would still
# let run. Its bound (QTEST_FUNCTION_TIMEOUT) follows the test's final limit, a little before
# CTest's, so that a function that hangs is still named in the output.
#
# Then it tells scripts/with-test-env.sh, through VLO_TEST_ENV, the names of the variables that the
# test's own ENVIRONMENT and ENVIRONMENT_MODIFICATION set: those, and no others, go to the test.
function(vlo_finish_test name)
    get_test_property(${name} TIMEOUT timeout)
    math(EXPR timeout "${timeout} * ${VLO_TEST_TIME_SCALE}")
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
    math(EXPR function_timeout_ms "(${timeout} - 10) * 1000")
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=${function_timeout_ms}")
    get_test_property(${name} ENVIRONMENT environment)
    get_test_property(${name} ENVIRONMENT_MODIFICATION modification)
    set(names)
    foreach(entry IN LISTS environment modification)
        if(entry MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=")
            list(APPEND names ${CMAKE_MATCH_1})
        endif()
    endforeach()
    foreach(own HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME)
        if(own IN_LIST names)
            message(AUTHOR_WARNING "Test ${name} sets ${own}: each run of a test gets a new one of its own; "
                "make a folder of the test's own under it instead")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES names)
    list(JOIN names " " names)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "VLO_TEST_ENV=${names}")
endfunction()

function(vlo_add_qtest name)
    cmake_parse_arguments(T "XVFB" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test VloTestBase ${T_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VLO_TEST_DIR})
    set(xvfb)
    if(T_XVFB)
        set(xvfb XVFB)
    endif()
    set(timeout)
    if(T_TIMEOUT)
        set(timeout TIMEOUT ${T_TIMEOUT})
    endif()
    vlo_add_test_command(${name} ${xvfb} ${timeout} COMMAND $<TARGET_FILE:${name}> ENV ${T_ENV}
        LABELS ${T_LABELS})
endfunction()
