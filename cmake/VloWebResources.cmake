# vlo_add_web_resources(<target> NAME <name> PAGES <file>... )
#
# Compiles embedded pages into <target>'s resources. Each PAGES entry is a path relative to
# web/pages; it is served at the same path under the resource root, so "calender.html" becomes
# ":/calender.html" ("qrc://resources/calender.html" in the pages' own links) and
# "calendar/calender.js" becomes ":/calendar/calender.js". The libraries the pages use come from
# web/node_modules, installed by scripts/setup-deps.sh from the committed lock, and are served
# under ":/lib/" together with their licence texts; nothing of theirs is kept in the repository.

# The replay page: one source for the classroom program and the handwriting player.
set(VLO_PLAYER_PAGE
    player.html
    player/player.css
    player/player.js
    player/img/playhandwrite.png
    player/img/stop.png
    player/img/fastforward.png
    player/img/mp4.png
    player/img/mp4close.png
    player/img/close.png)

# The classroom program's history, student and vote pages.
set(VLO_HISTORY_PAGES
    calender.html
    calender_subject.html
    subject_detail.html
    search_result.html
    stu_index.html
    count.html
    answer_list.html
    history/common.js
    history/history.css
    history/calender.js
    history/calender_subject.js
    history/subject_detail.js
    history/search_result.js
    history/stu_index.js
    history/stu_index.css
    history/img/search.png
    history/img/close.png
    history/img/close_dark.png
    history/img/student.png
    history/img/play.png
    history/img/none.png
    vote/vote.css
    vote/count.js
    vote/answer_list.js)

set(VLO_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(VLO_WEB_MODULES ${VLO_WEB_DIR}/node_modules)

function(vlo_web_library_files out)
    set(m ${VLO_WEB_MODULES})
    if(NOT EXISTS ${m}/jquery/dist/jquery.min.js)
        message(FATAL_ERROR
            "The embedded pages' libraries are missing from ${m}: run scripts/setup-deps.sh "
            "(it installs them with npm ci from web/package-lock.json).")
    endif()
    set(files
        "lib/jquery.min.js=${m}/jquery/dist/jquery.min.js"
        "lib/jquery-ui/jquery-ui.min.js=${m}/jquery-ui/dist/jquery-ui.min.js"
        "lib/jquery-ui/jquery-ui.min.css=${m}/jquery-ui/dist/themes/base/jquery-ui.min.css"
        "lib/jquery-ui/datepicker-zh-CN.js=${m}/jquery-ui/ui/i18n/datepicker-zh-CN.js"
        "lib/bootstrap/css/bootstrap.min.css=${m}/bootstrap/dist/css/bootstrap.min.css"
        "lib/echarts.min.js=${m}/echarts/dist/echarts.min.js"
        "lib/licenses/jquery.txt=${m}/jquery/LICENSE.txt"
        "lib/licenses/jquery-ui.txt=${m}/jquery-ui/LICENSE.txt"
        "lib/licenses/bootstrap.txt=${m}/bootstrap/LICENSE"
        "lib/licenses/echarts.txt=${m}/echarts/LICENSE"
        "lib/licenses/zrender.txt=${m}/zrender/LICENSE"
        "lib/licenses/tslib.txt=${m}/tslib/LICENSE.txt")
    file(GLOB icons ${m}/jquery-ui/dist/themes/base/images/*.png)
    foreach(icon IN LISTS icons)
        get_filename_component(name ${icon} NAME)
        list(APPEND files "lib/jquery-ui/images/${name}=${icon}")
    endforeach()
    file(GLOB fonts ${m}/bootstrap/dist/fonts/*)
    foreach(font IN LISTS fonts)
        get_filename_component(name ${font} NAME)
        list(APPEND files "lib/bootstrap/fonts/${name}=${font}")
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

function(vlo_add_web_resources target)
    cmake_parse_arguments(W "" "NAME" "PAGES" ${ARGN})
    vlo_web_library_files(entries)
    foreach(page IN LISTS W_PAGES)
        list(APPEND entries "${page}=${VLO_WEB_DIR}/pages/${page}")
    endforeach()
    set(body "<RCC>\n    <qresource prefix=\"/\">\n")
    foreach(entry IN LISTS entries)
        string(FIND "${entry}" "=" eq)
        string(SUBSTRING "${entry}" 0 ${eq} alias)
        math(EXPR from "${eq} + 1")
        string(SUBSTRING "${entry}" ${from} -1 path)
        if(NOT EXISTS ${path})
            message(FATAL_ERROR "vlo_add_web_resources: ${path} does not exist")
        endif()
        string(APPEND body "        <file alias=\"${alias}\">${path}</file>\n")
    endforeach()
    string(APPEND body "    </qresource>\n</RCC>\n")
    set(qrc ${CMAKE_CURRENT_BINARY_DIR}/${W_NAME}.qrc)
    file(CONFIGURE OUTPUT ${qrc} CONTENT "${body}")
    target_sources(${target} PRIVATE ${qrc})
endfunction()
