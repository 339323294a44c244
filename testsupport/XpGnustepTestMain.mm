// GoogleTest main for programs that touch GNUstep: the main thread is made
// known to the runtime first, and every test runs inside its own
// autorelease pool.
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

namespace {

class PoolPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { m_pool = [[NSAutoreleasePool alloc] init]; }
    void OnTestEnd(const ::testing::TestInfo&) override {
        [m_pool release];
        m_pool = nil;
    }

private:
    NSAutoreleasePool* m_pool = nil;
};

} // namespace

int main(int argc, char** argv) {
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    [NSThread currentThread];
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PoolPerTest);
    int rc = RUN_ALL_TESTS();
    [pool release];
    return rc;
}
