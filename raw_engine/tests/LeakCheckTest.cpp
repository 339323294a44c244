// The leak check at the end of a test program of the address build still
// finds a block our code lost and names the function that allocated it, with
// the unwinding and suppressions the test runs use. The leaking test runs in
// a child process, so that this program itself stays clean.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XpLeakCheck.h"

namespace {

// An odd size that nothing else in the program allocates.
struct LostRecord {
    unsigned char bytes[4099];
};

__attribute__((noinline)) void LoseARecordOfOurs() {
    LostRecord* volatile record = new LostRecord();
    (void)record;
}

TEST(LeakCheck, DISABLED_LosesARecord) {
    LoseARecordOfOurs();
    xptest::ClearStackBelow();
}

TEST(LeakCheck, ABlockOurCodeLostFailsTheProgramWithTheFunctionThatAllocatedIt) {
    if (!xptest::LeaksCheckedAtExit()) GTEST_SKIP() << "leaks are checked in the address build only";
    const xptest::ChildRun run = xptest::RunDisabledTestInChild("LeakCheck.DISABLED_LosesARecord");
    EXPECT_NE(std::string::npos, run.output.find("[  PASSED  ] 1 test.")) << run.output;
    EXPECT_NE(0, run.exitStatus);
    const std::vector<std::string> leaks = xptest::LeakReports(run.output);
    ASSERT_EQ(1u, leaks.size()) << run.output;
    EXPECT_EQ(0u, leaks[0].find("Direct leak of 4099 byte(s) in 1 object(s)")) << leaks[0];
    EXPECT_NE(std::string::npos, leaks[0].find("LoseARecordOfOurs")) << leaks[0];
}

} // namespace
