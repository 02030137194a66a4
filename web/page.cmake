# Included by game/CMakeLists.txt in the web build: the quivra target's link and the page around it.
# The page: emcc links quivra.js, quivra.wasm and quivra.data (the content package) into
# build-web/page-raw; layout.mjs then lays out build-web/play/ with content-hashed names
# for everything the page loads, index.html, the manifest and the offline worker, each
# with a .gz and a .br copy for the server to send.
set(QV_PLAY_DIR ${PROJECT_BINARY_DIR}/play)
set(QV_PAGE_RAW_DIR ${PROJECT_BINARY_DIR}/page-raw)
set(QV_WEB_FONT /usr/share/fonts/truetype/wqy/wqy-microhei.ttc CACHE FILEPATH
    "Font packaged with the page (Latin and common Chinese in one face)")
if(NOT EXISTS ${QV_WEB_FONT})
  message(FATAL_ERROR "${QV_WEB_FONT} is missing (Debian's fonts-wqy-microhei)")
endif()

qv_web_link(quivra)
file(GLOB_RECURSE qv_web_content CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/content/*)
set_target_properties(quivra PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_PAGE_RAW_DIR})
set_property(TARGET quivra APPEND PROPERTY LINK_DEPENDS ${qv_web_content} ${QV_WEB_FONT}
             ${CMAKE_CURRENT_LIST_DIR}/pre.js)
# The content goes where a native run finds it, the font at the path the default
# configuration names, so the game's configuration needs no web variant for them.
target_link_options(quivra PRIVATE
  -sENVIRONMENT=web -sFORCE_FILESYSTEM=1 -lidbfs.js
  -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=2
  -sEXPORTED_RUNTIME_METHODS=['FS','ccall','UTF8ToString']
  # SDL's Web Audio backend calls these from its JavaScript.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_CURRENT_LIST_DIR}/sdl_library_funcs.json
  --pre-js ${CMAKE_CURRENT_LIST_DIR}/pre.js
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/content@/content"
  "SHELL:--exclude-file *.md"
  "SHELL:--preload-file ${PROJECT_BINARY_DIR}/content/DataTable@/content-gen/DataTable"
  "SHELL:--preload-file ${QV_WEB_FONT}@${QV_WEB_FONT}")

set(qv_page_files index.html shell.js app.js sw.js manifest.webmanifest icons/icon-192.png
    icons/icon-512.png layout.mjs)
list(TRANSFORM qv_page_files PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_custom_command(OUTPUT ${QV_PAGE_RAW_DIR}/laid-out.stamp
  COMMAND ${QV_NODE} ${CMAKE_CURRENT_LIST_DIR}/layout.mjs ${QV_PAGE_RAW_DIR} ${QV_PLAY_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${QV_PAGE_RAW_DIR}/laid-out.stamp
  DEPENDS quivra $<TARGET_FILE:quivra> ${qv_page_files}
  COMMENT "Laying out the page in ${QV_PLAY_DIR}" VERBATIM)
add_custom_target(qv_page ALL DEPENDS ${QV_PAGE_RAW_DIR}/laid-out.stamp)

# The check that every component the content names is registered in what the page
# links (run by the native build's web tests).
add_executable(qv_registry_check ${PROJECT_SOURCE_DIR}/tests/web/registry_check.cpp)
target_link_libraries(qv_registry_check PRIVATE qv_game qv_app)
qv_web_link(qv_registry_check NODE)
set_target_properties(qv_registry_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# WebRequest's fetch backend alone in a page, for the browser test of its outcomes.
add_executable(qv_fetch_check ${PROJECT_SOURCE_DIR}/tests/web/fetch_check.cpp)
target_link_libraries(qv_fetch_check PRIVATE qv_net)
target_link_options(qv_fetch_check PRIVATE -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=['ccall'])
set_target_properties(qv_fetch_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fetch-check)
add_custom_command(TARGET qv_fetch_check POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/tests/web/fetch_check.html
          ${PROJECT_BINARY_DIR}/fetch-check/index.html VERBATIM)
