# vlo_add_fuzz_target(<name> SOURCES <files...> [LIBS <targets...>] [INCLUDES <folders...>]
#                     CORPUS <folder>)
#
# A fuzz target is a source file that defines LLVMFuzzerTestOneInput (and, when it needs a set-up,
# LLVMFuzzerInitialize). Every build with tests makes <name>_replay, which hands each file of the
# target's committed corpus to that function once, registered with CTest as <name>_corpus: inputs
# that once went wrong stay checked under the normal build. With VLO_FUZZ (clang only) the build
# also makes the libFuzzer program <name> in <build>/fuzz.
set(VLO_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/FuzzReplayMain.cpp)

if(VLO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VLO_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ "
                            "-DCMAKE_C_COMPILER=clang")
    endif()
    # Coverage for the fuzzer in every library; AddressSanitizer and UndefinedBehaviorSanitizer
    # unless other sanitizers were chosen.
    add_compile_options(-fsanitize=fuzzer-no-link)
    if(NOT VLO_SANITIZE)
        add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                            -fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/fuzz-ignorelist.txt
                            -fno-omit-frame-pointer)
        add_link_options(-fsanitize=address,undefined)
    endif()
endif()

function(vlo_add_fuzz_target name)
    cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS;INCLUDES" ${ARGN})
    if(BUILD_TESTING)
        add_executable(${name}_replay ${F_SOURCES} ${VLO_FUZZ_REPLAY_MAIN})
        target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
        target_include_directories(${name}_replay PRIVATE ${F_INCLUDES})
        set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VLO_TEST_DIR})
        vlo_add_test_command(${name}_corpus TIMEOUT 120 COMMAND $<TARGET_FILE:${name}_replay> ${F_CORPUS})
    endif()
    if(VLO_FUZZ)
        add_executable(${name} ${F_SOURCES})
        target_link_libraries(${name} PRIVATE ${F_LIBS})
        target_include_directories(${name} PRIVATE ${F_INCLUDES})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    endif()
endfunction()
