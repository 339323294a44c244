// Scoped locking over a recursive critical section.
#include <gtest/gtest.h>

#include "XpSyncObject.h"

TEST(XpSyncSmoke, RecursiveCriticalSectionThroughScopedLocks) {
    XpCriticalSection cs;
    XpSingleLock outer(&cs);
    ASSERT_EQ(outer.GetResult(), 0);
    XpSingleLock inner(&cs);
    EXPECT_EQ(inner.GetResult(), 0);
}
