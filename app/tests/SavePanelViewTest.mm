// The save panel's accessory: what a save as offers and selects for raw
// and other images with and without remembered choices, the colour space
// that follows the image, the controls each type enables with the panel's
// required file type, and what is written back to "ExportParameter.xml"
// (for a new user too, and what the user hears when it cannot be written).
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileUtilForMac.h"
#include "SavePanelView.h"
#include "XpAutoreleasePool.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfExportParameters.h"
#include "ZfFrameworkTestKit.h"
#include "ZmApplication.h"
#include "ZmTestKit.h"

namespace {

std::string Str(NSString* text) { return text != nil ? std::string([text UTF8String]) : std::string(); }

std::vector<int> Tags(NSPopUpButton* popup) {
    std::vector<int> tags;
    for (NSInteger i = 0; i < [popup numberOfItems]; ++i) tags.push_back(static_cast<int>([[popup itemAtIndex:i] tag]));
    return tags;
}

class SavePanelViewGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
        ZfCreateApplication();
        NSString* folder = [FileUtilForMac _getPreferencePath:YES];
        ASSERT_NE(nil, folder);
        m_file = XpPathAppend(XpString(folder), "ExportParameter.xml");
        (void)XpDeleteFile(m_file, false);
        m_panel = [[NSSavePanel savePanel] retain];
        m_view = [[SavePanelView alloc] initWithFrame:NSMakeRect(0, 0, 410, 80)];
        [m_view _buildControls];
    }

    void TearDown() override {
        [m_view release];
        [m_panel release];
        (void)XpDeleteFile(m_file, false);
    }

    void Remember(int type, int quality, int bitCount) {
        ZfExportParameters stored;
        stored.SetType(type);
        stored.SetQuality(quality);
        stored.SetBitCount(bitCount);
        ASSERT_EQ(0, stored.SaveToFile(m_file));
    }

    // The choices as written to the file; type -1 when it does not load.
    ZfExportParameters Stored() {
        ZfExportParameters stored;
        if (stored.LoadFromFile(m_file) != 0) stored.SetType(-1);
        return stored;
    }

    void Initialize(int documentType, int colorSpace) {
        m_document = XpSharedPtr<ZfDocument>(new ZfDocument(documentType));
        [m_view _initialize:m_panel withDocument:&m_document withInitialColorSpace:colorSpace];
    }

    void PickType(int tag) {
        const NSInteger index = [[m_view popupType] indexOfItemWithTag:tag];
        ASSERT_GE(index, 0);
        [[m_view popupType] selectItemAtIndex:index];
        [m_view receivePopupType:[m_view popupType]];
    }

    XpString m_file;
    NSSavePanel* m_panel = nil;
    SavePanelView* m_view = nil;
    XpSharedPtr<ZfDocument> m_document;
};

TEST_F(SavePanelViewGui, FirstSaveAsOffersTiffHighEightBitsAndTheImagesColourSpace) {
    struct Case {
        int documentType;
        int colorSpace;
        std::vector<int> offered;
        int colorSpaceTag;
    } const cases[] = {
        {zfDocumentTypeRaw, 1, {1, 2, 3}, 1},
        {zfDocumentTypeJpeg, 2, {2, 3}, 2},
        {zfDocumentTypeTiff, 1, {2, 3}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.documentType);
        XpAutoreleasePool pool;
        Initialize(c.documentType, c.colorSpace);
        EXPECT_EQ(c.offered, Tags([m_view popupType]));
        EXPECT_EQ(3, [m_view _documentType]);
        EXPECT_EQ(2, [m_view _quality]);
        EXPECT_EQ(4, [[m_view popupQuality] numberOfItems]);
        EXPECT_EQ(8, [m_view _bitCount]);
        EXPECT_EQ(c.colorSpaceTag, [m_view _colorSpace]);
        EXPECT_EQ(std::vector<int>({1, 2}), Tags([m_view popupColorSpace]));
        EXPECT_EQ(ZfGetString("Strings/FileFilter/Tiff/Extension").c_str(), Str([m_panel requiredFileType]));
    }
}

TEST_F(SavePanelViewGui, ARememberedTypeThatIsNotOfferedStaysUntilTheUserPicksOne) {
    Remember(ZfExportParameters::kTypeRaw, 3, 16);
    Initialize(zfDocumentTypeJpeg, 1);
    EXPECT_EQ(std::vector<int>({2, 3}), Tags([m_view popupType]));
    EXPECT_EQ(0, [m_view _documentType]);
    EXPECT_EQ(3, [m_view _quality]);
    EXPECT_EQ(16, [m_view _bitCount]);
    [m_view _storeParameter];
    EXPECT_EQ(ZfExportParameters::kTypeRaw, Stored().GetType());

    // Offered again to a raw image.
    Initialize(zfDocumentTypeRaw, 1);
    EXPECT_EQ(1, [m_view _documentType]);

    Initialize(zfDocumentTypeJpeg, 1);
    PickType(ZfExportParameters::kTypeJpeg);
    [m_view _storeParameter];
    const ZfExportParameters stored = Stored();
    EXPECT_EQ(ZfExportParameters::kTypeJpeg, stored.GetType());
    EXPECT_EQ(3, stored.GetQuality());
    EXPECT_EQ(16, stored.GetBitCount());
}

