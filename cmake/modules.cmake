# qv_module(<name> DEPS <targets...>)
# Globs engine/<name> into the library qv_<name> (an interface library while
# the folder has no sources) and tests/engine/<name> into qv_<name>_tests.
# Sources under a web/ folder are the browser's backends and build only there;
# the web build leaves out the native backends they replace (QV_NATIVE_ONLY_SOURCES).
function(qv_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/engine/${name}/*.cpp)
  qv_filter_platform_sources(srcs)
  if(srcs)
    add_library(qv_${name} ${QV_MODULE_TYPE} ${srcs})
    target_include_directories(qv_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(qv_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(qv_${name} INTERFACE)
    target_include_directories(qv_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(qv_${name} INTERFACE ${ARG_DEPS})
  endif()
  qv_tests(engine/${name} qv_${name}_tests qv_${name})
endfunction()

# qv_tests(<folder under tests/> <program name> <libraries...> [DISCOVERY_FILTER <gtest filter>])
# DISCOVERY_FILTER leaves cases out of the per-case ctest entries (cases that
# need an environment of their own and get a ctest entry of their own).
function(qv_tests folder target)
  if(NOT QV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DISCOVERY_FILTER" "" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${target} ${tests})
  target_link_libraries(${target} PRIVATE ${ARG_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock
                        GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE
    QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    TEST_FILTER "${ARG_DISCOVERY_FILTER}"
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endfunction()

# qv_filter_platform_sources(<list variable>): keeps the sources of this build's platform.
function(qv_filter_platform_sources var)
  set(srcs ${${var}})
  if(EMSCRIPTEN)
    foreach(native ${QV_NATIVE_ONLY_SOURCES})
      list(REMOVE_ITEM srcs ${PROJECT_SOURCE_DIR}/${native})
    endforeach()
  else()
    list(FILTER srcs EXCLUDE REGEX "/web/[^/]*\\.cpp$")
  endif()
  set(${var} ${srcs} PARENT_SCOPE)
endfunction()
