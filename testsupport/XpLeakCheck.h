// Checks of the leak check itself: running a test of this program in a
// child process and reading the LeakSanitizer report it ends with.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace xptest {

// A run of this test program in a child process: its output (standard
// output and error together) and its exit status (-1 when it could not be
// started or did not exit).
struct ChildRun {
    std::string output;
    int exitStatus = -1;
};

// Runs this test program again in a child process, in this process's
// environment, with only `test`: a disabled one ("Suite.DISABLED_Name"),
// which the test runs never run unless asked.
ChildRun RunDisabledTestInChild(const std::string& test);

// Whether this program's memory is checked for leaks when it ends: an
// address build whose ASAN_OPTIONS leave leak checking on.
bool LeaksCheckedAtExit();

// The leaks of a LeakSanitizer report, each as its text: the "Direct leak"
// or "Indirect leak" line and the stack below it.
std::vector<std::string> LeakReports(const std::string& output);

// Overwrites `bytes` of the stack below the caller's frame, so that a copy of
// a pointer that a returned function left there is not taken for a reference
// to its block by the leak check.
void ClearStackBelow(size_t bytes = 64 * 1024);

} // namespace xptest
