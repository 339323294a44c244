// The save panel's accessory: the remembered export choices, loaded for each
// save as and stored after a successful one, and the controls that show
// them.
#import <AppKit/AppKit.h>

#include "SavePanelView.h"

#include "FileUtilForMac.h"
#include "XpPathUtil.h"
#include "XpResult.h"
#include "ZfApplication.h"
#include "ZfCommand.h"
#include "ZfExportParameters.h"
#include "ZfNotification.h"
#include "ZmControlKit.h"

namespace {

const char* const kParameterFileName = "ExportParameter.xml";
// The operation code of writing, which the warning about the choices carries.
constexpr int kCommandWrite = zfCommandKindSave;

// The remembered choices' file; empty when the user has no preferences
// folder. With `create` the folder is made first (a new user has none until
// the application stores something there).
XpString ParameterFilePath(BOOL create) {
    NSString* folder = [FileUtilForMac _getPreferencePath:create];
    if (folder == nil) return XpString();
    return XpPathAppend(XpString(folder), kParameterFileName);
}

} // namespace

using zmkit::AddPopupItem;

@implementation SavePanelView

- (id)initWithFrame:(NSRect)frame {
    self = [super initWithFrame:frame];
    if (self != nil) {
        m_ppDocument = new XpSharedPtr<ZfDocument>();
        m_pParams = new ZfExportParameters();
        m_documentIsWjx = NO;
    }
    return self;
}

- (void)dealloc {
    delete m_pParams;
    m_pParams = nullptr;
    delete m_ppDocument;
    m_ppDocument = nullptr;
    [super dealloc];
}

- (void)_releaseDocument {
    if (m_ppDocument != nullptr) *m_ppDocument = XpSharedPtr<ZfDocument>();
}

- (void)drawRect:(NSRect)rect {
    (void)rect;
}

- (void)_initialize:(NSSavePanel*)savePanel
           withDocument:(const XpSharedPtr<ZfDocument>*)document
    withInitialColorSpace:(int)colorSpace {
    const XpString path = ParameterFilePath(NO);
    // A missing or damaged file keeps the choices as they were.
    if (!path.IsEmpty()) (void)m_pParams->LoadFromFile(path);

    m_savePanel = savePanel;
    // The new reference is taken before the old one goes.
    *m_ppDocument = document != nullptr ? *document : XpSharedPtr<ZfDocument>();
    m_documentIsWjx = m_ppDocument->get() != nullptr && (*m_ppDocument)->GetType() == zfDocumentTypeRaw ? YES : NO;

    // The colour space always follows the image; only type, quality and
    // bit depth are remembered.
    m_pParams->SetColorSpace(colorSpace);

    const int type = m_pParams->GetType();
    [m_popupType removeAllItems];
    if (m_documentIsWjx) AddPopupItem(m_popupType, "Strings/FileFilter/Wj2/Name", ZfExportParameters::kTypeRaw);
    AddPopupItem(m_popupType, "Strings/FileFilter/Jpeg/Name", ZfExportParameters::kTypeJpeg);
    AddPopupItem(m_popupType, "Strings/FileFilter/Tiff/Name", ZfExportParameters::kTypeTiff);
    // A remembered type that is not offered (WJ2 for a JPEG or TIFF image)
    // selects nothing; it stays remembered until the user picks a type.
    const NSInteger typeIndex = [m_popupType indexOfItemWithTag:type];
    [m_popupType selectItemAtIndex:typeIndex];

    [m_popupQuality removeAllItems];
    const char* const qualityKeys[] = {"Strings/Quality/LowName", "Strings/Quality/MiddleName",
                                       "Strings/Quality/HighName", "Strings/Quality/MaxName"};
    for (const char* key : qualityKeys) [m_popupQuality addItemWithTitle:ZfGetString(key).GetNSString()];
    const int quality = m_pParams->GetQuality();
    [m_popupQuality selectItemAtIndex:quality >= 0 && quality < [m_popupQuality numberOfItems] ? quality : -1];

    [m_popupColorSpace removeAllItems];
    AddPopupItem(m_popupColorSpace, "Strings/ColorSpace/sRGB", ZfExportParameters::kColorSpaceSRGB);
    AddPopupItem(m_popupColorSpace, "Strings/ColorSpace/AdobeRGB", ZfExportParameters::kColorSpaceAdobeRGB);
    // An unknown colour space shows Adobe RGB.
    [m_popupColorSpace selectItemAtIndex:colorSpace == ZfExportParameters::kColorSpaceSRGB ? 0 : 1];

    [m_radioBitCount selectCellAtRow:0 column:m_pParams->GetBitCount() == 8 ? 0 : 1];
    // The layout sized the pop-ups to every item a save offers.
    zmkit::FitPopupToItems(m_popupType);
    zmkit::FitPopupToItems(m_popupQuality);
    zmkit::FitPopupToItems(m_popupColorSpace);

    [self _updateControls];
}

