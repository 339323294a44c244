#include <gtest/gtest.h>
#include "XpString.h"
TEST(XpStringSmoke, Basic) {
    XpString a("ab"); XpString b = a; b.Append(b.c_str());
    EXPECT_STREQ(b.c_str(), "abab"); EXPECT_STREQ(a.c_str(), "ab");
    EXPECT_TRUE(b != a);
    NSString* n = b.GetNSString(); XpString c(n); EXPECT_EQ(c, "abab");
}
