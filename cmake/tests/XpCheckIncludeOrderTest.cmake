# Runs the include-order check (XpCheckIncludeOrder.cmake) on small trees it
# writes below WORK, one per case of the table, and fails unless each run
# passes or fails as the case expects, reporting exactly the expected lines.
#
#   cmake -DCHECK=<XpCheckIncludeOrder.cmake> -DWORK=<folder> -P XpCheckIncludeOrderTest.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${CHECK}" OR NOT WORK)
  message(FATAL_ERROR "Run with -DCHECK=<XpCheckIncludeOrder.cmake> -DWORK=<folder>")
endif()

# The order every tree is checked against: public floor headers in include/
# (one of them counted with dialogs/), base/ below dialogs/, document/ and
# browser/ side by side with a lower part of the browser in browser/pane/
# (listed first: a file counts with the longest folder that holds it, in any
# order), and shell/ on top. tests/ is in no folder of the order.
set(folders "include=-1,base=0,dialogs=1,document=3,browser/pane=2,browser=3,shell=4")
set(members "include/DialogApi.h=dialogs")

# The tree every case starts from (file, content); every include in it keeps
# to the order, and tests/ includes from the top.
set(tree
  "include/Floor.h"           "// The floor.\n#include <string>\n"
  "include/DialogApi.h"       "#include \"Floor.h\"\n"
  "base/Base.h"               "#include \"Floor.h\"\n"
  "dialogs/Dialog.h"          "#import \"Base.h\"\n#include \"DialogApi.h\"\n"
  "document/Doc.h"            "#include \"Dialog.h\"\n"
  "browser/pane/Pane.h"       "#include \"Dialog.h\"\n"
  "browser/Browser.h"         "#include \"Pane.h\"\n#include \"Dialog.h\"\n"
  "shell/Shell.h"             "#include \"Doc.h\"\n#include \"Browser.h\"\n"
  "tests/support/Kit.h"       "#include \"Shell.h\"\n"
  "tests/DocTest.mm"          "#include \"Kit.h\"\n#include \"Doc.h\"\n#include \"Pane.h\"\n")

# Cases: name, the file planted into the tree, its content, and the lines the
# check must report ("" when it must pass; lines separated by "|"). A list
# cannot hold a semicolon: a content writes it as <semicolon>.
set(cases
  clean "dialogs/Dialog.mm"
    "// The dialog.\n#import \"Dialog.h\"\n#include \"Base.h\"\n#include \"Floor.h\"\n#include \"DialogApi.h\"\n#include \"NotInTheTree.h\"\n#import <Foundation/Foundation.h>\n"
    ""
  upward "dialogs/Dialog.mm"
    "// The dialog.\n#import \"Dialog.h\"\n#include \"Doc.h\"\n"
    "app/dialogs/Dialog.mm:3: Doc.h goes up (dialogs -> document)"
  across_to_a_sibling "document/Doc.mm"
    "#include \"Doc.h\"\n\n#include \"Browser.h\"\n"
    "app/document/Doc.mm:3: Browser.h goes across (document -> browser)"
  a_public_header_counts_with_its_folder "base/Base.mm"
    "#include \"Base.h\"\n#include \"DialogApi.h\"\n"
    "app/base/Base.mm:2: DialogApi.h goes up (base -> dialogs)"
  a_floor_header_reaching_one_beside_it "include/Floor2.h"
    "#include \"DialogApi.h\"\n"
    "app/include/Floor2.h:1: DialogApi.h goes up (include -> dialogs)"
  the_test_kit_is_above_every_folder "shell/Shell.mm"
    "#include \"Shell.h\"\n#include \"Kit.h\"\n"
    "app/shell/Shell.mm:2: Kit.h goes up (shell -> tests/support)"
  a_subfolder_below_its_parent "browser/pane/Pane.mm"
    "#include \"Pane.h\"\n#include \"Browser.h\"\n"
    "app/browser/pane/Pane.mm:2: Browser.h goes up (browser/pane -> browser)"
  an_indented_directive_after_a_comment "dialogs/Indented.mm"
    "// #include \"Doc.h\" came out\n#if 1\n#  include \"Doc.h\"\n#endif\n"
    "app/dialogs/Indented.mm:3: Doc.h goes up (dialogs -> document)"
  every_fault_of_a_file "dialogs/Many.mm"
    "#include \"Doc.h\" // first<semicolon> of three\n#include \"Shell.h\"\n#include \"Doc.h\"\n"
    "app/dialogs/Many.mm:1: Doc.h goes up (dialogs -> document)|app/dialogs/Many.mm:2: Shell.h goes up (dialogs -> shell)|app/dialogs/Many.mm:3: Doc.h goes up (dialogs -> document)")

set(failed "")
while(cases)
  list(POP_FRONT cases name planted content expected)
  set(root "${WORK}/${name}/app")
  file(REMOVE_RECURSE "${WORK}/${name}")
  set(files ${tree})
  while(files)
    list(POP_FRONT files path text)
    file(WRITE "${root}/${path}" "${text}")
  endwhile()
  string(REPLACE "<semicolon>" ";" content "${content}")
  file(WRITE "${root}/${planted}" "${content}")

  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DFOLDERS=${folders} -DMEMBERS=${members} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX MATCHALL "app/[^\n]*:[0-9]+: [^\n]* goes [^\n]*\\)" reported "${out}")
  string(REPLACE "|" ";" wanted "${expected}")
  if(expected STREQUAL "")
    if(result EQUAL 0 AND NOT reported)
      set(outcome ok)
    else()
      set(outcome FAILED)
    endif()
  elseif(NOT result EQUAL 0 AND "${reported}" STREQUAL "${wanted}")
    set(outcome ok)
  else()
    set(outcome FAILED)
  endif()
  message(STATUS "${name}: ${outcome}")
  if(outcome STREQUAL "FAILED")
    if(expected STREQUAL "")
      set(wanted_lines "to pass")
    else()
      string(REPLACE ";" "\n    " wanted_lines "${wanted}")
      set(wanted_lines "to fail with\n    ${wanted_lines}")
    endif()
    message("  expected ${wanted_lines}\n  got exit ${result}:\n${out}")
    list(APPEND failed "${name}")
  endif()
endwhile()

if(failed)
  message(FATAL_ERROR "Include-order check cases failed: ${failed}")
endif()
