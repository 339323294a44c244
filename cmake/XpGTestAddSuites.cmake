# Script run after a test program is built (cmake -P), for builds that run
# each GoogleTest suite whole in one process (xp_add_tests with
# XP_TESTS_PER_SUITE): lists the program's tests and writes into CTEST_FILE
# the suites with the names of their tests. CTest reads that file and groups
# the suites into tests of their own (XpCTestSuiteBatches.cmake).
#
# Arguments (-D): EXECUTOR, EXECUTABLE, WORKING_DIR, PREFIX, CTEST_FILE,
# TEST_LIST, TIMEOUT (seconds per test; a group gets it once per test),
# DISCOVERY_TIMEOUT, RULES_FILE (the program's property rules),
# BATCH_SCRIPT (XpCTestSuiteBatches.cmake). The file that includes the
# suite list sets _xp_tests_per_process first.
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
foreach(line IN LISTS lines)
  if(line MATCHES "^  +([^ #]+)")
    list(LENGTH suites n)
    if(n GREATER 0)
      list(GET suites -1 suite)
      list(APPEND "members_${suite}" "${PREFIX}${suite}.${CMAKE_MATCH_1}")
    endif()
  elseif(line MATCHES "^([^ #]+)\\.( +#.*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()

string(CONCAT script "# The suites of ${EXECUTABLE} (written by XpGTestAddSuites.cmake).\n"
  "set(_xp_prefix [==[${PREFIX}]==])\n"
  "set(_xp_executor [==[${EXECUTOR}]==])\n"
  "set(_xp_executable [==[${EXECUTABLE}]==])\n"
  "set(_xp_working_dir [==[${WORKING_DIR}]==])\n"
  "set(_xp_timeout ${TIMEOUT})\n"
  "set(_xp_test_list [==[${TEST_LIST}]==])\n"
  "set(_xp_suites [==[${suites}]==])\n")
foreach(suite IN LISTS suites)
  string(APPEND script "set([==[_xp_suite_tests_${suite}]==] [==[${members_${suite}}]==])\n")
endforeach()
string(APPEND script
  "set(_xp_rule_count 0)\n"
  "include([==[${RULES_FILE}]==])\n"
  "include([==[${BATCH_SCRIPT}]==])\n")
file(WRITE "${CTEST_FILE}" "${script}")