- (void)_storeParameter {
    const XpString path = ParameterFilePath(YES);
    // An image of unknown colour space leaves none in the choices, and a
    // file holding none would not load again (losing the remembered type,
    // quality and depth with it): the pop-up's colour space, which the save
    // used, is stored instead.
    const int colorSpace = m_pParams->GetColorSpace();
    if (colorSpace != ZfExportParameters::kColorSpaceSRGB && colorSpace != ZfExportParameters::kColorSpaceAdobeRGB)
        m_pParams->SetColorSpace([self _colorSpace]);
    // A failed save leaves the old file: the new one replaces it only when
    // complete. The user hears of it: the next save as would offer other
    // choices than the ones just made.
    const int result = path.IsEmpty() ? XP_E_GENERIC : m_pParams->SaveToFile(path);
    if (result == 0) return;
    const XpString shown = path.IsEmpty() ? XpString(kParameterFileName) : path;
    XpSharedPtr<ZfNotification> warning(new ZfNotificationWarning(*m_ppDocument, kCommandWrite, XpSharedPtr<ZfObject>()));
    static_cast<ZfNotificationWarning*>(warning.get())
        ->SetMessage(ZfFormatString("Warnings/DocumentWrite/CantStoreExportParameter", shown.c_str()));
    ZfPostNotification(warning);
}

- (int)_documentType {
    NSMenuItem* item = [m_popupType selectedItem];
    return item != nil ? static_cast<int>([item tag]) : 0;
}

- (int)_colorSpace {
    NSMenuItem* item = [m_popupColorSpace selectedItem];
    return item != nil ? static_cast<int>([item tag]) : 0;
}

- (int)_quality {
    return static_cast<int>([m_popupQuality indexOfSelectedItem]);
}

- (int)_bitCount {
    return [m_radioBitCount selectedColumn] == 1 ? 16 : 8;
}

- (void)receivePopupType:(id)sender {
    (void)sender;
    m_pParams->SetType([self _documentType]);
    [self _updateControls];
}

- (void)receivePopupColorSpace:(id)sender {
    (void)sender;
    m_pParams->SetColorSpace([self _colorSpace]);
}

- (void)receivePopupQuality:(id)sender {
    (void)sender;
    m_pParams->SetQuality([self _quality]);
}

- (void)receiveRadioBitCount:(id)sender {
    (void)sender;
    m_pParams->SetBitCount([self _bitCount]);
}

- (void)_updateControls {
    BOOL quality;
    BOOL colorSpace;
    BOOL bitCount;
    const char* extensionKey;
    switch ([self _documentType]) {
    case ZfExportParameters::kTypeRaw:
        quality = NO;
        colorSpace = NO;
        bitCount = NO;
        extensionKey = "Strings/FileFilter/Wj2/Extension";
        break;
    case ZfExportParameters::kTypeJpeg:
        quality = YES;
        colorSpace = YES;
        bitCount = NO;
        extensionKey = "Strings/FileFilter/Jpeg/Extension";
        break;
    case ZfExportParameters::kTypeTiff:
        quality = NO;
        colorSpace = YES;
        bitCount = YES;
        extensionKey = "Strings/FileFilter/Tiff/Extension";
        break;
    default:
        return;
    }
    [m_popupQuality setEnabled:quality];
    [m_popupColorSpace setEnabled:colorSpace];
    [m_radioBitCount setEnabled:bitCount];
    [m_savePanel setRequiredFileType:ZfGetString(extensionKey).GetNSString()];
}

@end

@implementation SavePanelView (Outlets)

- (NSPopUpButton*)popupColorSpace {
    return m_popupColorSpace;
}

- (NSPopUpButton*)popupQuality {
    return m_popupQuality;
}

- (NSPopUpButton*)popupType {
    return m_popupType;
}

- (NSMatrix*)radioBitCount {
    return m_radioBitCount;
}

@end
