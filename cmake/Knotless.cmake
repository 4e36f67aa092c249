# Helpers shared by every module's CMakeLists.txt.

set(KNOTLESS_SOURCE_ROOT ${CMAKE_SOURCE_DIR}/src)
set(KNOTLESS_ASSETS_DIR ${CMAKE_SOURCE_DIR}/assets)
set(KNOTLESS_TESTS_DIR ${CMAKE_SOURCE_DIR}/tests)

# Adds every direct or nested folder under ROOT that has a CMakeLists.txt, shallowest first.
function(knotless_add_module_dirs root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l IN LISTS lists)
    get_filename_component(dir ${l} DIRECTORY)
    # KNOTLESS_ONLY_DIRS (a list of path prefixes; "dir$" for that folder alone) limits a developer tree to
    # some modules.
    if(KNOTLESS_ONLY_DIRS)
      set(keep OFF)
      foreach(prefix IN LISTS KNOTLESS_ONLY_DIRS)
        string(FIND "${dir}" "${prefix}" at)
        if(at EQUAL 0 OR "${dir}$" STREQUAL "${prefix}")
          set(keep ON)
        endif()
      endforeach()
      if(NOT keep)
        continue()
      endif()
    endif()
    add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
  endforeach()
endfunction()

# knotless_library(NAME SOURCES ... DEPS ...): a static library whose headers are included as
# "platform/scene/Scene.h" (include root is src/).
function(knotless_library name)
  cmake_parse_arguments(K "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${K_SOURCES})
  target_include_directories(${name} PUBLIC ${KNOTLESS_SOURCE_ROOT})
  target_link_libraries(${name} PUBLIC ${K_DEPS})
endfunction()

# knotless_test(NAME SOURCES ... DEPS ... [GL_DRIVER]): a GoogleTest executable registered with CTest.
# GL_DRIVER: the test loads Mesa's driver, which keeps allocations past exit; leak checks are off for it.
function(knotless_test name)
  cmake_parse_arguments(K "GL_DRIVER" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${K_SOURCES})
  target_include_directories(${name} PRIVATE ${KNOTLESS_SOURCE_ROOT} ${KNOTLESS_TESTS_DIR})
  target_link_libraries(${name} PRIVATE ${K_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KNOTLESS_ASSETS_DIR="${KNOTLESS_ASSETS_DIR}" KNOTLESS_TESTS_DIR="${KNOTLESS_TESTS_DIR}"
    KNOTLESS_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(leaks 1)
  if(K_GL_DRIVER)
    set(leaks 0)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=${leaks}")
endfunction()
