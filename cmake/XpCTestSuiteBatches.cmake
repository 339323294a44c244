# Read by CTest (from a program's suites file, see XpGTestAddSuites.cmake):
# adds the tests of a program whose suites each run whole in one process.
# Suites that the program's MATCH rules (xp_test_properties) treat alike
# share a process, up to _xp_tests_per_process tests in it; a larger suite
# runs alone. A sanitized GNUstep program takes seconds to start, so fewer
# processes save most of a sanitizer run's time, while a label still selects
# exactly the suites it names.
#
# Each test is named "<program>.<SuiteA>.*:<SuiteB>.*", its GoogleTest
# filter after the program's name, so `ctest -R SuiteB` finds it. The
# variable _xp_members_<test> lists the tests it runs (for rules that name
# single tests), and the variable named by _xp_test_list lists the tests.
#
# Input variables: _xp_prefix, _xp_executor, _xp_executable,
# _xp_working_dir, _xp_timeout, _xp_tests_per_process, _xp_test_list,
# _xp_suites, _xp_suite_tests_<suite>, and from the rules file
# _xp_rule_count and _xp_rule_<n> (the MATCH regex of rule n).

# One test for the suites gathered in filter (their tests in members, count
# of them); the timeout is the per-test one times the tests (at least one).
macro(_xp_add_batch)
  set(name "${_xp_prefix}${filter}")
  if(count GREATER 0)
    math(EXPR timeout "${_xp_timeout} * ${count}")
  else()
    set(timeout ${_xp_timeout})
  endif()
  add_test("${name}" "${_xp_executor}" "${_xp_executable}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${_xp_working_dir}" TIMEOUT ${timeout})
  set("_xp_members_${name}" "${members}" PARENT_SCOPE)
  list(APPEND names "${name}")
  set(filter "")
endmacro()

function(_xp_add_suite_batches)
  # Which rules each suite meets: a suite meets a rule when its own test's
  # name or the name of one of its tests matches.
  set(groups "")
  foreach(suite IN LISTS _xp_suites)
    set(key "g")
    set(rule 0)
    while(rule LESS _xp_rule_count)
      math(EXPR rule "${rule} + 1")
      foreach(name IN LISTS "_xp_suite_tests_${suite}" ITEMS "${_xp_prefix}${suite}.*")
        if(name MATCHES "${_xp_rule_${rule}}")
          string(APPEND key "_${rule}")
          break()
        endif()
      endforeach()
    endwhile()
    list(FIND groups "${key}" at)
    if(at EQUAL -1)
      list(APPEND groups "${key}")
    endif()
    list(APPEND "suites_${key}" "${suite}")
  endforeach()

  set(names "")
  foreach(key IN LISTS groups)
    set(filter "")
    set(count 0)
    foreach(suite IN LISTS "suites_${key}")
      list(LENGTH "_xp_suite_tests_${suite}" n)
      math(EXPR total "${count} + ${n}")
      if(NOT filter STREQUAL "" AND total GREATER _xp_tests_per_process)
        _xp_add_batch()
      endif()
      if(filter STREQUAL "")
        set(filter "${suite}.*")
        set(members "")
        set(count 0)
      else()
        string(APPEND filter ":${suite}.*")
      endif()
      list(APPEND members ${_xp_suite_tests_${suite}})
      math(EXPR count "${count} + ${n}")
    endforeach()
    if(NOT filter STREQUAL "")
      _xp_add_batch()
    endif()
  endforeach()
  set("${_xp_test_list}" "${names}" PARENT_SCOPE)
endfunction()

_xp_add_suite_batches()
