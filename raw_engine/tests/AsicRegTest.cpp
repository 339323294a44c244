// The register image starts cleared and copies deeply.
#include <gtest/gtest.h>

#include "AsicReg.h"

TEST(AsicReg, ClearedAndCopiedDeeply) {
    voxa_tavik::AsicReg a;
    for (int i = 0; i < voxa_tavik::AsicReg::kWords; ++i) ASSERT_EQ(a[i], 0u);
    a[46] = 511;
    voxa_tavik::AsicReg b(a);
    a[46] = 1;
    EXPECT_EQ(b[46], 511u);
    b.Clear();
    EXPECT_EQ(b[46], 0u);
}
