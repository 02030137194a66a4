# The web build (emcmake cmake -S . -B build-web): the same sources compiled to
# WebAssembly with Debian's emscripten. The libraries come from the prefix that
# scripts/setup-web cross-builds under the build folder.
set(QV_WEB_PREFIX ${CMAKE_BINARY_DIR}/deps/prefix CACHE PATH
    "Prefix of the cross-built libraries (scripts/setup-web)")
if(NOT EXISTS ${QV_WEB_PREFIX}/lib/libSDL2.a OR NOT EXISTS ${QV_WEB_PREFIX}/include/glm)
  message(FATAL_ERROR "No cross-built libraries in ${QV_WEB_PREFIX}: run "
                      "'bash scripts/setup-web ${CMAKE_BINARY_DIR}' first")
endif()

# Only the game, its engine and the table tool build for the browser; the server,
# the benchmarks and the native test programs stay native.
set(QV_TESTS OFF CACHE BOOL "" FORCE)
set(QV_BENCH OFF CACHE BOOL "" FORCE)
set(QV_FUZZ OFF CACHE BOOL "" FORCE)

# The build's tools run in node; emcmake's default adds a flag today's node refuses.
find_program(QV_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QV_NODE})

# Debian's emcc runs node scripts that import modules from Debian's JS folder; a
# rebuild with plain `cmake --build` must find them as well.
set(QV_WEB_ENV ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
string(REPLACE ";" " " qv_web_env_line "${QV_WEB_ENV}")
set_property(GLOBAL PROPERTY RULE_LAUNCH_COMPILE "${qv_web_env_line}")
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${qv_web_env_line}")

# Parsers report failures through exceptions caught at their boundary. Debian's
# emscripten has libc++ built for its JS exception handling only (no wasm-eh).
add_compile_options(-fexceptions)
# Its libc++ has coroutines only as <experimental/coroutine> (engine/core/coroutine.h).
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)
# The browser's fetch and WebSocket carry the engine's HTTP requests and game channel.
add_link_options(-sFETCH=1 -lwebsocket.js "SHELL:-s EXPORTED_FUNCTIONS=['_main','_malloc','_free']")

# The engine's services that run a thread natively have browser backends here.
set(QV_NATIVE_ONLY_SOURCES engine/net/web_request_curl.cpp engine/net/tcp_socket.cpp)

function(qv_web_import name lib)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${QV_WEB_PREFIX}/lib/${lib}
    INTERFACE_INCLUDE_DIRECTORIES "${QV_WEB_PREFIX}/include;${QV_WEB_PREFIX}/include/SDL2"
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
add_library(glm::glm INTERFACE IMPORTED GLOBAL)
set_target_properties(glm::glm PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${QV_WEB_PREFIX}/include)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${QV_WEB_PREFIX}/include)
qv_web_import(SDL2::SDL2 libSDL2.a)
qv_web_import(qv_freetype libfreetype.a)
set_property(TARGET qv_freetype APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
             ${QV_WEB_PREFIX}/include/freetype2)
qv_web_import(SDL2_image::SDL2_image libSDL2_image.a SDL2::SDL2)
qv_web_import(SDL2_ttf::SDL2_ttf libSDL2_ttf.a SDL2::SDL2 qv_freetype)
qv_web_import(SDL2_mixer::SDL2_mixer libSDL2_mixer.a SDL2::SDL2)
qv_web_import(box2d::box2d libbox2d.a)
# The native HTTP and TCP backends' libraries have no place in a page.
add_library(CURL::libcurl INTERFACE IMPORTED GLOBAL)
add_library(qv_asio INTERFACE)

# qv_web_link(<target> [NODE]): links the engine's and the game's static libraries
# whole, so that every component and asset type registered from a static object is
# kept even though nothing names it. NODE makes a program run by node on the real
# file system (the build's tools).
function(qv_web_link target)
  cmake_parse_arguments(ARG "NODE" "" "" ${ARGN})
  set(libs qv_base qv_core qv_render qv_physics qv_audio qv_net qv_anim qv_ui qv_app
           qv_protocol qv_game)
  set(opts "LINKER:--whole-archive")
  foreach(lib ${libs})
    if(TARGET ${lib})
      get_target_property(type ${lib} TYPE)
      if(type STREQUAL "STATIC_LIBRARY")
        list(APPEND opts $<TARGET_FILE:${lib}>)
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${lib}>)
      endif()
    endif()
  endforeach()
  list(APPEND opts "LINKER:--no-whole-archive")
  target_link_options(${target} PRIVATE ${opts} -sALLOW_MEMORY_GROWTH=1)
  if(ARG_NODE)
    # emscripten 3.1.6 would fetch() the .wasm in a node that has fetch.
    target_link_options(${target} PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
                        -sWASM_ASYNC_COMPILATION=0)
  endif()
endfunction()
