// The control kit: pop-up items added by title (repeated titles kept, the
// first item selected), buttons that set only what their style names, and
// controls added to their parent in order or left to the caller.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "XpAutoreleasePool.h"
#include "ZmApplication.h"
#include "ZmControlKit.h"
#include "ZmTestKit.h"

namespace {

using KitItems = std::vector<std::pair<std::string, int>>;

KitItems KitItemsOf(NSPopUpButton* popup) {
    KitItems items;
    for (NSInteger i = 0; i < [popup numberOfItems]; ++i) {
        NSMenuItem* item = [popup itemAtIndex:i];
        items.emplace_back([[item title] UTF8String], static_cast<int>([item tag]));
    }
    return items;
}

class ZmControlKitGui : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class])); }
    XpAutoreleasePool m_pool;
};

TEST_F(ZmControlKitGui, PopupItemsByTitleKeepRepeatedTitlesAndSelectTheFirst) {
    const struct {
        const char* name;
        KitItems added;
        NSInteger selected;
    } cases[] = {
        {"one item", {{"Mono", 4}}, 0},
        {"a repeated title", {{"Sepia", 1}, {"Sepia", 2}}, 0},
        {"a repeated title after another", {{"Off", 0}, {"Warm", 7}, {"Warm", 9}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NSPopUpButton* popup =
            [[[NSPopUpButton alloc] initWithFrame:NSMakeRect(0, 0, 120, 24) pullsDown:NO] autorelease];
        [popup removeAllItems];
        for (const auto& item : c.added) {
            zmkit::AddPopupItem(popup, [NSString stringWithUTF8String:item.first.c_str()], item.second);
        }
        EXPECT_EQ(c.added, KitItemsOf(popup));
        EXPECT_EQ(c.selected, [popup indexOfSelectedItem]);
    }
}

TEST_F(ZmControlKitGui, AButtonSetsOnlyWhatItsStyleNames) {
    NSButton* plain = [[[NSButton alloc] initWithFrame:NSMakeRect(0, 0, 60, 20)] autorelease];
    NSButtonCell* plainCell = [plain cell];
    NSFont* small = [NSFont systemFontOfSize:10.0];
    NSButton* reset = zmkit::NewButton(nil, NSMakeRect(0, 0, 60, 20), @"Reset", nil, @selector(receiveReset:),
                                       zmkit::ButtonStyle().WithFont(small).WithTag(7));
    NSButtonCell* resetCell = [reset cell];
    EXPECT_EQ([plainCell bezelStyle], [resetCell bezelStyle]);
    EXPECT_EQ([plainCell highlightsBy], [resetCell highlightsBy]);
    EXPECT_EQ([plainCell showsStateBy], [resetCell showsStateBy]);
    EXPECT_EQ([plain isBordered], [reset isBordered]);
    EXPECT_TRUE([[reset font] isEqual:small]);
    EXPECT_EQ(7, [reset tag]);
    EXPECT_TRUE([[reset title] isEqualToString:@"Reset"]);
}

TEST_F(ZmControlKitGui, ControlsJoinTheirParentInOrderAndANilParentLeavesThemOut) {
    NSView* parent = [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, 200, 100)] autorelease];
    NSTextField* label =
        zmkit::NewLabel(parent, NSMakeRect(0, 0, 80, 20), @"Name", zmkit::LabelStyle());
    NSButton* button = zmkit::NewButton(parent, NSMakeRect(0, 30, 80, 20), @"OK", nil, nullptr, zmkit::PushStyle());
    NSTextField* loose = zmkit::NewLabel(nil, NSMakeRect(0, 60, 80, 20), nil, zmkit::LabelStyle());
    ASSERT_EQ(2u, [[parent subviews] count]);
    EXPECT_EQ(label, [[parent subviews] objectAtIndex:0]);
    EXPECT_EQ(button, [[parent subviews] objectAtIndex:1]);
    EXPECT_EQ(nil, [loose superview]);
}

} // namespace
