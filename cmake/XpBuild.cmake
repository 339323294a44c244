# Shared build settings: warnings, sanitizers, GNUstep flags and the helpers
# each library uses to declare its tests and benchmarks.

# Compiler cache: when ccache is installed every C, C++ and Objective-C++
# compile goes through it, unless a launcher was chosen on the command line.
# Paths below the source folder are hashed relative to it, so a fresh clone
# elsewhere on the same machine reuses what an earlier build compiled. The
# settings go through env(1) rather than `cmake -E env`: a compile taken from
# the cache costs little more than starting its launcher, and env starts
# several times faster than cmake. Depend mode (CCACHE_DEPEND) keys a new
# entry on the dependency file the compiler writes anyway instead of running
# the preprocessor a second time for every compile the cache misses (a
# twentieth of a compile's CPU, more for the small ones); a lookup is the
# same as in direct mode, and entries made either way serve both.
option(XP_USE_CCACHE "Compile through ccache when it is installed" ON)
find_program(XP_CCACHE_PROGRAM ccache)
find_program(XP_ENV_PROGRAM env)
if(XP_USE_CCACHE AND XP_CCACHE_PROGRAM)
  if(XP_ENV_PROGRAM)
    set(_xp_env ${XP_ENV_PROGRAM})
  else()
    set(_xp_env ${CMAKE_COMMAND} -E env)
  endif()
  foreach(lang C CXX OBJCXX)
    if(NOT CMAKE_${lang}_COMPILER_LAUNCHER)
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${_xp_env}
          CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1 ${XP_CCACHE_PROGRAM})
    endif()
  endforeach()
endif()

# Linker: the system's (GNU ld) unless XP_LINKER=mold asks for mold (which
# scripts/install-deps.sh installs). mold links the large sanitizer test
# programs about twice as fast (the twenty links of the address build: 36
# CPU s against 76), but the Debian release we build on (1.10.1) has laid
# out a program whose read-only-after-relocation range began a few bytes
# below its writable segment, over a page it had not mapped; the loader then
# refuses to start it ("cannot apply additional memory protection after
# relocation"). Whether that happens depends on the sizes of the program's
# sections, so any commit could hit it; the system's linker is the default.
set(XP_LINKER "system" CACHE STRING "Linker for programs and shared libraries: system (GNU ld) or mold (when installed)")
find_program(XP_MOLD_PROGRAM ld.mold)
if(XP_LINKER STREQUAL "mold" AND XP_MOLD_PROGRAM AND
   (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR
    (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)))
  # Without its fork, so that the time of a link counts where the build is timed.
  add_link_options(-fuse-ld=mold -Wl,--no-fork)
elseif(NOT XP_LINKER MATCHES "^(mold|system)$")
  message(FATAL_ERROR "XP_LINKER must be 'mold' or 'system'")
endif()

set(XP_WARNINGS -Wall -Wextra)
if(XP_WERROR)
  list(APPEND XP_WARNINGS -Werror)
endif()

