// The save panel accessory's controls: the type, quality and colour-space
// pop-ups and the bit-depth radio pair, each with its label, in two columns
// of two rows. The pop-ups are filled for each save by the view itself.
#import <AppKit/AppKit.h>

#include "SavePanelView.h"
#include "ZfApplication.h"
#include "ZmControlKit.h"

using zmkit::NewLabel;
using zmkit::NewPopup;

namespace {

constexpr CGFloat kLabelWidth = 84;
constexpr CGFloat kControlWidth = 100;
constexpr CGFloat kRadioWidth = 120;
constexpr CGFloat kRowHeight = 26;
constexpr CGFloat kColumnWidth = kLabelWidth + kControlWidth + 14;

} // namespace

@implementation SavePanelView (SavePanelViewLayout)

- (void)_buildControls {
    const NSRect bounds = [self bounds];
    const CGFloat left = 10;
    const CGFloat top = NSMaxY(bounds) - 10 - kRowHeight;
    const CGFloat second = left + kColumnWidth;

    NewLabel(self, NSMakeRect(left, top + 3, kLabelWidth, 20), "Strings/SavePanel/Type", true);
    m_popupType = NewPopup(self, NSMakeRect(left + kLabelWidth + 4, top, kControlWidth, kRowHeight), self,
                           @selector(receivePopupType:));
    NewLabel(self, NSMakeRect(second, top + 3, kLabelWidth, 20), "Strings/SavePanel/ColorSpace", true);
    m_popupColorSpace = NewPopup(self, NSMakeRect(second + kLabelWidth + 4, top, kControlWidth, kRowHeight),
                                 self, @selector(receivePopupColorSpace:));

    const CGFloat row2 = top - kRowHeight - 8;
    NewLabel(self, NSMakeRect(left, row2 + 3, kLabelWidth, 20), "Strings/SavePanel/Quality", true);
    m_popupQuality = NewPopup(self, NSMakeRect(left + kLabelWidth + 4, row2, kControlWidth, kRowHeight), self,
                              @selector(receivePopupQuality:));
    NewLabel(self, NSMakeRect(second, row2 + 3, kLabelWidth, 20), "Strings/SavePanel/BitCount", true);

    m_radioBitCount = zmkit::NewBitCountRadio(
        self, NSMakeRect(second + kLabelWidth + 4, row2 + 2, kRadioWidth, 22), self, @selector(receiveRadioBitCount:));
}

@end
