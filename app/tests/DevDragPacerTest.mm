// The pace of a slider drag: which steps are applied at once, which wait for
// the picture of the step before, and that the newest held step is the one
// applied when the picture (or the end of the wait) comes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DevDragPacer.h"

namespace {

TEST(DevDragPacer, StepsWaitForThePictureOfTheStepBeforeAndTheNewestHeldOneGoes) {
    // 's': a step (answer: applied now?), 'p': the picture or the end of
    // the wait (answer: a held step applied now?), 'e': the drag's end.
    struct Case {
        const char* what;
        std::string events;
        std::vector<bool> applied;  // the answer of each 's' and 'p'
        bool awaitingAfter;
    } const cases[] = {
        {"a slow drag: every step applied", "spspsp", {true, false, true, false, true, false}, false},
        {"a fast drag: the steps meanwhile held, one applied per picture", "sssps", {true, false, false, true, false},
         true},
        {"a picture with nothing held ends the wait", "ssppsp", {true, false, true, false, true, false}, false},
        {"after the end the next drag starts afresh", "ssess", {true, false, true, false}, true},
        {"a picture before any step does nothing", "ps", {false, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DevDragPacer pacer;
        std::vector<bool> applied;
        for (char event : c.events) {
            if (event == 's') applied.push_back(pacer.Step());
            if (event == 'p') applied.push_back(pacer.WaitOver());
            if (event == 'e') pacer.End();
        }
        EXPECT_EQ(c.applied, applied);
        EXPECT_EQ(c.awaitingAfter, pacer.Awaiting());
    }
}

TEST(DevDragPacer, TheEndDropsWhatIsHeld) {
    DevDragPacer pacer;
    ASSERT_TRUE(pacer.Step());
    ASSERT_FALSE(pacer.Step());
    EXPECT_TRUE(pacer.Holding());
    pacer.End();
    EXPECT_FALSE(pacer.Holding());
    EXPECT_FALSE(pacer.Awaiting());
    EXPECT_FALSE(pacer.WaitOver());
}

} // namespace
