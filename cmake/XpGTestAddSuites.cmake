# Script run after a test program is built (cmake -P), for builds that run
# each GoogleTest suite in one process (xp_add_tests with
# XP_TESTS_PER_SUITE): lists the program's tests and writes one CTest test
# per suite, named "<prefix><Suite>.*" and running "--gtest_filter=<Suite>.*",
# into CTEST_FILE, with the names in the variable TEST_LIST.
#
# Arguments (-D): EXECUTOR, EXECUTABLE, WORKING_DIR, PREFIX, CTEST_FILE,
# TEST_LIST, TIMEOUT (seconds per test; a suite gets it once per test),
# DISCOVERY_TIMEOUT.
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND ${EXECUTOR} "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE output
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXECUTABLE} failed (${result}):\n${output}")
endif()

# Suite lines start in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam = ...");
# test lines are indented ("  Test" or "  Test/0  # GetParam() = ...").
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suites "")
set(counts "")
foreach(line IN LISTS lines)
  if(line MATCHES "^  +([^ #]+)")
    list(LENGTH suites n)
    if(n GREATER 0)
      list(POP_BACK counts count)
      math(EXPR count "${count} + 1")
      list(APPEND counts ${count})
      list(GET suites -1 suite)
      list(APPEND "members_${suite}" "${PREFIX}${suite}.${CMAKE_MATCH_1}")
    endif()
  elseif(line MATCHES "^([^ #]+)\\.( +#.*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
    list(APPEND counts 0)
  endif()
endforeach()

set(script "# One test per suite of ${EXECUTABLE} (written by XpGTestAddSuites.cmake).\n")
set(names "")
foreach(suite count IN ZIP_LISTS suites counts)
  set(name "${PREFIX}${suite}.*")
  list(APPEND names "${name}")
  math(EXPR timeout "${TIMEOUT} * ${count}")
  string(APPEND script
    "add_test([==[${name}]==] [==[${EXECUTOR}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==] TIMEOUT ${timeout})\n"
    # The names of the suite's tests, for xp_test_properties rules that name
    # single tests: a rule applies to the suite when it matches one of them.
    "set([==[_xp_members_${name}]==] [==[${members_${suite}}]==])\n")
endforeach()
string(APPEND script "set(${TEST_LIST} [==[${names}]==])\n")
file(WRITE "${CTEST_FILE}" "${script}")