TEST_F(SavePanelViewGui, AnUnknownColourSpaceShowsAdobeRgbAndIsStoredAsShown) {
    Remember(ZfExportParameters::kTypeJpeg, 1, 8);
    Initialize(zfDocumentTypeJpeg, 0);
    EXPECT_EQ(1, [[m_view popupColorSpace] indexOfSelectedItem]);
    EXPECT_EQ(ZfExportParameters::kColorSpaceAdobeRGB, [m_view _colorSpace]);
    // The stored choices stay readable, so type and quality are still
    // remembered the next time.
    [m_view _storeParameter];
    const ZfExportParameters stored = Stored();
    EXPECT_EQ(ZfExportParameters::kTypeJpeg, stored.GetType());
    EXPECT_EQ(1, stored.GetQuality());
    EXPECT_EQ(ZfExportParameters::kColorSpaceAdobeRGB, stored.GetColorSpace());
}

TEST_F(SavePanelViewGui, EachTypeEnablesItsControlsAndTheChoicesAreStored) {
    Initialize(zfDocumentTypeRaw, 2);
    struct Case {
        int type;
        BOOL quality, colorSpace, bitCount;
        const char* extensionKey;
    } const cases[] = {
        {ZfExportParameters::kTypeTiff, NO, YES, YES, "Strings/FileFilter/Tiff/Extension"},
        {ZfExportParameters::kTypeRaw, NO, NO, NO, "Strings/FileFilter/Wj2/Extension"},
        {ZfExportParameters::kTypeJpeg, YES, YES, NO, "Strings/FileFilter/Jpeg/Extension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        PickType(c.type);
        EXPECT_EQ(c.type, [m_view _documentType]);
        EXPECT_EQ(c.quality, [[m_view popupQuality] isEnabled]);
        EXPECT_EQ(c.colorSpace, [[m_view popupColorSpace] isEnabled]);
        EXPECT_EQ(c.bitCount, [[m_view radioBitCount] isEnabled]);
        EXPECT_EQ(ZfGetString(c.extensionKey).c_str(), Str([m_panel requiredFileType]));
    }

    // The other controls, as the user sets them.
    [[m_view popupQuality] selectItemAtIndex:0];
    [m_view receivePopupQuality:[m_view popupQuality]];
    [[m_view popupColorSpace] selectItemAtIndex:0];
    [m_view receivePopupColorSpace:[m_view popupColorSpace]];
    for (int column : {1, 0, 1}) {
        [[m_view radioBitCount] selectCellAtRow:0 column:column];
        [m_view receiveRadioBitCount:[m_view radioBitCount]];
        EXPECT_EQ(column == 1 ? 16 : 8, [m_view _bitCount]);
    }
    [m_view _storeParameter];
    const ZfExportParameters stored = Stored();
    EXPECT_EQ(ZfExportParameters::kTypeJpeg, stored.GetType());
    EXPECT_EQ(0, stored.GetQuality());
    EXPECT_EQ(ZfExportParameters::kColorSpaceSRGB, stored.GetColorSpace());
    EXPECT_EQ(16, stored.GetBitCount());
}

// A new user has no preferences folder until something is stored there:
// the first save as makes it and keeps the choices. Where the folder cannot
// be made, the choices are lost and the user is told so.
TEST_F(SavePanelViewGui, ChoicesAreKeptForANewUserAndALostStoreIsTold) {
    xptest::TempDir home;
    const std::string blocker = home.file("blocked");
    ASSERT_TRUE(xptest::WriteFile(blocker, {'x'}));
    zftest::RecordingObserver recorder;
    ZfGetNotificationManager()->AddObserver(&recorder);
    struct Case {
        const char* what;
        std::string config;  // the user's preferences folder, not there yet
        bool kept;
    } const cases[] = {
        {"no preferences folder at all", home.file("new-user/.config"), true},
        {"a file stands where the folder would go", blocker + "/.config", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XpAutoreleasePool pool;
        recorder.Clear();
        xptest::ScopedEnv config("XDG_CONFIG_HOME", c.config.c_str());
        ASSERT_EQ(nil, [FileUtilForMac _getPreferencePath:NO]);
        Initialize(zfDocumentTypeJpeg, 1);
        PickType(ZfExportParameters::kTypeJpeg);
        [[m_view popupQuality] selectItemAtIndex:3];
        [m_view receivePopupQuality:[m_view popupQuality]];
        [m_view _storeParameter];

        NSString* folder = [FileUtilForMac _getPreferencePath:NO];
        EXPECT_EQ(c.kept, folder != nil);
        if (c.kept) {
            ZfExportParameters stored;
            ASSERT_EQ(0, stored.LoadFromFile(XpPathAppend(XpString(folder), "ExportParameter.xml")));
            EXPECT_EQ(ZfExportParameters::kTypeJpeg, stored.GetType());
            EXPECT_EQ(3, stored.GetQuality());
            // The next save as offers them.
            Initialize(zfDocumentTypeRaw, 1);
            EXPECT_EQ(ZfExportParameters::kTypeJpeg, [m_view _documentType]);
            EXPECT_EQ(3, [m_view _quality]);
        } else {
            EXPECT_TRUE(recorder.WaitUntil([&](const std::vector<zftest::Record>& records) {
                for (const zftest::Record& r : records)
                    if (r.kind == zfKindWarning && r.code == zfCommandKindSave && r.document == m_document.get() &&
                        r.message.find("ExportParameter.xml") != std::string::npos)
                        return true;
                return false;
            }));
        }
        ASSERT_TRUE(zftest::Drain(recorder, true));
        const std::vector<zftest::Record> warnings = recorder.Matching(
            [](const zftest::Record& r) { return r.kind == zfKindWarning && !r.IsSentinel(); });
        EXPECT_EQ(c.kept ? 0u : 1u, warnings.size());
    }
    (void)ZfGetNotificationManager()->RemoveObserver(&recorder);
}

} // namespace
