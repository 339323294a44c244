# Shared build settings: warnings, sanitizers, GNUstep flags and the helpers
# each library uses to declare its tests and benchmarks.

set(XP_WARNINGS -Wall -Wextra)
if(XP_WERROR)
  list(APPEND XP_WARNINGS -Werror)
endif()

if(XP_SANITIZE STREQUAL "address")
  set(XP_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(XP_SANITIZE STREQUAL "thread")
  set(XP_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT XP_SANITIZE STREQUAL "")
  message(FATAL_ERROR "XP_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(XP_SAN_FLAGS)
  add_compile_options(${XP_SAN_FLAGS})
  add_link_options(${XP_SAN_FLAGS})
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

# xp_add_tests(NAME name SOURCES ... LIBS ...):
# one GoogleTest executable whose every test runs in a private home
# (tools/isolated-env.sh), discovered into CTest one test at a time.
include(GoogleTest)
function(xp_add_tests)
  cmake_parse_arguments(A "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  xp_objcxx_target(${A_NAME})
  set_target_properties(${A_NAME} PROPERTIES
    CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/isolated-env.sh)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  gtest_discover_tests(${A_NAME}
    TEST_PREFIX "${A_NAME}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${A_TIMEOUT}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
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
