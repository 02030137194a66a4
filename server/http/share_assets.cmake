# Builds the share page's art into the server from content/, so a deployed
# quivra-server needs no content folder. Included by server/CMakeLists.txt.
set(QV_SHARE_ART
  title SplashTitle.svg
  emblem SplashEmblem.svg
  background SplashBackground.svg)
set(QV_SHARE_ASSET_ENTRIES "")
list(LENGTH QV_SHARE_ART QV_SHARE_ART_LEN)
math(EXPR QV_SHARE_ART_LAST "${QV_SHARE_ART_LEN} - 1")
foreach(i RANGE 0 ${QV_SHARE_ART_LAST} 2)
  math(EXPR j "${i} + 1")
  list(GET QV_SHARE_ART ${i} name)
  list(GET QV_SHARE_ART ${j} file)
  set(path ${PROJECT_SOURCE_DIR}/content/Texture2D/${file})
  file(READ ${path} svg)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  string(APPEND QV_SHARE_ASSET_ENTRIES
    "    {\"${name}.svg\", R\"qvsvg(${svg})qvsvg\"},\n")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/share_assets.cpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/http/share_assets.cpp @ONLY)
target_sources(qv_server PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/http/share_assets.cpp)
