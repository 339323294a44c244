# Checks that the folders of a source tree include each other in one
# direction only. Each folder has a rank; a file may include a header of its
# own folder or of a folder of a lower rank. An include of a header in a
# folder of the same rank (a sibling) or a higher one fails the check.
#
#   cmake -DROOT=<folder> -DFOLDERS=<folder>=<rank>,... [-DMEMBERS=<file>=<folder>,...]
#         -P XpCheckIncludeOrder.cmake
#
# FOLDERS  folders relative to ROOT with their ranks (integers, negative
#          allowed). A file belongs to the longest listed folder that holds
#          it, so "src=3,src/pane=2" puts src/pane/X.cpp in src/pane and
#          src/X.cpp in src.
# MEMBERS  files relative to ROOT that count as part of another listed
#          folder than the one they sit in (a public header in include/ that
#          belongs to one part of the library).
#
# Only files in a listed folder are checked as includers (.h .hpp .c .cpp
# .m .mm). Their quoted includes (#include "X.h", #import "X.h") are looked up
# among all files under ROOT: a header not found there (the system's, another
# library's) is not checked; a header under ROOT outside every listed folder
# (tests, benchmarks) counts above them all. Where several files under ROOT
# carry the included name, the includer's own folder wins, then the lowest
# rank.
#
# Every include that goes up or across is reported as
#   <ROOT's name>/<file>:<line>: <header> goes up|across (<from> -> <to>)
# and the script then fails.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "XpCheckIncludeOrder: ROOT must name a folder (ROOT='${ROOT}')")
endif()
if(NOT FOLDERS)
  message(FATAL_ERROR "XpCheckIncludeOrder: FOLDERS is empty")
endif()
get_filename_component(root "${ROOT}" ABSOLUTE)
get_filename_component(root_name "${root}" NAME)

# Folder ranks: rank_<folder>.
string(REPLACE "," ";" folder_entries "${FOLDERS}")
set(folders "")
foreach(entry IN LISTS folder_entries)
  if(NOT entry MATCHES "^([^=]+)=(-?[0-9]+)$")
    message(FATAL_ERROR "XpCheckIncludeOrder: '${entry}' is not <folder>=<rank>")
  endif()
  set(folder "${CMAKE_MATCH_1}")
  set(rank_${folder} "${CMAKE_MATCH_2}")
  list(APPEND folders "${folder}")
endforeach()

