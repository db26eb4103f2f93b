# vlo_add_translations(<target> <ts files...>)
#
# Compiles the Qt Linguist .ts files into .qm files at build time and embeds them in the
# target's resources as ":/translations/<name>.qm", ready for a QTranslator to load.
# Qt's LinguistTools are found once, in the top-level CMakeLists.txt, so every folder sees them.
include_guard(GLOBAL)

function(vlo_add_translations target)
    qt5_add_translation(qm_files ${ARGN})
    set(content "<RCC>\n  <qresource prefix=\"/translations\">\n")
    foreach(qm IN LISTS qm_files)
        get_filename_component(name ${qm} NAME)
        string(APPEND content "    <file alias=\"${name}\">${qm}</file>\n")
    endforeach()
    string(APPEND content "  </qresource>\n</RCC>\n")
    set(qrc ${CMAKE_CURRENT_BINARY_DIR}/${target}_translations.qrc)
    file(GENERATE OUTPUT ${qrc} CONTENT "${content}")

    set(cpp ${CMAKE_CURRENT_BINARY_DIR}/qrc_${target}_translations.cpp)
    add_custom_command(OUTPUT ${cpp}
        COMMAND Qt5::rcc --name ${target}_translations --output ${cpp} ${qrc}
        DEPENDS ${qrc} ${qm_files}
        VERBATIM)
    set_source_files_properties(${cpp} PROPERTIES
        GENERATED ON SKIP_AUTOMOC ON SKIP_AUTOUIC ON SKIP_AUTORCC ON)
    target_sources(${target} PRIVATE ${cpp})
endfunction()
