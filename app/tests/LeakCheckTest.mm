// The leak check at the end of a GUI test program of the address build: once
// the application has started, loaded its main layout and drawn a window with
// text (fonts, the X back end and GNUstep's caches all made), a block and an
// object that our code lost are reported, and so is a block our code lost
// while AppKit had it draw a view, and nothing else is. The leaking test runs
// in a child process, so that this program itself stays clean.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "XpLeakCheck.h"
#include "ZmApplication.h"
#include "ZmTestKit.h"

// An object of ours of an odd size that nothing else in the program makes.
@interface ZmLostObject : NSObject {
    unsigned char m_bytes[5003];
}
@end

@implementation ZmLostObject
@end

// Loses a block the first time AppKit has it draw.
@interface ZmLeakingView : NSView
@end

namespace {

struct LostInDrawing {
    unsigned char bytes[3001];
};

__attribute__((noinline)) void LoseABlockWhileDrawing() {
    LostInDrawing* volatile block = new LostInDrawing();
    (void)block;
}

bool g_lostWhileDrawing = false;

} // namespace

@implementation ZmLeakingView

- (void)drawRect:(NSRect)rect {
    (void)rect;
    if (g_lostWhileDrawing) return;
    g_lostWhileDrawing = true;
    LoseABlockWhileDrawing();
}

@end

namespace {

constexpr size_t kLostObjectBytes = 5003;

struct LostRecord {
    unsigned char bytes[4099];
};

__attribute__((noinline)) void LoseARecordOfOurs() {
    LostRecord* volatile record = new LostRecord();
    (void)record;
}

__attribute__((noinline)) void LoseAnObjectOfOurs() {
    ZmLostObject* volatile object = [[ZmLostObject alloc] init];
    (void)object;
}

// The size of a "Direct leak of N byte(s) in 1 object(s)" report; 0 for any
// other report.
size_t SingleDirectLeakBytes(const std::string& leak) {
    unsigned long long bytes = 0;
    unsigned long long objects = 0;
    if (std::sscanf(leak.c_str(), "Direct leak of %llu byte(s) in %llu object(s)", &bytes, &objects) != 2) return 0;
    return objects == 1 ? static_cast<size_t>(bytes) : 0;
}

TEST(LeakCheckGui, DISABLED_LosesABlockAndAnObjectAfterDrawingAWindow) {
    ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
    ASSERT_NE(nil, zmtest::LoadMainLayout());
    NSPanel* panel = xptest::NewTestPanel(NSMakeRect(200, 200, 240, 80));
    NSTextField* label = [[[NSTextField alloc] initWithFrame:NSMakeRect(10, 10, 220, 60)] autorelease];
    [label setStringValue:@"Leak check"];
    [[panel contentView] addSubview:label];
    [[panel contentView] addSubview:[[[ZmLeakingView alloc] initWithFrame:NSMakeRect(0, 0, 10, 10)] autorelease]];
    [panel orderFront:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [panel isVisible] != NO; }));
    [panel display];
    ASSERT_TRUE(g_lostWhileDrawing);
    [panel close];
    [panel release];

    LoseARecordOfOurs();
    LoseAnObjectOfOurs();
    xptest::ClearStackBelow();
}

TEST(LeakCheckGui, WhatOurCodeLostFailsTheProgramAndGnustepsOwnSetUpDoesNot) {
    if (!xptest::LeaksCheckedAtExit()) GTEST_SKIP() << "leaks are checked in the address build only";
    const xptest::ChildRun run =
        xptest::RunDisabledTestInChild("LeakCheckGui.DISABLED_LosesABlockAndAnObjectAfterDrawingAWindow");
    EXPECT_NE(std::string::npos, run.output.find("[  PASSED  ] 1 test.")) << run.output;
    EXPECT_NE(0, run.exitStatus);
    const std::vector<std::string> leaks = xptest::LeakReports(run.output);
    ASSERT_EQ(3u, leaks.size()) << run.output;
    bool sawRecord = false;
    bool sawObject = false;
    bool sawDrawingBlock = false;
    for (const std::string& leak : leaks) {
        const size_t bytes = SingleDirectLeakBytes(leak);
        if (bytes == sizeof(LostRecord)) {
            sawRecord = true;
            EXPECT_NE(std::string::npos, leak.find("LoseARecordOfOurs")) << leak;
        } else if (bytes == sizeof(LostInDrawing)) {
            sawDrawingBlock = true;
            EXPECT_NE(std::string::npos, leak.find("LoseABlockWhileDrawing")) << leak;
        } else if (bytes >= kLostObjectBytes && bytes <= kLostObjectBytes + 64) {
            // GNUstep allocates objects without frame pointers, so the fast
            // unwinder may end inside it: the size tells the object.
            sawObject = true;
        }
    }
    EXPECT_TRUE(sawRecord) << run.output;
    EXPECT_TRUE(sawObject) << run.output;
    EXPECT_TRUE(sawDrawingBlock) << run.output;
}

} // namespace