if(XP_SANITIZE STREQUAL "address")
  set(XP_SAN_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
elseif(XP_SANITIZE STREQUAL "thread")
  set(XP_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT XP_SANITIZE STREQUAL "")
  message(FATAL_ERROR "XP_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(XP_SAN_FLAGS)
  add_compile_options(${XP_SAN_FLAGS})
  add_link_options(${XP_SAN_FLAGS})
endif()

# The fuzz build (fuzz/CMakeLists.txt): every C++ source is instrumented for
# coverage, ASan and UBSan; Objective-C++ (g++) stays uninstrumented.
if(XP_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR XP_SANITIZE)
    message(FATAL_ERROR "XP_FUZZ needs CMAKE_CXX_COMPILER=clang++ and no XP_SANITIZE")
  endif()
  set(XP_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${XP_FUZZ_FLAGS}>")
  add_link_options(-fsanitize=address,undefined)
endif()

# The sanitizer and fuzz builds exist to run tests and targets: their reports
# need function names, inlined frames and lines, which the line tables (-g1,
# gcc and clang alike) give, not the types and variables of full debug
# information, which cost a sixth of an instrumented compile and half the
# objects' size.
# XP_LINE_TABLES gives the normal build the same (tools/build-and-test.sh:
# a failing test's backtrace needs no more; a test source compiles in about
# a third less time).
option(XP_LINE_TABLES "Debug information: line tables only (-g1)" OFF)
if((XP_SAN_FLAGS OR XP_FUZZ OR XP_LINE_TABLES) AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$")
  add_compile_options(-g1)
endif()
# The address build optimises at -O1, the level AddressSanitizer is made
# for: its reports and their stack traces are the same, and an instrumented
# compile at -O2 costs far more (a sample of 25 of its sources: 230 CPU s at
# -O2, 146 at -O1; the GoogleTest sources about halved, where -O2 inlines
# the instrumented assertion code). The normal build stays as it ships.
if(XP_SANITIZE STREQUAL "address" AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  add_compile_options(-O1)
endif()

# GNUstep: compile flags for Objective-C++ sources and the link libraries.
find_program(GNUSTEP_CONFIG gnustep-config REQUIRED)
execute_process(COMMAND ${GNUSTEP_CONFIG} --objc-flags OUTPUT_VARIABLE _gs_objc OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${GNUSTEP_CONFIG} --base-libs OUTPUT_VARIABLE _gs_base OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${GNUSTEP_CONFIG} --gui-libs OUTPUT_VARIABLE _gs_gui OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(_gs_objc UNIX_COMMAND "${_gs_objc}")
separate_arguments(_gs_base UNIX_COMMAND "${_gs_base}")
separate_arguments(_gs_gui UNIX_COMMAND "${_gs_gui}")
# Keep defines, includes and code-generation flags; the build decides optimisation,
# debug info, warnings and dependency files itself.
set(XP_GNUSTEP_OBJC_FLAGS "")
foreach(f IN LISTS _gs_objc)
  if(f MATCHES "^-(MMD|MP|g|O[0-3s]|Wall|I\\.)$" OR f MATCHES "^-W")
    continue()
  endif()
  if(f MATCHES "^-I(.+)$")
    # GNUstep's own headers are system headers: their warnings are not ours.
    list(APPEND XP_GNUSTEP_OBJC_FLAGS -isystem${CMAKE_MATCH_1})
    continue()
  endif()
  list(APPEND XP_GNUSTEP_OBJC_FLAGS ${f})
endforeach()
list(APPEND XP_GNUSTEP_OBJC_FLAGS -Wno-subobject-linkage)
set(XP_GNUSTEP_BASE_LIBS ${_gs_base})
set(XP_GNUSTEP_GUI_LIBS ${_gs_gui})

# xp_objcxx_target(target): Objective-C++ sources of the target get GNUstep's flags.
function(xp_objcxx_target target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:OBJCXX>:${XP_GNUSTEP_OBJC_FLAGS}>
    ${XP_WARNINGS})
endfunction()

# xp_add_tests(NAME name SOURCES ... LIBS ... [TIMEOUT s] [PROCESS_PER_SUITE]
#              [LABELS ...] [RESOURCE_LOCK ...] [PROPERTIES name value ...]
#              [UNITY_APART source ...]):
# one GoogleTest executable whose every test runs in a private home
# (tools/isolated-env.sh), discovered into CTest one test at a time. Its
# sources compile in unity groups (_xp_unity_sources below) except those
# named in UNITY_APART.
# LABELS, RESOURCE_LOCK and PROPERTIES apply to every test of the program;
# xp_test_properties() marks only some of them. PROCESS_PER_SUITE: where
# suites run whole (XP_TESTS_PER_SUITE), no two suites share a process (for
# suites that each make the one application object of their own class).
#
# The properties are not handed to gtest_discover_tests: its build-time
# discovery flattens list values ("gui;stress" would become two property
# names). A CTest include file read after the discovered tests sets them on
# the names in <name>_TESTS instead.
#
# No precompiled headers: measured on this build, GoogleTest and GoogleMock
# cost about 0.45 s of compile time per test source (a gch of them 3.5 s per
# program and language) and the GNUstep Foundation/AppKit headers about
# 0.25 s per Objective-C++ source, a few percent of a cold build, while a
# precompiled header keeps ccache from caching those compiles unless its
# sloppiness settings are changed. Measure again when the build grows.
include(GoogleTest)
function(xp_add_tests)
  cmake_parse_arguments(A "PROCESS_PER_SUITE" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK;PROPERTIES;UNITY_APART" ${ARGN})
  if(NOT XP_BUILD_TESTS)
    return()
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  xp_objcxx_target(${A_NAME})
  set_target_properties(${A_NAME} PROPERTIES
    CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/isolated-env.sh)
  # The program's sources are settled once every rule of it is known (end of
  # the top folder): the thread build's choice, then the unity groups.
  set(sources "")
  foreach(src IN LISTS A_SOURCES)
    get_filename_component(src "${src}" ABSOLUTE)
    list(APPEND sources "${src}")
  endforeach()
  set(apart "")
  foreach(src IN LISTS A_UNITY_APART)
    get_filename_component(src "${src}" ABSOLUTE)
    list(APPEND apart "${src}")
  endforeach()
  set_property(GLOBAL PROPERTY XP_TEST_SOURCES_${A_NAME} "${sources}")
  set_property(GLOBAL PROPERTY XP_TEST_UNITY_APART_${A_NAME} "${apart}")
  set_property(GLOBAL PROPERTY XP_TEST_BINARY_DIR_${A_NAME} "${CMAKE_CURRENT_BINARY_DIR}")
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [==[${CMAKE_SOURCE_DIR}]==] CALL _xp_test_program_sources [==[${A_NAME}]==])")
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # The MATCH regexes of the program's xp_test_properties rules, for the
  # grouping of suites into processes (XpCTestSuiteBatches.cmake).
  set(rules_file "${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}_rules.cmake")
  file(WRITE "${rules_file}" "# MATCH rules of ${A_NAME} (written by xp_add_tests).\n")
  set_property(GLOBAL PROPERTY XP_TEST_RULES_FILE_${A_NAME} "${rules_file}")
  if(XP_TESTS_PER_SUITE)
    set(tests_per_process ${XP_TESTS_PER_PROCESS})
    if(A_PROCESS_PER_SUITE)
      set(tests_per_process 1)
    endif()
    # Suites run whole, grouped into CTest tests ("<program>.<SuiteA>.*:<SuiteB>.*")
    # when CTest reads the suite list XpGTestAddSuites.cmake writes after
    # each build of the program.
    # A sanitized GNUstep program takes seconds to start and end; on a
    # loaded machine listing app_tests under AddressSanitizer took over a
    # minute, and a failed listing deletes the program just linked.
    set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}_suites.cmake")
    add_custom_command(TARGET ${A_NAME} POST_BUILD
      COMMAND ${CMAKE_COMMAND}
              -D "EXECUTOR=${CMAKE_SOURCE_DIR}/tools/isolated-env.sh"
              -D "EXECUTABLE=$<TARGET_FILE:${A_NAME}>"
              -D "WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
              -D "PREFIX=${A_NAME}."
              -D "CTEST_FILE=${ctest_file}"
              -D "TEST_LIST=${A_NAME}_TESTS"
              -D "TIMEOUT=${A_TIMEOUT}"
              -D "DISCOVERY_TIMEOUT=300"
              -D "RULES_FILE=${rules_file}"
              -D "BATCH_SCRIPT=${CMAKE_SOURCE_DIR}/cmake/XpCTestSuiteBatches.cmake"
              -P "${CMAKE_SOURCE_DIR}/cmake/XpGTestAddSuites.cmake"
      BYPRODUCTS "${ctest_file}"
      VERBATIM)
    # A change to the listing script lists the suites again.
    set_property(TARGET ${A_NAME} APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/XpGTestAddSuites.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}_suites_include.cmake")
    file(WRITE "${include_file}"
      "if(EXISTS [==[${ctest_file}]==])\n"
      "  set(_xp_tests_per_process ${tests_per_process})\n"
      "  include([==[${ctest_file}]==])\n"
      "else()\n"
      "  add_test([==[${A_NAME}_NOT_BUILT]==] [==[${A_NAME}_NOT_BUILT]==])\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  else()
    gtest_discover_tests(${A_NAME}
      TEST_PREFIX "${A_NAME}."
      TEST_LIST ${A_NAME}_TESTS
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${A_TIMEOUT}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()

  set(props_file "${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}_properties.cmake")
  file(WRITE "${props_file}" "# Test properties of ${A_NAME} (written by xp_add_tests).\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props_file}")
  set_property(GLOBAL PROPERTY XP_TEST_PROPERTIES_FILE_${A_NAME} "${props_file}")
  _xp_write_test_properties(${A_NAME} "" "${A_LABELS}" "${A_RESOURCE_LOCK}" "${A_PROPERTIES}")
endfunction()

# The sources a test program compiles, settled at the end of the top folder.
function(_xp_test_program_sources program)
  get_property(sources GLOBAL PROPERTY XP_TEST_SOURCES_${program})
  set(kept "${sources}")
  if(XP_SANITIZE STREQUAL "thread")
    _xp_threads_sources_only(${program} kept)
  endif()
  if(XP_UNITY_BATCH GREATER 1)
    _xp_unity_sources(${program} kept)
  endif()
  if(NOT kept STREQUAL sources)
    set_property(TARGET ${program} PROPERTY SOURCES ${kept})
  endif()
endfunction()

# Unity groups: up to XP_UNITY_BATCH neighbouring sources of a test program
# in one language compile as one unit. Most of a test source's compile is
# the code of the headers' inline functions and templates (GoogleTest's
# above all), which each unit generates and optimises again; a group
# generates it once (18 of XpCommonLib's test sources: 90 CPU s one by one,
# 34 as one unit). The groups follow the sources' order, so the tests
# register, list and share processes as before. A source that cannot share a
# unit (its file-local names clash with a neighbour's) is named in
# xp_add_tests' UNITY_APART and compiles alone, ending the group before it.
# The generated unit includes each source by a path relative to itself: a
# clone at another path makes the same unit, so ccache (which hashes the
# unit's text) serves it from what another clone compiled.
# kept_var: the program's sources (the thread build's choice); they are
# replaced by the units and the sources compiled alone. Groups are formed
# from all the program's sources, so the thread build's units are the same
# groups with the sources it leaves out dropped.
function(_xp_unity_sources program kept_var)
  get_property(all GLOBAL PROPERTY XP_TEST_SOURCES_${program})
  get_property(apart GLOBAL PROPERTY XP_TEST_UNITY_APART_${program})
  get_property(bindir GLOBAL PROPERTY XP_TEST_BINARY_DIR_${program})
  set(kept "${${kept_var}}")
  set(dir "${bindir}/${program}_unity")
  set(result "")
  set(group "")
  set(group_ext "")
  set(index 0)
  # The group's sources that the build keeps: one alone is compiled as it
  # is, two or more through a generated unit.
  macro(_xp_unity_flush)
    set(members "")
    foreach(m IN LISTS group)
      if(m IN_LIST kept)
        list(APPEND members "${m}")
      endif()
    endforeach()
    list(LENGTH members count)
    if(count EQUAL 1)
      list(APPEND result ${members})
    elseif(count GREATER 1)
      set(text "// Sources of ${program} compiled as one unit (_xp_unity_sources in cmake/XpBuild.cmake).\n")
      foreach(m IN LISTS members)
        file(RELATIVE_PATH rel "${dir}" "${m}")
        string(APPEND text "#include \"${rel}\"\n")
      endforeach()
      set(unit "${dir}/${index}${group_ext}")
      file(CONFIGURE OUTPUT "${unit}" CONTENT "${text}")
      # An included source counts as a header to gcc, which then warns
      # about its classes that use its own file-local types.
      set_source_files_properties("${unit}" TARGET_DIRECTORY ${program}
        PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
      list(APPEND result "${unit}")
      math(EXPR index "${index} + 1")
    endif()
    set(group "")
  endmacro()
  foreach(src IN LISTS all)
    get_filename_component(ext "${src}" LAST_EXT)
    list(LENGTH group n)
    if(NOT ext MATCHES "^\\.(cpp|mm)$" OR src IN_LIST apart)
      _xp_unity_flush()
      if(src IN_LIST kept)
        list(APPEND result "${src}")
      endif()
      continue()
    endif()
    if(NOT ext STREQUAL group_ext OR n GREATER_EQUAL XP_UNITY_BATCH)
      _xp_unity_flush()
    endif()
    set(group_ext "${ext}")
    list(APPEND group "${src}")
  endforeach()
  _xp_unity_flush()
  # Units of an earlier grouping go.
  file(GLOB old "${dir}/*")
  foreach(f IN LISTS old)
    if(NOT f IN_LIST result)
      file(REMOVE "${f}")
    endif()
  endforeach()
  set(${kept_var} "${result}" PARENT_SCOPE)
endfunction()

# The thread build runs only the tests labelled threads, so a test program
# there compiles only the sources that define one of them: a source is left
# out when every test it defines (TEST, TEST_F, TEST_P with its
# INSTANTIATE_TEST_SUITE_P in the same source, TYPED_TEST) has a name that
# none of the program's threads rules matches. A source that defines no test
# (helpers), a TEST_P instantiated elsewhere, or a program labelled whole,
# keeps everything; a program with no threads rule at all is left as it is.
# The same tests run under ThreadSanitizer, and 68 test sources whose tests
# it never runs are no longer compiled with its instrumentation.
# kept_var: the program's sources, reduced to those the thread build needs.
function(_xp_threads_sources_only program kept_var)
  get_property(all GLOBAL PROPERTY XP_THREADS_ALL_${program})
  get_property(rules GLOBAL PROPERTY XP_THREADS_MATCH_${program})
  if(all OR NOT rules)
    return()
  endif()
  set(sources "${${kept_var}}")
  set(kept "")
  set(left_out "")
  set(id "[A-Za-z0-9_]+")
  set(sp "[ \t\r\n]*")
  foreach(src IN LISTS sources)
    file(READ "${src}" text)
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])(TYPED_TEST|TEST_F|TEST_P|TEST)\\(${sp}${id}${sp},${sp}${id}" defs "${text}")
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])INSTANTIATE_TEST_SUITE_P\\(${sp}${id}${sp},${sp}${id}" insts "${text}")
    set(names "")
    set(keep FALSE)
    foreach(def IN LISTS defs)
      string(REGEX REPLACE "^[^A-Z]*([A-Z_]+)\\(${sp}(${id})${sp},${sp}(${id})$" "\\1;\\2;\\3" parts "${def}")
      list(GET parts 0 kind)
      list(GET parts 1 suite)
      list(GET parts 2 test)
      if(kind STREQUAL "TYPED_TEST")
        list(APPEND names "${program}.${suite}/0.${test}")
      elseif(kind STREQUAL "TEST_P")
        set(found FALSE)
        foreach(inst IN LISTS insts)
          string(REGEX REPLACE "^[^A-Z]*INSTANTIATE_TEST_SUITE_P\\(${sp}(${id})${sp},${sp}(${id})$" "\\1;\\2" ip "${inst}")
          list(GET ip 0 prefix)
          list(GET ip 1 isuite)
          if(isuite STREQUAL suite)
            list(APPEND names "${program}.${prefix}/${suite}.${test}/0")
            set(found TRUE)
          endif()
        endforeach()
        if(NOT found)
          set(keep TRUE)
        endif()
      else()
        list(APPEND names "${program}.${suite}.${test}")
      endif()
    endforeach()
    if(NOT defs)
      set(keep TRUE)
    endif()
    foreach(name IN LISTS names)
      foreach(rule IN LISTS rules)
        if(name MATCHES "${rule}")
          set(keep TRUE)
        endif()
      endforeach()
    endforeach()
    if(keep)
      list(APPEND kept "${src}")
    else()
      list(APPEND left_out "${src}")
    endif()
  endforeach()
  if(left_out)
    set(${kept_var} "${kept}" PARENT_SCOPE)
    list(LENGTH left_out n)
    message(STATUS "${program}: ${n} sources without a threads test left out of the thread build")
  endif()
endfunction()

# xp_test_properties(PROGRAM name [MATCH regex] [LABELS ...]
#                    [RESOURCE_LOCK ...] [PROPERTIES name value ...]):
# sets properties on the tests of a program declared by xp_add_tests whose
# CTest name ("<program>.<Suite>.<Test>") matches the regex (all tests when
# MATCH is left out). Labels add to those already set. Where suites run
# whole (XP_TESTS_PER_SUITE), a suite gets the properties of any of its
# tests, and only suites that the same rules match share a process.
function(xp_test_properties)
  cmake_parse_arguments(A "" "PROGRAM;MATCH" "LABELS;RESOURCE_LOCK;PROPERTIES" ${ARGN})
  if(NOT XP_BUILD_TESTS)
    return()
  endif()
  get_property(file GLOBAL PROPERTY XP_TEST_PROPERTIES_FILE_${A_PROGRAM})
  if(NOT file)
    message(FATAL_ERROR "xp_test_properties: ${A_PROGRAM} is not declared by xp_add_tests")
  endif()
  _xp_write_test_properties(${A_PROGRAM} "${A_MATCH}" "${A_LABELS}" "${A_RESOURCE_LOCK}" "${A_PROPERTIES}")
endfunction()

function(_xp_write_test_properties program match labels locks props)
  if(NOT labels AND NOT locks AND NOT props)
    return()
  endif()
  if("threads" IN_LIST labels)
    if(match)
      set_property(GLOBAL APPEND PROPERTY XP_THREADS_MATCH_${program} "${match}")
    else()
      set_property(GLOBAL PROPERTY XP_THREADS_ALL_${program} TRUE)
    endif()
  endif()
  get_property(file GLOBAL PROPERTY XP_TEST_PROPERTIES_FILE_${program})
  list(LENGTH props n)
  math(EXPR odd "${n} % 2")
  if(odd)
    message(FATAL_ERROR "${program}: PROPERTIES takes name value pairs")
  endif()
  # CTest's script language has set_tests_properties but no APPEND: the
  # labels and locks given so far are kept in variables of the script.
  set(body "")
  if(labels)
    string(APPEND body "    list(APPEND _xp_labels_\${t} [==[${labels}]==])\n"
                       "    set_tests_properties(\"\${t}\" PROPERTIES LABELS \"\${_xp_labels_\${t}}\")\n")
  endif()
  if(locks)
    string(APPEND body "    list(APPEND _xp_locks_\${t} [==[${locks}]==])\n"
                       "    set_tests_properties(\"\${t}\" PROPERTIES RESOURCE_LOCK \"\${_xp_locks_\${t}}\")\n")
  endif()
  while(props)
    list(POP_FRONT props name value)
    string(APPEND body "    set_tests_properties(\"\${t}\" PROPERTIES ${name} [==[${value}]==])\n")
  endwhile()
  if(match)
    get_property(rules GLOBAL PROPERTY XP_TEST_RULES_FILE_${program})
    file(APPEND "${rules}" "math(EXPR _xp_rule_count \"\${_xp_rule_count} + 1\")\n"
                           "set(_xp_rule_\${_xp_rule_count} [==[${match}]==])\n")
    # A test that stands for whole suites (XP_TESTS_PER_SUITE) matches when
    # its name or the name of one of its tests does.
    string(CONCAT body "  set(_xp_hit FALSE)\n"
             "  foreach(m IN LISTS _xp_members_\${t} ITEMS \"\${t}\")\n"
             "    if(m MATCHES [==[${match}]==])\n"
             "      set(_xp_hit TRUE)\n"
             "    endif()\n"
             "  endforeach()\n"
             "  if(_xp_hit)\n${body}  endif()\n")
  endif()
  file(APPEND "${file}"
    "foreach(t IN LISTS ${program}_TESTS)\n"
    "${body}"
    "endforeach()\n")
endfunction()

# xp_path_header(HEADER name TARGETS target ... DEFINES NAME value ...):
# paths of this checkout and build folder that tests and tools use at run
# time. The generated header <name> (in <build folder>/generated) declares
# each NAME as a `const char` array; one small generated source defines each
# as the string value (generator expressions allowed: $<TARGET_FILE:tool>).
# That source forms a static library linked to the targets that exist.
# The paths stay out of every other compile: ccache keys a compile on its
# command line and its preprocessed text, so a clone at another path would
# compile again every source whose command line or included headers hold a
# path (under a sanitizer up to a minute of CPU for one test source); now
# only the one small source compiles again.
function(xp_path_header)
  cmake_parse_arguments(A "" "HEADER" "TARGETS;DEFINES" ${ARGN})
  set(targets "")
  foreach(target IN LISTS A_TARGETS)
    if(TARGET ${target})
      list(APPEND targets ${target})
    endif()
  endforeach()
  if(NOT targets)
    return()
  endif()
  get_filename_component(stem "${A_HEADER}" NAME_WE)
  set(header "// Paths of this checkout and build folder, defined in ${stem}.cpp (generated by xp_path_header).\n#pragma once\n")
  set(source "// Paths of this checkout and build folder (generated by xp_path_header).\n#include \"${A_HEADER}\"\n")
  while(A_DEFINES)
    list(POP_FRONT A_DEFINES name value)
    string(APPEND header "extern const char ${name}[];\n")
    string(APPEND source "const char ${name}[] = \"${value}\";\n")
  endwhile()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/generated")
  file(GENERATE OUTPUT "${dir}/${A_HEADER}" CONTENT "${header}")
  file(GENERATE OUTPUT "${dir}/${stem}.cpp" CONTENT "${source}")
  set(lib xp_paths_${stem})
  add_library(${lib} STATIC EXCLUDE_FROM_ALL "${dir}/${stem}.cpp")
  target_include_directories(${lib} PRIVATE "${dir}")
  target_compile_options(${lib} PRIVATE ${XP_WARNINGS})
  foreach(target IN LISTS targets)
    target_include_directories(${target} PRIVATE "${dir}")
    target_link_libraries(${target} PRIVATE ${lib})
  endforeach()
endfunction()

# xp_test_only(target ...): targets only tests, benchmarks and fixture work
# need (support libraries, fixture tools). With XP_BUILD_TESTS=OFF they are
# left out of the default build and built only when a benchmark needs them.
function(xp_test_only)
  if(NOT XP_BUILD_TESTS)
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# xp_add_benchmark(NAME name SOURCES ... LIBS ...): built in CI, run only by
# tools/run-benchmarks.sh.
function(xp_add_benchmark)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT XP_BUILD_BENCHMARKS)
    return()
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
  xp_objcxx_target(${A_NAME})
  set_property(GLOBAL APPEND PROPERTY XP_BENCHMARKS ${A_NAME})
endfunction()

find_package(Threads REQUIRED)

# Stricter warnings for our own sources (GNUstep's and GoogleTest's headers
# are system headers, so their findings are not ours). A library opts in with
# xp_strict_warnings(target); -Werror follows XP_WERROR like XP_WARNINGS.
set(XP_STRICT_WARNINGS -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wnull-dereference)
set(XP_STRICT_CXX_WARNINGS -Wold-style-cast)
function(xp_strict_warnings target)
  target_compile_options(${target} PRIVATE ${XP_STRICT_WARNINGS}
    $<$<COMPILE_LANGUAGE:CXX,OBJCXX>:${XP_STRICT_CXX_WARNINGS}>)
endfunction()

# xp_check_private_header(NAME name HEADER header LIBS lib ...): a test that
# a source linking only the given libraries cannot include one of their
# private headers. The probe is a target outside the default build; the test
# builds it and passes only when the compiler stops because it cannot find
# that header (any other failure fails the test).
function(xp_check_private_header)
  cmake_parse_arguments(A "" "NAME;HEADER" "LIBS" ${ARGN})
  if(NOT XP_BUILD_TESTS)
    return()
  endif()
  set(src "${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}.cpp")
  file(CONFIGURE OUTPUT "${src}" CONTENT "#include \"${A_HEADER}\"\n")
  add_library(${A_NAME} OBJECT EXCLUDE_FROM_ALL "${src}")
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
  add_test(NAME ${A_NAME}
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${A_NAME})
  string(REPLACE "." "\\." header_re "${A_HEADER}")
  set_tests_properties(${A_NAME} PROPERTIES
    PASS_REGULAR_EXPRESSION "${header_re}: No such file or directory"
    RESOURCE_LOCK xp_build_tree LABELS build_check)
endfunction()

# xp_check_public_headers(TARGET lib DIR folder [OBJCXX]): every header of a
# library's public folder compiles on its own. One generated translation unit
# per header includes just that header (twice, so a missing include guard
# shows too) and links just the library, so a public header that leans on a
# private one, or on something its usual includers happened to include first,
# breaks the build. With OBJCXX each header is compiled as Objective-C++ as
# well (for headers the application's .mm sources include). The units form
# the object library <lib>_public_headers, built with the tests.
#
# A sanitizer build leaves the units out: they compile to nothing that runs,
# and whether a header compiles alone does not depend on the sanitizer (each
# GNUstep unit costs as much as a small source; the normal build checks).
function(xp_check_public_headers)
  cmake_parse_arguments(A "OBJCXX" "TARGET;DIR" "" ${ARGN})
  if(NOT XP_BUILD_TESTS OR XP_SANITIZE)
    return()
  endif()
  file(GLOB headers CONFIGURE_DEPENDS "${A_DIR}/*.h")
  set(exts cpp)
  if(A_OBJCXX)
    list(APPEND exts mm)
  endif()
  set(units "")
  foreach(header IN LISTS headers)
    get_filename_component(name "${header}" NAME)
    get_filename_component(stem "${header}" NAME_WE)
    foreach(ext IN LISTS exts)
      set(unit "${CMAKE_CURRENT_BINARY_DIR}/${A_TARGET}_public_headers/${stem}.${ext}")
      file(CONFIGURE OUTPUT "${unit}" CONTENT "#include \"${name}\"\n#include \"${name}\"\n")
      list(APPEND units "${unit}")
    endforeach()
  endforeach()
  if(NOT units)
    return()
  endif()
  add_library(${A_TARGET}_public_headers OBJECT ${units})
  target_link_libraries(${A_TARGET}_public_headers PRIVATE ${A_TARGET})
  xp_objcxx_target(${A_TARGET}_public_headers)
  xp_strict_warnings(${A_TARGET}_public_headers)
endfunction()