# Files counted with another folder: member_<file>.
string(REPLACE "," ";" member_entries "${MEMBERS}")
foreach(entry IN LISTS member_entries)
  if(NOT entry MATCHES "^([^=]+)=([^=]+)$")
    message(FATAL_ERROR "XpCheckIncludeOrder: '${entry}' is not <file>=<folder>")
  endif()
  if(NOT DEFINED rank_${CMAKE_MATCH_2})
    message(FATAL_ERROR "XpCheckIncludeOrder: '${entry}' names a folder not in FOLDERS")
  endif()
  if(NOT EXISTS "${root}/${CMAKE_MATCH_1}")
    message(FATAL_ERROR "XpCheckIncludeOrder: '${entry}' names a file not under ${root}")
  endif()
  set(member_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()

# The folder a file (relative to the root) counts with: the member entry, or
# the longest listed folder that holds it, or "" when none does.
function(xp_folder_of file out)
  if(DEFINED member_${file})
    set(${out} "${member_${file}}" PARENT_SCOPE)
    return()
  endif()
  set(best "")
  string(LENGTH "" best_length)
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${file}" 0 ${length} head)
    if(head STREQUAL "${folder}/" AND length GREATER best_length)
      set(best "${folder}")
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Every source file under the root, by name: files_<name> lists their paths.
file(GLOB_RECURSE all_files RELATIVE "${root}"
     "${root}/*.h" "${root}/*.hpp" "${root}/*.c" "${root}/*.cpp" "${root}/*.m" "${root}/*.mm")
list(SORT all_files)
foreach(file IN LISTS all_files)
  get_filename_component(name "${file}" NAME)
  list(APPEND files_${name} "${file}")
endforeach()

set(include_line_regex "^[ \t]*#[ \t]*(include|import)[ \t]*\"([^\"]+)\"")
set(violations "")
foreach(file IN LISTS all_files)
  xp_folder_of("${file}" from)
  if(from STREQUAL "")
    continue()
  endif()
  get_filename_component(file_dir "${file}" DIRECTORY)
  file(STRINGS "${root}/${file}" include_lines ENCODING UTF-8 REGEX "${include_line_regex}")
  set(content "")
  set(searched 0)
  foreach(line IN LISTS include_lines)
    # (A line holding ";" comes in pieces; only the piece with the directive counts.)
    if(NOT line MATCHES "${include_line_regex}")
      continue()
    endif()
    set(included "${CMAKE_MATCH_2}")
    get_filename_component(name "${included}" NAME)
    # Candidates: files under the root whose path ends with the included path.
    string(LENGTH "/${included}" included_length)
    set(candidates "")
    foreach(candidate IN LISTS files_${name})
      string(LENGTH "/${candidate}" candidate_length)
      math(EXPR tail_start "${candidate_length} - ${included_length}")
      if(tail_start GREATER_EQUAL 0)
        string(SUBSTRING "/${candidate}" ${tail_start} -1 tail)
        if(tail STREQUAL "/${included}")
          list(APPEND candidates "${candidate}")
        endif()
      endif()
    endforeach()
    if(NOT candidates)
      continue()
    endif()
    # The header the include reaches: the one beside the includer (the
    # compiler looks there first), else one in the includer's folder, else the
    # one of the lowest rank (a file outside the listed folders last).
    set(target "")
    set(to "")
    set(to_rank "")
    foreach(candidate IN LISTS candidates)
      xp_folder_of("${candidate}" candidate_folder)
      get_filename_component(candidate_dir "${candidate}" DIRECTORY)
      if(candidate_dir STREQUAL file_dir OR candidate_folder STREQUAL from)
        set(target "${candidate}")
        set(to "${candidate_folder}")
        break()
      endif()
      if(candidate_folder STREQUAL "")
        set(candidate_rank 2147483647)
      else()
        set(candidate_rank "${rank_${candidate_folder}}")
      endif()
      if(target STREQUAL "" OR candidate_rank LESS to_rank)
        set(target "${candidate}")
        set(to "${candidate_folder}")
        set(to_rank "${candidate_rank}")
      endif()
    endforeach()
    if(to STREQUAL from)
      continue()
    endif()
    if(to STREQUAL "")
      get_filename_component(to "${target}" DIRECTORY)
      set(direction "up")
    elseif("${rank_${to}}" GREATER "${rank_${from}}")
      set(direction "up")
    elseif("${rank_${to}}" EQUAL "${rank_${from}}")
      set(direction "across")
    else()
      continue()
    endif()
    # The line number: the next line, after the last one reported, that
    # starts with this directive's text. The content gets a newline in front
    # so the first line starts after one too.
    if(content STREQUAL "")
      file(READ "${root}/${file}" content)
      string(PREPEND content "\n")
    endif()
    string(SUBSTRING "${content}" ${searched} -1 rest)
    string(FIND "${rest}" "\n${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "XpCheckIncludeOrder: '${line}' not found again in ${root}/${file}")
    endif()
    math(EXPR at "${searched} + ${at}")
    string(SUBSTRING "${content}" 0 ${at} before)
    string(REGEX MATCHALL "\n" newlines "${before}")
    list(LENGTH newlines line_number)
    math(EXPR line_number "${line_number} + 1")
    string(LENGTH "${line}" line_length)
    math(EXPR searched "${at} + 1 + ${line_length}")
    list(APPEND violations "${root_name}/${file}:${line_number}: ${included} goes ${direction} (${from} -> ${to})")
  endforeach()
endforeach()

if(violations)
  list(LENGTH violations count)
  foreach(violation IN LISTS violations)
    message("${violation}")
  endforeach()
  message(FATAL_ERROR "${count} include(s) in ${root} go up or across the folder order (${FOLDERS})")
endif()
list(LENGTH folders folder_count)
message(STATUS "Includes in ${root} follow the folder order (${folder_count} folders)")
