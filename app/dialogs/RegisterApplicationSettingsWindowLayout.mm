// The send-to application window's controls: name, application path with
// Browse, then the format, quality, bit-depth and colour-space choices, one
// labelled row each, and Cancel and OK along the bottom.
#import <AppKit/AppKit.h>

#include "RegisterApplicationSettingsWindow.h"
#include "ZmControlKit.h"

using namespace zmkit;

namespace {

constexpr CGFloat kLabelWidth = 110;
constexpr CGFloat kRowStep = 34;

} // namespace

@implementation RegisterApplicationSettingsWindow (RegisterApplicationSettingsWindowLayout)

- (void)_buildControls {
    NSView* content = [self contentView];
    const NSRect bounds = [content bounds];
    const CGFloat width = bounds.size.width;
    const CGFloat left = 20;
    const CGFloat field = left + kLabelWidth + 6;
    CGFloat y = NSMaxY(bounds) - 44;

    NewLabel(content, NSMakeRect(left, y + 2, kLabelWidth, 20), "Strings/Settings/RegisterApplication/Name", true);
    m_textName = NewField(content, NSMakeRect(field, y, width - field - 20, 22), true);
    [m_textName setDelegate:self];

    y -= kRowStep;
    NewLabel(content, NSMakeRect(left, y + 2, kLabelWidth, 20), "Strings/Settings/RegisterApplication/Path", true);
    m_textPath = NewField(content, NSMakeRect(field, y, width - field - 126, 22), true);
    [m_textPath setDelegate:self];
    m_buttonBrowse = NewButton(content, NSMakeRect(width - 116, y - 3, 96, 28),
                               "Strings/Settings/RegisterApplication/Browse", self, @selector(receiveBrowse:));

    y -= kRowStep + 6;
    NewLabel(content, NSMakeRect(left, y + 4, kLabelWidth, 20), "Strings/SavePanel/Type", true);
    m_popupType = NewPopup(content, NSMakeRect(field, y, 180, 26), self, @selector(receivePopupType:));

    y -= kRowStep;
    NewLabel(content, NSMakeRect(left, y + 4, kLabelWidth, 20), "Strings/SavePanel/Quality", true);
    m_popupQuality = NewPopup(content, NSMakeRect(field, y, 180, 26), nil, nullptr);

    y -= kRowStep;
    NewLabel(content, NSMakeRect(left, y + 3, kLabelWidth, 20), "Strings/SavePanel/BitCount", true);
    m_radioBitCount = NewBitCountRadio(content, NSMakeRect(field, y + 2, 180, 22), nil, nullptr);

    y -= kRowStep;
    NewLabel(content, NSMakeRect(left, y + 4, kLabelWidth, 20), "Strings/SavePanel/ColorSpace", true);
    m_popupColorSpace = NewPopup(content, NSMakeRect(field, y, 180, 26), nil, nullptr);

    NewCancelAndOk(content, self, &m_buttonCancel, &m_buttonOk);
    [m_buttonOk setEnabled:NO];
}

@end
