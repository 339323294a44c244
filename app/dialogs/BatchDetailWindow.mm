// The batch dialog's output-settings window: its working copy, the controls
// filled from it and read back on OK.
#import <AppKit/AppKit.h>

#include "BatchDetailWindow.h"

#include "ZfExportParameters.h"
#include "ZmControlKit.h"

namespace {

const char* const kQualityKeys[] = {
    "Strings/Quality/LowName",
    "Strings/Quality/MiddleName",
    "Strings/Quality/HighName",
    "Strings/Quality/MaxName",
};
constexpr int kQualityCount = 4;

} // namespace

using zmkit::AddPopupItem;

@implementation BatchDetailWindow

- (id)initWithContentRect:(NSRect)contentRect
                styleMask:(NSUInteger)styleMask
                  backing:(NSBackingStoreType)backing
                    defer:(BOOL)defer {
    self = [super initWithContentRect:contentRect styleMask:styleMask backing:backing defer:defer];
    if (self != nil) m_pParams = new ZfExportParameters();
    return self;
}

- (void)dealloc {
    delete m_pParams;
    m_pParams = nullptr;
    [super dealloc];
}

- (void)_initialize:(const ZfExportParameters*)params {
    m_endCode = 0;
    if (params != nullptr) *m_pParams = *params;

    [m_popupColorSpace removeAllItems];
    AddPopupItem(m_popupColorSpace, "Strings/ColorSpace/sRGB", ZfExportParameters::kColorSpaceSRGB);
    AddPopupItem(m_popupColorSpace, "Strings/ColorSpace/AdobeRGB", ZfExportParameters::kColorSpaceAdobeRGB);
    [m_popupQuality removeAllItems];
    for (int quality = 0; quality < kQualityCount; ++quality) {
        AddPopupItem(m_popupQuality, kQualityKeys[quality], quality);
    }

    const int type = m_pParams->GetType();
    if (type == ZfExportParameters::kTypeJpeg) {
        [m_radioBitCount setEnabled:NO];
        [m_popupQuality setEnabled:YES];
    } else if (type == ZfExportParameters::kTypeTiff) {
        [m_radioBitCount setEnabled:YES];
        [m_popupQuality setEnabled:NO];
    }

    [m_popupColorSpace selectItemAtIndex:m_pParams->GetColorSpace() == ZfExportParameters::kColorSpaceSRGB ? 0 : 1];
    const int quality = m_pParams->GetQuality();
    // The stored quality is always one of the four; anything else shows the
    // default.
    [m_popupQuality selectItemAtIndex:quality >= 0 && quality < kQualityCount ? quality : 2];
    [m_radioBitCount selectCellAtRow:0 column:m_pParams->GetBitCount() == 8 ? 0 : 1];
}

- (int)bitCount {
    return m_pParams->GetBitCount();
}

- (int)colorSpace {
    return m_pParams->GetColorSpace();
}

- (int)quality {
    return m_pParams->GetQuality();
}

- (void)_receiveOk:(id)sender {
    (void)sender;
    const NSInteger column = [m_radioBitCount selectedColumn];
    if (column >= 0) m_pParams->SetBitCount(8 + 8 * static_cast<int>(column));
    NSMenuItem* space = [m_popupColorSpace selectedItem];
    if (space != nil) m_pParams->SetColorSpace(static_cast<int>([space tag]));
    const NSInteger quality = [m_popupQuality indexOfSelectedItem];
    if (quality >= 0) m_pParams->SetQuality(static_cast<int>(quality));
    [self _endWithCode:1];
}

@end

@implementation BatchDetailWindow (Outlets)

- (NSPopUpButton*)popupColorSpace {
    return m_popupColorSpace;
}

- (NSPopUpButton*)popupQuality {
    return m_popupQuality;
}

- (NSMatrix*)radioBitCount {
    return m_radioBitCount;
}

- (void)_setPopupColorSpace:(NSPopUpButton*)popupColorSpace {
    m_popupColorSpace = popupColorSpace;
}

- (void)_setPopupQuality:(NSPopUpButton*)popupQuality {
    m_popupQuality = popupQuality;
}

- (void)_setRadioBitCount:(NSMatrix*)radioBitCount {
    m_radioBitCount = radioBitCount;
}

@end
