# Sanitizer builds (-DVLO_SANITIZE=...): every program keeps its loaded libraries mapped until
# exit (see sanitizer/VloKeepModules.c), so that the leak check at exit sees their globals, and
# starts with the sanitizer's options that let that check end (sanitizer/VloSanitizerOptions.c).
#
# vlo_sanitizer_objects_in_programs() links those objects into every executable target defined so
# far; call it once, after all folders were added.

function(vlo_collect_programs dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    set(programs)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            list(APPEND programs ${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        vlo_collect_programs(${subdir} below)
        list(APPEND programs ${below})
    endforeach()
    set(${out} ${programs} PARENT_SCOPE)
endfunction()

function(vlo_sanitizer_objects_in_programs)
    if(NOT VLO_SANITIZE)
        return()
    endif()
    add_library(VloSanitizerObjects OBJECT ${CMAKE_SOURCE_DIR}/cmake/sanitizer/VloKeepModules.c
        ${CMAKE_SOURCE_DIR}/cmake/sanitizer/VloSanitizerOptions.c)
    set_target_properties(VloSanitizerObjects PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    vlo_collect_programs(${CMAKE_SOURCE_DIR} programs)
    foreach(program IN LISTS programs)
        target_link_libraries(${program} PRIVATE VloSanitizerObjects)
        # Libraries loaded later (dlopen) must find the program's definition.
        target_link_options(${program} PRIVATE -Wl,--export-dynamic-symbol=dlclose)
    endforeach()
endfunction()
