// The control-state reminder: keys made of window title, class and frame
// (a cell stands for its control; windows of other titles get other keys),
// and for each kind of control what is stored and what a load restores,
// including a pop-up whose remembered title has gone, a pop-up without
// items, a matrix stored without a selection or with a cell it no longer
// has, values of the wrong type and controls that are not remembered.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <string>

#include "ControlStateReminder.h"
#include "XpAutoreleasePool.h"
#include "ZmApplication.h"
#include "ZmTestKit.h"

namespace {

std::string Str(NSString* text) { return text != nil ? std::string([text UTF8String]) : std::string(); }

class ControlStateReminderGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
        m_window = xptest::NewTestPanel(NSMakeRect(100, 100, 400, 300));
        [m_window setTitle:@"Reminder"];
    }
    void TearDown() override {
        // Each test starts from defaults without the keys of this window.
        NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
        NSArray* keys = [[defaults dictionaryRepresentation] allKeys];
        for (NSUInteger i = 0; i < [keys count]; ++i) {
            NSString* key = [keys objectAtIndex:i];
            if ([key hasPrefix:@"Reminder-"] || [key hasPrefix:@"Other-"]) [defaults removeObjectForKey:key];
        }
        [m_window orderOut:nil];
        [m_window release];
    }

    // A cell learns which control shows it when the control draws it.
    void Draw() {
        [m_window orderFront:nil];
        [[m_window contentView] display];
    }

    template <class Control> Control* Add(Control* control) {
        [[m_window contentView] addSubview:control];
        return [control autorelease];
    }
    NSPopUpButton* Popup(NSArray* titles, NSRect frame = NSMakeRect(20, 20, 150, 26)) {
        NSPopUpButton* popup = Add([[NSPopUpButton alloc] initWithFrame:frame pullsDown:NO]);
        [popup addItemsWithTitles:titles];
        return popup;
    }
    NSMatrix* Matrix(int rows, int columns) {
        NSButtonCell* prototype = [[[NSButtonCell alloc] init] autorelease];
        [prototype setButtonType:NSRadioButton];
        NSMatrix* matrix = Add([[NSMatrix alloc] initWithFrame:NSMakeRect(20, 120, 200, 66)
                                                          mode:NSRadioModeMatrix
                                                     prototype:prototype
                                                  numberOfRows:rows
                                               numberOfColumns:columns]);
        [matrix setAllowsEmptySelection:YES];
        return matrix;
    }
    static id Stored(id control) {
        return [[NSUserDefaults standardUserDefaults] objectForKey:[ControlStateReminder _craeteUniqueName:control]];
    }

    NSPanel* m_window = nil;
    XpAutoreleasePool m_pool;
};

TEST_F(ControlStateReminderGui, TheKeyIsTheWindowTitleTheClassAndTheTruncatedFrameInHex) {
    struct Case {
        NSRect frame;
        const char* expected;
    };
    const Case cases[] = {
        {{{10.9, 20.2}, {300.7, 22}}, "Reminder-NSButton-00a01412c016"},
        {{{0, 0}, {4096, 1}}, "Reminder-NSButton-000000" "1000" "001"},
    };
    for (const Case& c : cases) {
        NSButton* button = Add([[NSButton alloc] initWithFrame:c.frame]);
        Draw();
        EXPECT_EQ(c.expected, Str([ControlStateReminder _craeteUniqueName:button]));
        // A cell is known by the control that shows it.
        EXPECT_EQ(c.expected, Str([ControlStateReminder _craeteUniqueName:[button cell]]));
    }
}

TEST_F(ControlStateReminderGui, TwoAlikeControlsInWindowsOfOtherTitlesDoNotShareAState) {
    NSPanel* other = xptest::NewTestPanel(NSMakeRect(100, 100, 400, 300));
    [other setTitle:@"Other"];
    const NSRect frame = NSMakeRect(20, 60, 200, 22);
    NSButton* mine = Add([[NSButton alloc] initWithFrame:frame]);
    NSButton* theirs = [[[NSButton alloc] initWithFrame:frame] autorelease];
    [[other contentView] addSubview:theirs];
    [mine setButtonType:NSSwitchButton];
    [theirs setButtonType:NSSwitchButton];
    EXPECT_NE(Str([ControlStateReminder _craeteUniqueName:mine]), Str([ControlStateReminder _craeteUniqueName:theirs]));

    [mine setState:NSOnState];
    [theirs setState:NSOffState];
    [ControlStateReminder _store:mine];
    [ControlStateReminder _store:theirs];
    [mine setState:NSOffState];
    [theirs setState:NSOnState];
    [ControlStateReminder _load:mine];
    [ControlStateReminder _load:theirs];
    EXPECT_EQ(NSOnState, [mine state]);
    EXPECT_EQ(NSOffState, [theirs state]);
    [other release];
}

