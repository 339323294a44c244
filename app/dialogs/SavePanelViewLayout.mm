// The save panel accessory's controls: the type, quality and colour-space
// pop-ups and the bit-depth radio pair, each with its label, in two columns
// of two rows. The pop-ups are filled for each save by the view itself; the
// columns are as wide as the longest text any of their controls can show.
#import <AppKit/AppKit.h>

#include <algorithm>

#include "SavePanelView.h"
#include "ZfApplication.h"
#include "ZfExportParameters.h"
#include "ZmControlKit.h"

using zmkit::AddPopupItem;
using zmkit::FitLabelToText;
using zmkit::FitPopupToItems;
using zmkit::NewLabel;
using zmkit::NewPopup;

namespace {

constexpr CGFloat kLabelWidth = 84;
constexpr CGFloat kControlWidth = 100;
constexpr CGFloat kRadioWidth = 120;
constexpr CGFloat kRowHeight = 26;
constexpr CGFloat kMargin = 10;
constexpr CGFloat kLabelGap = 4;
constexpr CGFloat kColumnGap = 14;

// Moves the view to x, its width set.
void Place(NSView* view, CGFloat x, CGFloat width) {
    NSRect frame = [view frame];
    frame.origin.x = x;
    frame.size.width = width;
    [view setFrame:frame];
}

} // namespace

@implementation SavePanelView (SavePanelViewLayout)

- (void)_buildControls {
    const NSRect bounds = [self bounds];
    const CGFloat top = NSMaxY(bounds) - kMargin - kRowHeight;
    const CGFloat row2 = top - kRowHeight - 8;

    // Made at the width of a short text; placed once every text is known.
    NSTextField* typeLabel = NewLabel(self, NSMakeRect(0, top + 3, kLabelWidth, 20), "Strings/SavePanel/Type", true);
    m_popupType = NewPopup(self, NSMakeRect(0, top, kControlWidth, kRowHeight), self, @selector(receivePopupType:));
    NSTextField* colorLabel =
        NewLabel(self, NSMakeRect(0, top + 3, kLabelWidth, 20), "Strings/SavePanel/ColorSpace", true);
    m_popupColorSpace =
        NewPopup(self, NSMakeRect(0, top, kControlWidth, kRowHeight), self, @selector(receivePopupColorSpace:));
    NSTextField* qualityLabel =
        NewLabel(self, NSMakeRect(0, row2 + 3, kLabelWidth, 20), "Strings/SavePanel/Quality", true);
    m_popupQuality =
        NewPopup(self, NSMakeRect(0, row2, kControlWidth, kRowHeight), self, @selector(receivePopupQuality:));
    NSTextField* bitLabel =
        NewLabel(self, NSMakeRect(0, row2 + 3, kLabelWidth, 20), "Strings/SavePanel/BitCount", true);
    m_radioBitCount = zmkit::NewBitCountRadio(self, NSMakeRect(0, row2 + 2, kRadioWidth, 22), self,
                                              @selector(receiveRadioBitCount:));

    // Every item a save can offer, so that each pop-up is sized to the
    // longest (each save fills them anew).
    AddPopupItem(m_popupType, "Strings/FileFilter/Wj2/Name", ZfExportParameters::kTypeRaw);
    AddPopupItem(m_popupType, "Strings/FileFilter/Jpeg/Name", ZfExportParameters::kTypeJpeg);
    AddPopupItem(m_popupType, "Strings/FileFilter/Tiff/Name", ZfExportParameters::kTypeTiff);
    const char* const qualityKeys[] = {"Strings/Quality/LowName", "Strings/Quality/MiddleName",
                                       "Strings/Quality/HighName", "Strings/Quality/MaxName"};
    for (int quality = 0; quality < 4; ++quality) AddPopupItem(m_popupQuality, qualityKeys[quality], quality);
    AddPopupItem(m_popupColorSpace, "Strings/ColorSpace/sRGB", ZfExportParameters::kColorSpaceSRGB);
    AddPopupItem(m_popupColorSpace, "Strings/ColorSpace/AdobeRGB", ZfExportParameters::kColorSpaceAdobeRGB);

    // Column 1: the type and quality; column 2: the colour space and the
    // bit depth. Each column's labels and controls share one width.
    const CGFloat label1 = std::max({kLabelWidth, FitLabelToText(typeLabel), FitLabelToText(qualityLabel)});
    const CGFloat control1 = std::max({kControlWidth, FitPopupToItems(m_popupType), FitPopupToItems(m_popupQuality)});
    const CGFloat label2 = std::max({kLabelWidth, FitLabelToText(colorLabel), FitLabelToText(bitLabel)});
    const CGFloat control2 = std::max({kControlWidth, FitPopupToItems(m_popupColorSpace)});

    const CGFloat left = kMargin;
    Place(typeLabel, left, label1);
    Place(qualityLabel, left, label1);
    Place(m_popupType, left + label1 + kLabelGap, control1);
    Place(m_popupQuality, left + label1 + kLabelGap, control1);
    const CGFloat second = left + label1 + kLabelGap + control1 + kColumnGap;
    Place(colorLabel, second, label2);
    Place(bitLabel, second, label2);
    Place(m_popupColorSpace, second + label2 + kLabelGap, control2);
    Place(m_radioBitCount, second + label2 + kLabelGap, kRadioWidth);

    const CGFloat width = second + label2 + kLabelGap + std::max(control2, kRadioWidth) + kMargin;
    if (width > bounds.size.width) [self setFrameSize:NSMakeSize(width, bounds.size.height)];
}

@end
