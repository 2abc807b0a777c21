# How the project's libraries and test programs are built.
#
# Cold builds are dominated by parsing the same headers again for every source file, so the
# targets are unity builds: CMake compiles the sources of a target in batches, each batch one
# translation unit. A source that cannot share a translation unit with the others (two files
# with the same file-local name, say) is left out of the batches with vx_no_unity. VX_UNITY=OFF
# compiles every file alone (to find such clashes, or for a tool that wants one file per unit).
option(VX_UNITY "Compile each target's sources in batches (unity build)" ON)
set(VX_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

# vx_unity(TARGET): a unity build of TARGET's sources, VX_UNITY_BATCH at a time.
function(vx_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${VX_UNITY}
                                             UNITY_BUILD_BATCH_SIZE ${VX_UNITY_BATCH})
endfunction()

# vx_no_unity(FILE...): the files (relative to the repository root) are compiled alone. Call it
# in the CMakeLists.txt that makes their target: source properties belong to that folder.
function(vx_no_unity)
  foreach(file ${ARGN})
    set_source_files_properties("${CMAKE_SOURCE_DIR}/${file}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# vx_library(NAME DIR [DEPS ...]): a static library of every source in DIR, with the
# repository root as include root ("foundation/lang/String.h").
function(vx_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    if(ARGN)
      target_link_libraries(${name} PUBLIC ${ARGN})
    endif()
    vx_unity(${name})
  else()
    # Headers only (templates), so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}")
    if(ARGN)
      target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
  endif()
endfunction()

# vx_tests(NAME DIR [LIBS ...]): one GoogleTest program of every test source in DIR. GoogleTest's
# header is precompiled once per program. After each build the program lists its cases and
# CTest gets one entry per suite, "NAME:Suite", which runs the program with
# --gtest_filter=Suite.*: one process (and one sanitizer start-up) per suite rather than per
# case, and a failure still names its suite here and its case in the output. Tests run in a
# scratch folder of their own; scripts/test gives them no display (SDL's offscreen video driver
# and its software renderer).
function(vx_tests name dir)
  if(NOT VX_TESTS)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main pthread)
  target_compile_definitions(${name} PRIVATE VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             VX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  vx_unity(${name})

  # GoogleTest's header, precompiled once for all programs on the same libraries (their
  # compile flags are the same, so they can share it).
  string(MAKE_C_IDENTIFIER "${ARGN}" libs)
  set(pch vx_gtest_pch_${libs})
  if(NOT TARGET ${pch})
    set(empty "${CMAKE_BINARY_DIR}/vx_gtest_pch.cpp")
    if(NOT EXISTS "${empty}")
      file(WRITE "${empty}" "// Only the precompiled header of the test programs is made from this.\n")
    endif()
    add_library(${pch} OBJECT "${empty}")
    target_include_directories(${pch} PRIVATE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${pch} PRIVATE ${ARGN} GTest::gtest)
    target_compile_definitions(${pch} PRIVATE VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                              VX_BINARY_DIR="${CMAKE_BINARY_DIR}")
    target_precompile_headers(${pch} PRIVATE <gtest/gtest.h>)
  endif()
  target_precompile_headers(${name} REUSE_FROM ${pch})

  # The suites are found when the program is built; until then CTest shows a stand-in entry
  # that fails, as a program that did not build must.
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "PROGRAM=$<TARGET_FILE:${name}>" -D "NAME=${name}"
            -D "OUTPUT=${list_file}" -P "${CMAKE_SOURCE_DIR}/cmake/VxTestSuites.cmake"
    BYPRODUCTS "${list_file}"
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS \"${list_file}\")\n"
    "  include(\"${list_file}\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# vx_test_folders(LAYER PREFIX [LIBS ...]): vx_tests for every folder of tests/LAYER that holds
# test sources, named PREFIX<folder>_tests, so a new area's tests are picked up by globbing as a
# new source in an existing folder is. A folder whose program is already made (with other
# libraries, by a vx_tests call before this one) is left as it is.
function(vx_test_folders layer prefix)
  if(NOT VX_TESTS)
    return()
  endif()
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${layer}/*")
  foreach(entry ${entries})
    get_filename_component(area "${entry}" NAME)
    if(IS_DIRECTORY "${entry}" AND NOT TARGET ${prefix}${area}_tests)
      vx_tests(${prefix}${area}_tests tests/${layer}/${area} ${ARGN})
    endif()
  endforeach()
endfunction()
