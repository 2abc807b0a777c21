# cmake -D PROGRAM=... -D NAME=... -D OUTPUT=... -P VxTestSuites.cmake
#
# Lists the suites of the GoogleTest program PROGRAM and writes OUTPUT, a CTest script with one
# entry "NAME:Suite" per suite that runs PROGRAM --gtest_filter=Suite.* (vx_tests includes it).
# Each entry's COST is its number of cases, so a fresh build folder, which has no timings yet,
# starts the big suites first and ctest -j keeps every core busy to the end. A suite whose name
# begins with the word "Long" (LongConfinementRace, not Long64Forms) is labelled "long" as well.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}")
endif()

# A suite line is "Suite." (typed and parameterised suites: "Prefix/Suite/0.  # TypeParam = ...");
# its cases follow, indented by two spaces.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} 0)
  elseif(line MATCHES "^  [^ ]" AND NOT suite STREQUAL "")
    math(EXPR cases_${suite} "${cases_${suite}} + 1")
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  set(test "[==[${NAME}:${suite}]==]")
  string(APPEND script
    "add_test(${test} [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties(${test} PROPERTIES ENVIRONMENT LC_ALL=C.UTF-8 LABELS ${NAME}"
    " COST ${cases_${suite}})\n")
  # A suite named "Long..." runs for a long time on purpose: it carries the label "long" too,
  # and scripts/test leaves it to a run that asks for it (ctest -L long). The word must end
  # there: the 64-bit JIT's suites (Long64...) are ordinary ones.
  if(suite MATCHES "^Long[A-Z]")
    string(APPEND script "set_tests_properties(${test} PROPERTIES LABELS \"${NAME};long\")\n")
  endif()
  if(suite MATCHES "^DISABLED_")
    string(APPEND script "set_tests_properties(${test} PROPERTIES DISABLED TRUE)\n")
  endif()
endforeach()
if(suites STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} lists no tests")
endif()
file(WRITE "${OUTPUT}" "${script}")
