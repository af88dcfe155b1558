# Project-wide build helpers.

add_compile_options(-Wall -Wextra)

if(WIN32)
  # Static runtime: the .exe needs no MinGW DLL beside it.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  add_link_options(-static -static-libgcc -static-libstdc++)

  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
  set(KIVLODE_SANITIZERS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
endif()
include(GoogleTest)

# A pure library: on the host preset also built a second time with
# sanitizers (NAME_san) for the tests, while benchmarks use the plain one.
function(kivlode_pure_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(NOT WIN32)
    add_library(${name}_san STATIC ${ARGN})
    target_include_directories(${name}_san PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name}_san PRIVATE ${KIVLODE_SANITIZERS})
  endif()
endfunction()

# A GoogleTest executable. On Windows it runs under Wine (the toolchain's
# emulator); discovery happens at test time so the build needs no Wine.
# On the host it is built with sanitizers and links the _san libraries.
# LOCKS names the shared resources (x_display, destination_key) that every
# case of it holds while it runs.
function(kivlode_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LOCKS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(WIN32)
    target_link_libraries(${name} PRIVATE ${T_LIBS} kivlode_test_main)
  else()
    set(libs)
    foreach(lib ${T_LIBS})
      if(TARGET ${lib}_san)
        list(APPEND libs ${lib}_san)
      else()
        list(APPEND libs ${lib})
      endif()
    endforeach()
    target_compile_options(${name} PRIVATE ${KIVLODE_SANITIZERS})
    target_link_options(${name} PRIVATE ${KIVLODE_SANITIZERS})
    target_link_libraries(${name} PRIVATE ${libs} GTest::gtest_main)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
  kivlode_lock_discovered_tests(${name} ${T_LOCKS})
endfunction()

# Sets RESOURCE_LOCK on the cases discovered from an executable. A list does
# not survive discovery's PROPERTIES, so a file included after discovery sets
# it on the cases it found.
function(kivlode_lock_discovered_tests name)
  if(NOT ARGN)
    return()
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_locks.cmake)
  file(WRITE ${file} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES RESOURCE_LOCK \"${ARGN}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# Sets RESOURCE_LOCK `lock` on the named discovered cases, as a file included
# after discovery, for cases that share something their executable's others do not.
function(kivlode_lock_cases lock)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${lock}_lock.cmake)
  list(JOIN ARGN " " cases)
  file(WRITE ${file} "set_tests_properties(${cases} PROPERTIES RESOURCE_LOCK ${lock})\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# Folders join the build once they have a CMakeLists.txt.
macro(kivlode_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endmacro()

# The shared receiver captures, read in place: where KIVLODE_NMEA_DIR says,
# else beside the project's root.
if(DEFINED ENV{KIVLODE_NMEA_DIR})
  set(nmea_default $ENV{KIVLODE_NMEA_DIR})
else()
  set(nmea_default ${PROJECT_SOURCE_DIR}/../shared/nmea)
endif()
set(KIVLODE_NMEA_DIR ${nmea_default} CACHE PATH "Folder of the receiver captures used by tests")
if(NOT EXISTS ${KIVLODE_NMEA_DIR}/haicom-305N.log)
  message(WARNING "no receiver captures in ${KIVLODE_NMEA_DIR}: the capture tests will fail; "
                  "set KIVLODE_NMEA_DIR to their folder")
endif()

# A version resource for a program: its file name (without .exe) and the
# description its properties show.
function(kivlode_version_resource target file_name description)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/app/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
