// GoogleTest main for programs that touch GNUstep: the main thread is made
// known to the runtime first, GNUstep's process-wide objects are set up, and
// every test runs inside its own autorelease pool.
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <optional>

#include "XpAutoreleasePool.h"
#include "XpGnustepSetUp.h"

namespace {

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
    xptest::SetUpGnustepOnce();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PoolPerTest);
    return RUN_ALL_TESTS();
}
