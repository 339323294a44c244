// Window levels by level key.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include "PlatformWindowLevel.h"

namespace {

TEST(PlatformWindowLevel, KeysGiveGnustepLevels) {
    // The two keys the windows use: floating palettes and the page-layout
    // panel's raise.
    EXPECT_EQ(NSFloatingWindowLevel, platform_layer::WindowLevelForKey(5));
    EXPECT_EQ(NSTornOffMenuWindowLevel, platform_layer::WindowLevelForKey(6));
    EXPECT_EQ(NSModalPanelWindowLevel, platform_layer::WindowLevelForKey(10));
    // Keys without a level here answer the normal level.
    for (int key : {-1, 0, 1, 4, 12, 14, 1000}) {
        EXPECT_EQ(NSNormalWindowLevel, platform_layer::WindowLevelForKey(key)) << key;
    }
}

} // namespace
