// The narrow list buttons beside the toolbar's Undo and Redo with no image
// open: disabled as Undo and Redo are, and a real click on one opens no
// list.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApplicationController.h"
#include "ToolbarPanel.h"
#include "ZfApplication.h"
#include "ZfOperationSettings.h"
#include "ZmCommandTags.h"
#include "ZmDocument.h"
#include "ZmPaletteTestKit.h"
#include "ZmTestKit.h"

// Counts the menus that begin tracking the mouse (a list popped up).
@interface ToolbarListOpenings : NSObject {
@public
    int m_count;
}
- (void)began:(NSNotification*)notification;
@end

@implementation ToolbarListOpenings
- (void)began:(NSNotification*)notification {
    (void)notification;
    ++m_count;
}
@end

namespace {

class ToolbarListButtonsGui : public zmtest::PaletteGuiTest {
protected:
    static ToolbarPanel* Toolbar() { return [zmtest::AppController() toolbar]; }

    // The toolbar's button that sends the action; nil when none.
    static NSButton* Sending(SEL action) {
        NSArray* subviews = [[Toolbar() contentView] subviews];
        for (NSUInteger i = 0; i < [subviews count]; ++i) {
            id view = [subviews objectAtIndex:i];
            if ([view isKindOfClass:[NSButton class]] && sel_isEqual([view action], action)) return view;
        }
        return nil;
    }

    static int Tool() { return ZfGetApplication()->GetOperationSettings()->GetTool(); }
};

TEST_F(ToolbarListButtonsGui, WithNoImageOpenTheListButtonsAreDisabledAndOpenNothing) {
    ASSERT_NE(nil, Toolbar());
    NSButton* undo = Sending(@selector(receiveEditUndo:));
    NSButton* undoList = Sending(@selector(receiveEditMultiUndo:));
    NSButton* redo = Sending(@selector(receiveEditRedo:));
    NSButton* redoList = Sending(@selector(receiveEditMultiRedo:));
    NSButton* handTool = Sending(@selector(receiveToolHand:));
    NSButton* zoomTool = Sending(@selector(receiveToolZoom:));
    ASSERT_TRUE(undo != nil && undoList != nil && redo != nil && redoList != nil && handTool != nil && zoomTool != nil);
    NSButton* const buttons[] = {undo, undoList, redo, redoList};
    const auto all = [&](bool enabled) {
        for (NSButton* button : buttons)
            if (([button isEnabled] == YES) != enabled) return false;
        return true;
    };

    // Steps to undo and to redo: all four offered.
    [m_document receiveEditRotateRight:nil];
    [m_document receiveEditRotateRight:nil];
    [m_document receiveEditUndo:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return all(true); }));

    // The last image window goes with its history.
    zmtest::CloseAllDocuments();
    ASSERT_EQ(0u, [[[NSDocumentController sharedDocumentController] documents] count]);
    EXPECT_TRUE(zmtest::RunUntil([&] { return all(false); }))
        << "Undo " << int([undo isEnabled]) << ", its list " << int([undoList isEnabled]) << ", Redo "
        << int([redo isEnabled]) << ", its list " << int([redoList isEnabled]);

    ToolbarListOpenings* openings = [[[ToolbarListOpenings alloc] init] autorelease];
    [[NSNotificationCenter defaultCenter] addObserver:openings
                                             selector:@selector(began:)
                                                 name:NSMenuDidBeginTrackingNotification
                                               object:nil];
    struct Unobserve {
        ToolbarListOpenings* openings;
        ~Unobserve() { [[NSNotificationCenter defaultCenter] removeObserver:openings]; }
    } unobserve{openings};
    // Each list button clicked, then a tool button: once the tool has
    // changed, the click before it has been handled.
    for (NSButton* list : {undoList, redoList}) {
        SCOPED_TRACE(NSStringFromSelector([list action]).UTF8String);
        NSButton* tool = Tool() == 1 ? handTool : zoomTool;
        const int chosen = Tool() == 1 ? 0 : 1;
        const NSRect bounds = [list bounds];
        ASSERT_TRUE(zmtest::ClickAt(list, NSMakePoint(NSMidX(bounds), NSMidY(bounds))));
        const NSRect toolBounds = [tool bounds];
        ASSERT_TRUE(zmtest::ClickAt(tool, NSMakePoint(NSMidX(toolBounds), NSMidY(toolBounds))));
        ASSERT_TRUE(zmtest::RunUntil([&] { return Tool() == chosen; }));
        EXPECT_EQ(0, openings->m_count);
    }
    [handTool sendAction:[handTool action] to:[handTool target]];
}

} // namespace
