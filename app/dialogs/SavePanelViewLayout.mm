// The save panel accessory's controls: the type, quality and colour-space
// pop-ups and the bit-depth radio pair, each with its label, in two columns
// of two rows. The pop-ups are filled for each save by the view itself.
#import <AppKit/AppKit.h>

#include "SavePanelView.h"
#include "ZfApplication.h"

namespace {

constexpr CGFloat kLabelWidth = 84;
constexpr CGFloat kControlWidth = 100;
constexpr CGFloat kRadioWidth = 120;
constexpr CGFloat kRowHeight = 26;
constexpr CGFloat kColumnWidth = kLabelWidth + kControlWidth + 14;

NSTextField* NewLabel(NSView* parent, NSRect frame, const char* key) {
    NSTextField* label = [[[NSTextField alloc] initWithFrame:frame] autorelease];
    [label setEditable:NO];
    [label setSelectable:NO];
    [label setBezeled:NO];
    [label setBordered:NO];
    [label setDrawsBackground:NO];
    [label setAlignment:NSRightTextAlignment];
    [label setStringValue:ZfGetString(key).GetNSString()];
    [parent addSubview:label];
    return label;
}

NSPopUpButton* NewPopup(NSView* parent, NSRect frame, id target, SEL action) {
    NSPopUpButton* popup = [[[NSPopUpButton alloc] initWithFrame:frame pullsDown:NO] autorelease];
    [popup setTarget:target];
    [popup setAction:action];
    [parent addSubview:popup];
    return popup;
}

} // namespace

@implementation SavePanelView (SavePanelViewLayout)

- (void)_buildControls {
    const NSRect bounds = [self bounds];
    const CGFloat left = 10;
    const CGFloat top = NSMaxY(bounds) - 10 - kRowHeight;
    const CGFloat second = left + kColumnWidth;

    NewLabel(self, NSMakeRect(left, top + 3, kLabelWidth, 20), "Strings/SavePanel/Type");
    m_popupType = NewPopup(self, NSMakeRect(left + kLabelWidth + 4, top, kControlWidth, kRowHeight), self,
                           @selector(receivePopupType:));
    NewLabel(self, NSMakeRect(second, top + 3, kLabelWidth, 20), "Strings/SavePanel/ColorSpace");
    m_popupColorSpace = NewPopup(self, NSMakeRect(second + kLabelWidth + 4, top, kControlWidth, kRowHeight),
                                 self, @selector(receivePopupColorSpace:));

    const CGFloat row2 = top - kRowHeight - 8;
    NewLabel(self, NSMakeRect(left, row2 + 3, kLabelWidth, 20), "Strings/SavePanel/Quality");
    m_popupQuality = NewPopup(self, NSMakeRect(left + kLabelWidth + 4, row2, kControlWidth, kRowHeight), self,
                              @selector(receivePopupQuality:));
    NewLabel(self, NSMakeRect(second, row2 + 3, kLabelWidth, 20), "Strings/SavePanel/BitCount");

    NSButtonCell* prototype = [[[NSButtonCell alloc] init] autorelease];
    [prototype setButtonType:NSRadioButton];
    m_radioBitCount = [[[NSMatrix alloc] initWithFrame:NSMakeRect(second + kLabelWidth + 4, row2 + 2, kRadioWidth, 22)
                                                  mode:NSRadioModeMatrix
                                             prototype:prototype
                                          numberOfRows:1
                                       numberOfColumns:2] autorelease];
    [m_radioBitCount setCellSize:NSMakeSize(kRadioWidth / 2, 22)];
    [[m_radioBitCount cellAtRow:0 column:0] setTitle:ZfGetString("Strings/SavePanel/Bits8").GetNSString()];
    [[m_radioBitCount cellAtRow:0 column:1] setTitle:ZfGetString("Strings/SavePanel/Bits16").GetNSString()];
    [m_radioBitCount selectCellAtRow:0 column:0];
    [m_radioBitCount setTarget:self];
    [m_radioBitCount setAction:@selector(receiveRadioBitCount:)];
    [self addSubview:m_radioBitCount];
}

@end