TEST_F(ControlStateReminderGui, EachKindIsStoredAndRestoredAsItShows) {
    // Check box: stored off, restored off over the layout's on.
    NSButton* check = Add([[NSButton alloc] initWithFrame:NSMakeRect(20, 60, 200, 22)]);
    [check setButtonType:NSSwitchButton];
    [check setState:NSOffState];
    [ControlStateReminder _store:check];
    EXPECT_TRUE([Stored(check) isKindOfClass:[NSNumber class]]);
    [check setState:NSOnState];
    [ControlStateReminder _load:check];
    EXPECT_EQ(NSOffState, [check state]);

    // Pop-up: the selected item's title.
    NSPopUpButton* popup = Popup([NSArray arrayWithObjects:@"Sunny", @"Cloudy", @"Dusk", nil]);
    [popup selectItemAtIndex:2];
    Draw();
    [ControlStateReminder _store:[popup cell]];
    EXPECT_EQ("Dusk", Str(Stored(popup)));
    [popup selectItemAtIndex:0];
    [ControlStateReminder _load:popup];
    EXPECT_EQ(2, [popup indexOfSelectedItem]);

    // Text field and combo box: their text.
    NSTextField* field = Add([[NSTextField alloc] initWithFrame:NSMakeRect(20, 200, 200, 22)]);
    NSComboBox* combo = Add([[NSComboBox alloc] initWithFrame:NSMakeRect(20, 240, 200, 26)]);
    [field setStringValue:@"Root:photos:2026"];
    [combo setStringValue:@"Trip"];
    [ControlStateReminder _store:field];
    [ControlStateReminder _store:combo];
    [field setStringValue:@""];
    [combo setStringValue:@""];
    [ControlStateReminder _load:field];
    [ControlStateReminder _load:combo];
    EXPECT_EQ("Root:photos:2026", Str([field stringValue]));
    EXPECT_EQ("Trip", Str([combo stringValue]));

    // Matrix: row + 256 x column.
    struct Cell {
        int row, column, stored;
    };
    for (const Cell& c : {Cell{1, 0, 1}, Cell{0, 1, 256}, Cell{1, 1, 257}}) {
        NSMatrix* matrix = Matrix(2, 2);
        [matrix selectCellAtRow:c.row column:c.column];
        [ControlStateReminder _store:matrix];
        EXPECT_EQ(c.stored, [Stored(matrix) intValue]);
        [matrix selectCellAtRow:0 column:0];
        [ControlStateReminder _load:matrix];
        EXPECT_EQ(c.row, [matrix selectedRow]);
        EXPECT_EQ(c.column, [matrix selectedColumn]);
        [matrix removeFromSuperview];
    }

    // A control of no remembered kind stores nothing.
    NSSlider* slider = Add([[NSSlider alloc] initWithFrame:NSMakeRect(240, 20, 100, 22)]);
    [ControlStateReminder _store:slider];
    EXPECT_EQ(nil, Stored(slider));
}

TEST_F(ControlStateReminderGui, WhatNoLongerFitsTheControlLeavesItValid) {
    // A pop-up whose remembered title has gone (a deleted parameter set)
    // selects its first item.
    NSPopUpButton* popup = Popup([NSArray arrayWithObjects:@"Sunny", @"Cloudy", @"Dusk", nil]);
    [popup selectItemAtIndex:1];
    [ControlStateReminder _store:popup];
    [popup removeItemWithTitle:@"Cloudy"];
    [popup selectItemAtIndex:1];
    [ControlStateReminder _load:popup];
    EXPECT_EQ(0, [popup indexOfSelectedItem]);
    // One without items is left alone.
    [popup removeAllItems];
    [ControlStateReminder _load:popup];
    EXPECT_EQ(0, [popup numberOfItems]);
    EXPECT_EQ(-1, [popup indexOfSelectedItem]);

    // A matrix stored without a selection (-1), or with a cell that it no
    // longer has, keeps its selection: selecting such a cell would raise.
    NSMatrix* matrix = Matrix(2, 1);
    [matrix deselectAllCells];
    [ControlStateReminder _store:matrix];
    EXPECT_EQ(-1, [Stored(matrix) intValue]);
    [matrix selectCellAtRow:1 column:0];
    [ControlStateReminder _load:matrix];
    EXPECT_EQ(1, [matrix selectedRow]);
    EXPECT_EQ(0, [matrix selectedColumn]);

    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
    NSString* key = [ControlStateReminder _craeteUniqueName:matrix];
    for (NSInteger stored : {NSInteger{2}, NSInteger{256}, NSInteger{-257}}) {
        SCOPED_TRACE(stored);
        [defaults setInteger:stored forKey:key];
        [ControlStateReminder _load:matrix];
        EXPECT_EQ(1, [matrix selectedRow]);
        EXPECT_EQ(0, [matrix selectedColumn]);
    }

    // A value of the wrong type changes nothing.
    NSButton* check = Add([[NSButton alloc] initWithFrame:NSMakeRect(20, 60, 200, 22)]);
    [check setButtonType:NSSwitchButton];
    [check setState:NSOnState];
    [defaults setObject:@"off" forKey:[ControlStateReminder _craeteUniqueName:check]];
    [ControlStateReminder _load:check];
    EXPECT_EQ(NSOnState, [check state]);
    [defaults setObject:@"Sunny" forKey:key];
    [ControlStateReminder _load:matrix];
    EXPECT_EQ(1, [matrix selectedRow]);
}

} // namespace
