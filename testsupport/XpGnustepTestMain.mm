// GoogleTest main for programs that touch GNUstep: the main thread is made
// known to the runtime first, GNUstep's process-wide objects are set up, and
// every test runs inside its own autorelease pool.
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <optional>

#include "XpAutoreleasePool.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// GNUstep base builds its process-wide objects (user defaults, locale, time
// zone, temporary folder, file manager) on first use and never frees them.
// Built here, before any test, with leak checking paused, they are not
// reported against whichever test happens to touch them first. Anything
// our code allocates later is checked as usual.
void SetUpGnustepOnce() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    {
        XpAutoreleasePool pool;
        [[NSUserDefaults standardUserDefaults] dictionaryRepresentation];
        [NSLocale currentLocale];
        [NSTimeZone localTimeZone];
        NSTemporaryDirectory();
        [NSFileManager defaultManager];
        [NSProcessInfo processInfo];
    }
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

class PoolPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { m_pool.emplace(); }
    void OnTestEnd(const ::testing::TestInfo&) override { m_pool.reset(); }

private:
    std::optional<XpAutoreleasePool> m_pool;
};

} // namespace

int main(int argc, char** argv) {
    XpAutoreleasePool pool;
    [NSThread currentThread];
    SetUpGnustepOnce();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PoolPerTest);
    return RUN_ALL_TESTS();
}
