# How the project's libraries and test programs are built.
#
# Cold builds are dominated by parsing the same headers again for every source file, so the
# targets are unity builds: the sources of a target are compiled in batches, each batch one
# translation unit. A source that cannot share a translation unit with the others (two files
# with the same file-local name, say) is left out of the batches with vx_no_unity. VX_UNITY=OFF
# compiles every file alone (to find such clashes, or for a tool that wants one file per unit).
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/VxBuildPaths.h"
     CONTENT "#pragma once\n#define VX_SOURCE_DIR \"@CMAKE_SOURCE_DIR@\"\n#define VX_BINARY_DIR \"@CMAKE_BINARY_DIR@\"\n"
     @ONLY)

option(VX_UNITY "Compile each target's sources in batches (unity build)" ON)
set(VX_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

# vx_unity(TARGET): a unity build of TARGET's sources, VX_UNITY_BATCH at a time. The batch
# files are our own rather than CMake's: they include the sources by their path from the
# repository root, so a clone in another folder writes the same batches and the compiler cache
# serves it what an earlier build on the machine compiled. The batches are made when the folder's
# CMakeLists.txt has been read, so vx_no_unity may come after the target.
function(vx_unity target)
  if(VX_UNITY)
    # A deferred call reads its arguments when it runs, so the name is written into it now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL vx_write_unity_batches [[${target}]])")
  endif()
endfunction()

function(vx_write_unity_batches target)
  get_target_property(sources ${target} SOURCES)
  set(batched "")
  foreach(source ${sources})
    get_source_file_property(alone "${source}" SKIP_UNITY_BUILD_INCLUSION)
    if(source MATCHES "\\.cpp$" AND NOT alone)
      # GCC takes a coroutine's frame type for a class of a header when its source is included
      # into a batch, and warns that the frame's fields (the awaiters, the temporaries kept across
      # a suspension) have no linkage (-Wsubobject-linkage): a source with coroutines is
      # compiled alone, where the frame lies in the main file as it does for the compiler's
      # other users.
      file(STRINGS "${source}" coroutine REGEX "VX_AWAIT|VX_SUSPEND|co_await|co_return|co_yield" LIMIT_COUNT 1)
      if(coroutine)
        continue()
      endif()
      list(APPEND batched "${source}")
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()
  set(index 0)
  set(text "")
  set(in_batch 0)
  set(batch_files "")
  foreach(source ${batched})
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${source}")
    string(APPEND text "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL VX_UNITY_BATCH)
      vx_write_if_changed("${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp" "${text}")
      list(APPEND batch_files "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp")
      math(EXPR index "${index} + 1")
      set(text "")
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    vx_write_if_changed("${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp" "${text}")
    list(APPEND batch_files "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${index}.cpp")
  endif()
  set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batch_files})
endfunction()

# vx_write_if_changed(FILE TEXT): writes FILE only when its text differs, so an unchanged batch
# is not compiled again.
function(vx_write_if_changed file text)
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${text}")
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

# vx_tests(NAME DIR [LIBS ...]): one GoogleTest program of every test source in DIR. After each build the program lists its cases and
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
  # The checkout's and the build's folders reach the tests that need them through a generated
  # header (tests/support/BuildPaths.h includes it) rather than the compile line, so every other
  # test source compiles the same in any clone and the compiler cache can serve it.
  target_include_directories(${name} PRIVATE "${CMAKE_BINARY_DIR}/generated")
  vx_unity(${name})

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
