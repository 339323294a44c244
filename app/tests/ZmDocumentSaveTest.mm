// Saving image documents through the platform's save sequence with the
// framework's writers: a WJX file saved as a WJ2 beside it (asked first,
// with a second question before an existing WJ2 is replaced), save as onto
// the own file in another letter case, a target open in another window, the
// replaced file's permission bits, and writers that fail. The framework's
// prompts are answered by a scripted responder in place of the message
// dialog.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ApplicationController.h"
#include "SavePanelView.h"
#include "WjxBuilder.h"
#include "XpAutoreleasePool.h"
#include "XpFileOperation.h"
#include "XpImageIoJpeg.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfDocumentController.h"
#include "ZfDocumentWriter.h"
#include "ZfFrameworkTestKit.h"
#include "ZmDocument.h"
#include "ZmDocumentController.h"
#include "ZmTestKit.h"
#include "ZmUIPlugCallbacks.h"
#include "ZmWindowController.h"

// The document the accessory keeps (a look at its holder).
@interface SavePanelView (HeldDocument)
- (ZfDocument*)heldDocument;
@end

@implementation SavePanelView (HeldDocument)
- (ZfDocument*)heldDocument {
    return m_ppDocument != nullptr ? m_ppDocument->get() : nullptr;
}
@end

namespace {

using zmtest::Ns;

std::string Str(NSString* text) { return text != nil ? std::string([text UTF8String]) : std::string(); }

ino_t Inode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class ZmDocumentSaveGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (NSApp == nil) [ZmDocumentController sharedDocumentController];
        NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
        [defaults setBool:YES forKey:@"CheckFlags OpenJPEGFileAtFirst"];
        [defaults setBool:YES forKey:@"CheckFlags OpenTIFFFileAtFirst"];
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
        static bool loaded = false;
        if (!loaded) {
            ASSERT_NE(nil, zmtest::LoadMainLayout());
            [[NSDocumentController sharedDocumentController] awakeFromNib];
            loaded = true;
        }
        zmtest::CloseAllDocuments();
        ASSERT_NE(nullptr, ZfGetApplication());
        // The scripted responder answers the prompts; the message dialog
        // stays away.
        ZfGetApplication()->Connect(nullptr, nullptr, nullptr);
        ZfGetNotificationManager()->AddObserver(&m_recorder);
        ZfGetNotificationManager()->AddObserver(&m_responder);
        m_observing = true;
    }

    void TearDown() override {
        if (!m_observing) return;
        ZfDocumentWriter::SetEncodeLimitForTests(-1);
        zmtest::CloseAllDocuments();
        ASSERT_TRUE(zftest::Drain(m_recorder));
        ASSERT_TRUE(zftest::Drain(m_recorder, true));
        (void)ZfGetNotificationManager()->RemoveObserver(&m_responder);
        (void)ZfGetNotificationManager()->RemoveObserver(&m_recorder);
        ZfGetApplication()->Connect(&ZmPostNotificationCallback, &ZmUpdateUICallback,
                                    static_cast<void*>([NSApp delegate]));
    }

    std::string Jpeg(const std::string& name) {
        zftest::JpegFixture fixture;
        fixture.width = 64;
        fixture.height = 48;
        const std::string path = m_dir.file(name);
        EXPECT_TRUE(zftest::WriteJpeg(path, fixture));
        return path;
    }

    std::string Wjx(const std::string& name) {
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.modelIndex = 7;
        plan.width = 320;
        plan.height = 240;
        const std::string path = m_dir.file(name);
        EXPECT_TRUE(rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes));
        return path;
    }

    ZmDocument* Open(const std::string& path) {
        id document = [[NSDocumentController sharedDocumentController] openDocumentWithContentsOfFile:Ns(path)
                                                                                              display:YES];
        if (![document isKindOfClass:[ZmDocument class]]) return nil;
        zmtest::DrainEvents();
        return document;
    }

    static XpSharedPtr<ZfDocument> Framework(ZmDocument* document) { return [document GetZfDocumentPtr]->m_pDocument; }

    static void Rotate(ZmDocument* document) {
        [document receiveEditRotateLeft:nil];
        ASSERT_TRUE(zmtest::RunUntil([&] { return Framework(document)->GetCommandHistory()->IsModified(); }));
    }

    std::vector<zftest::Record> Prompts(int kind) {
        return m_recorder.Matching([kind](const zftest::Record& r) { return r.kind == kind && r.code == 10003; });
    }

    zftest::RecordingObserver m_recorder;
    zftest::PromptResponder m_responder;
    bool m_observing = false;
    xptest::TempDir m_dir;
};

TEST_F(ZmDocumentSaveGui, SavingAWjxWritesAWj2BesideItAndGoesOnWithIt) {
    const std::string wjx = Wjx("IMG.wjx");
    const std::vector<uint8_t> original = xptest::ReadFile(wjx);
    ZmDocument* document = Open(wjx);
    ASSERT_NE(nil, document);
    const std::string convert = ZfGetString("Warnings/DocumentWrite/ConvertWJXtoWJ2").c_str();
    m_responder.Answer(convert, zfPromptOK);

    [document saveDocument:nil];
    const std::string wj2 = m_dir.file("IMG.WJ2");
    EXPECT_TRUE(XpFileExists(XpString(wj2.c_str())));
    EXPECT_EQ(original, xptest::ReadFile(wjx));
    EXPECT_EQ(wj2, Str([document fileName]));
    EXPECT_EQ("WJ2", Str([document fileType]));
    EXPECT_EQ(wj2, std::string(Framework(document)->GetPath().c_str()));
    EXPECT_EQ("IMG.WJ2", std::string(Framework(document)->GetName().c_str()));
    EXPECT_EQ(std::vector<std::string>({convert}), m_responder.Asked());
    NSArray* controllers = [document windowControllers];
    ASSERT_EQ(1u, [controllers count]);
    EXPECT_NE(std::string::npos, Str([[[controllers objectAtIndex:0] window] title]).find("IMG.WJ2"));

    // The next save writes the WJ2 in place, without a question.
    const ino_t first = Inode(wj2);
    [document saveDocument:nil];
    EXPECT_NE(first, Inode(wj2));
    EXPECT_EQ(1u, m_responder.Asked().size());
    EXPECT_EQ(wj2, Str([document fileName]));
    EXPECT_EQ(original, xptest::ReadFile(wjx));
    EXPECT_EQ((std::vector<std::string>{"IMG.WJ2", "IMG.wjx"}), xptest::ListFolder(m_dir.path()));
}

TEST_F(ZmDocumentSaveGui, AnExistingWj2IsReplacedOnlyWhenTheUserSaysSo) {
    for (int answer : {zfPromptCancel, zfPromptOK}) {
        SCOPED_TRACE(answer);
        XpAutoreleasePool pool;
        xptest::TempDir dir;
        // A name of its own per answer: the responder's rules match names.
        const std::string stem = answer == zfPromptOK ? "KEEP" : "DROP";
        const std::string wjx = dir.file(stem + ".wjx");
        ASSERT_TRUE(rawtest::WriteBytes(wjx, xptest::ReadFile(Wjx("source.wjx"))));
        const std::string wj2 = dir.file(stem + ".WJ2");
        const std::vector<uint8_t> old = {'o', 'l', 'd'};
        ASSERT_TRUE(rawtest::WriteBytes(wj2, old));
        ZmDocument* document = Open(wjx);
        ASSERT_NE(nil, document);
        const std::string convert = ZfGetString("Warnings/DocumentWrite/ConvertWJXtoWJ2").c_str();
        const std::string overwrite = ZfFormatString("Messages/Batch/OverWrite", (stem + ".WJ2").c_str()).c_str();
        m_responder.Answer(convert, zfPromptOK);
        m_responder.Answer(overwrite, answer);

        const BOOL written = [document writeWithBackupToFile:Ns(wjx) ofType:@"WJX" saveOperation:NSSaveOperation];
        EXPECT_EQ(answer == zfPromptOK ? YES : NO, written);
        EXPECT_EQ(answer == zfPromptOK, xptest::ReadFile(wj2) != old);
        EXPECT_EQ(answer == zfPromptOK ? wj2 : wjx, Str([document fileName]));
        const std::vector<std::string> asked = m_responder.Asked();
        ASSERT_GE(asked.size(), 2u);
        EXPECT_EQ(convert, asked[asked.size() - 2]);
        EXPECT_EQ(overwrite, asked.back());
        EXPECT_EQ((std::vector<std::string>{stem + ".WJ2", stem + ".wjx"}), xptest::ListFolder(dir.path()));
        [document close];
        zmtest::DrainEvents();
    }
}

TEST_F(ZmDocumentSaveGui, SaveAsOntoTheOwnFileInAnotherCaseIsAPlainSave) {
    const std::string own = Jpeg("a.jpg");
    ZmDocument* document = Open(own);
    ASSERT_NE(nil, document);
    Rotate(document);
    // The accessory offers TIFF; a plain save keeps the file's own type.
    NSArray* controllers = [document windowControllers];
    ASSERT_EQ(1u, [controllers count]);
    SavePanelView* accessory = static_cast<SavePanelView*>([[controllers objectAtIndex:0] _saveAccessoryView]);
    ASSERT_TRUE([accessory isKindOfClass:[SavePanelView class]]);
    [accessory _initialize:nil withDocument:&[document GetZfDocumentPtr]->m_pDocument withInitialColorSpace:1];
    ASSERT_EQ(3, [accessory _documentType]);

    EXPECT_TRUE([document writeWithBackupToFile:Ns(m_dir.file("A.JPG")) ofType:@"JPEG"
                                  saveOperation:NSSaveAsOperation]);
    EXPECT_EQ(std::vector<std::string>({"a.jpg"}), xptest::ListFolder(m_dir.path()));
    const std::vector<uint8_t> bytes = xptest::ReadFile(own);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(0xFF, bytes[0]);
    EXPECT_EQ(0xD8, bytes[1]);
    EXPECT_FALSE(Framework(document)->GetCommandHistory()->IsModified());
    EXPECT_EQ(own, Str([document fileName]));
}

TEST_F(ZmDocumentSaveGui, SaveAsOntoAFileOpenInAnotherWindowIsRefused) {
    ZmDocument* first = Open(Jpeg("a.jpg"));
    const std::string other = Jpeg("b.jpg");
    ZmDocument* second = Open(other);
    ASSERT_NE(nil, first);
    ASSERT_NE(nil, second);
    const std::vector<uint8_t> before = xptest::ReadFile(other);
    EXPECT_FALSE([first writeWithBackupToFile:Ns(m_dir.file("B.JPG")) ofType:@"JPEG" saveOperation:NSSaveAsOperation]);
    EXPECT_EQ(before, xptest::ReadFile(other));
    const std::string warning = ZfFormatString("Warnings/DocumentWrite/DocumentAlreadyOpened", "b.jpg").c_str();
    EXPECT_TRUE(m_recorder.WaitUntil([&](const std::vector<zftest::Record>& records) {
        for (const zftest::Record& r : records)
            if (r.kind == zfKindWarning && r.code == 10003 && r.message == warning) return true;
        return false;
    }));
    EXPECT_EQ(2u, xptest::ListFolder(m_dir.path()).size());
}

TEST_F(ZmDocumentSaveGui, APlainSaveKeepsThePermissionBitsAndLeavesNoTemporaryFile) {
    const std::string path = Jpeg("a.jpg");
    ASSERT_EQ(0, chmod(path.c_str(), 0604));
    ZmDocument* document = Open(path);
    ASSERT_NE(nil, document);
    Rotate(document);
    const ino_t before = Inode(path);
    [document saveDocument:nil];
    EXPECT_NE(before, Inode(path));
    EXPECT_EQ(0604u, xptest::FileMode(path) & 07777);
    EXPECT_EQ(std::vector<std::string>({"a.jpg"}), xptest::ListFolder(m_dir.path()));
    EXPECT_FALSE(Framework(document)->GetCommandHistory()->IsModified());
    EXPECT_FALSE([document isDocumentEdited]);
}

TEST_F(ZmDocumentSaveGui, AFailingWriterAnswersNoShowsOneMessageAndLeavesTheFileAlone) {
    struct Case {
        const char* name;
        bool raw;
    } const cases[] = {{"JPEG whose encoding fails", false}, {"WJX whose source has gone", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XpAutoreleasePool pool;
        xptest::TempDir dir;
        const std::string path = dir.file(c.raw ? "IMG.wjx" : "a.jpg");
        ASSERT_TRUE(rawtest::WriteBytes(path, xptest::ReadFile(c.raw ? Wjx("source.wjx") : Jpeg("source.jpg"))));
        const std::vector<uint8_t> before = xptest::ReadFile(path);
        ZmDocument* document = Open(path);
        ASSERT_NE(nil, document);
        if (c.raw) {
            m_responder.Answer(ZfGetString("Warnings/DocumentWrite/ConvertWJXtoWJ2").c_str(), zfPromptOK);
            ASSERT_EQ(0, std::remove(path.c_str()));
        } else {
            Rotate(document);
            ZfDocumentWriter::SetEncodeLimitForTests(16);
        }
        m_recorder.Clear();
        EXPECT_FALSE([document writeWithBackupToFile:Ns(path) ofType:@"JPEG" saveOperation:NSSaveOperation]);
        ZfDocumentWriter::SetEncodeLimitForTests(-1);
        ASSERT_TRUE(zftest::Drain(m_recorder, true));
        EXPECT_EQ(1u, Prompts(zfKindError).size());
        if (c.raw) {
            EXPECT_TRUE(xptest::ListFolder(dir.path()).empty());
        } else {
            EXPECT_EQ(before, xptest::ReadFile(path));
            EXPECT_EQ(std::vector<std::string>({"a.jpg"}), xptest::ListFolder(dir.path()));
            EXPECT_TRUE(Framework(document)->GetCommandHistory()->IsModified());
        }
        EXPECT_EQ(path, Str([document fileName]));
        [document close];
        zmtest::DrainEvents();
    }
}

TEST_F(ZmDocumentSaveGui, AFailedSaveOfAWj2InPlaceLeavesItWholeUnderItsOwnName) {
    ZmDocument* document = Open(Wjx("IMG.wjx"));
    ASSERT_NE(nil, document);
    m_responder.Answer(ZfGetString("Warnings/DocumentWrite/ConvertWJXtoWJ2").c_str(), zfPromptOK);
    [document saveDocument:nil];
    const std::string wj2 = m_dir.file("IMG.WJ2");
    ASSERT_EQ(wj2, Str([document fileName]));
    const std::vector<unsigned char> before = xptest::ReadFile(wj2);
    ASSERT_FALSE(before.empty());

    // Tags of another shot: the raw writer refuses to write the file.
    XpImageIoJpeg jpeg;
    XpSharedPtr<XpTiffTagManager> strange = jpeg.ReadTags(XpString(Jpeg("shot.jpg").c_str()));
    ASSERT_NE(nullptr, strange.get());
    const XpSharedPtr<ZfDocument> framework = Framework(document);
    ASSERT_EQ(0, framework->LockWrite());
    framework->GetImageInformation()->SetTagData(strange);
    framework->UnlockWrite();
    m_recorder.Clear();
    EXPECT_FALSE([document writeWithBackupToFile:Ns(wj2) ofType:@"WJ2" saveOperation:NSSaveOperation]);
    ASSERT_TRUE(zftest::Drain(m_recorder, true));
    EXPECT_EQ(1u, Prompts(zfKindError).size());
    EXPECT_EQ(before, xptest::ReadFile(wj2));
    EXPECT_EQ((std::vector<std::string>{"IMG.WJ2", "IMG.wjx", "shot.jpg"}), xptest::ListFolder(m_dir.path()));
    EXPECT_EQ(wj2, Str([document fileName]));
}

TEST_F(ZmDocumentSaveGui, TheSavePanelKeepsNoClosedDocument) {
    ZmDocument* document = Open(Jpeg("kept.jpg"));
    ASSERT_NE(nil, document);
    NSSavePanel* panel = [NSSavePanel savePanel];
    ASSERT_TRUE([document prepareSavePanel:panel]);
    SavePanelView* accessory = [document _saveAccessory];
    ASSERT_NE(nil, accessory);
    ASSERT_EQ(accessory, [panel accessoryView]);
    ASSERT_EQ(Framework(document).get(), [accessory heldDocument]);

    [document close];
    zmtest::DrainEvents();
    // The platform's panel still shows the closed window's accessory, which
    // no longer keeps the document.
    EXPECT_EQ(accessory, [panel accessoryView]);
    EXPECT_EQ(nullptr, [accessory heldDocument]);
    [panel setAccessoryView:nil];
}

TEST_F(ZmDocumentSaveGui, SaveAsWritesTheChosenTypeAndRemembersTheChoice) {
    const std::string raw = Wjx("IMG.wjx");
    const std::vector<unsigned char> original = xptest::ReadFile(raw);
    ZmDocument* document = Open(raw);
    ASSERT_NE(nil, document);
    NSSavePanel* panel = [NSSavePanel savePanel];
    ASSERT_TRUE([document prepareSavePanel:panel]);
    SavePanelView* accessory = [document _saveAccessory];
    ASSERT_NE(nil, accessory);
    EXPECT_EQ(accessory, [panel accessoryView]);
    [accessory->m_popupType selectItemAtIndex:[accessory->m_popupType indexOfItemWithTag:3]];
    [accessory receivePopupType:accessory->m_popupType];
    [accessory->m_radioBitCount selectCellAtRow:0 column:1];
    [accessory receiveRadioBitCount:accessory->m_radioBitCount];

    // What the platform does once the user pressed OK in the panel.
    const std::string target = m_dir.file("IMG.tif");
    [document saveToURL:[NSURL fileURLWithPath:Ns(target)]
                  ofType:[document fileType]
        forSaveOperation:NSSaveAsOperation
                delegate:document
         didSaveSelector:@selector(documentDidSave:didSave:contextInfo:)
             contextInfo:NULL];
    const std::vector<unsigned char> written = xptest::ReadFile(target);
    ASSERT_GE(written.size(), 4u);
    EXPECT_EQ('I', written[0]);
    EXPECT_EQ('I', written[1]);
    EXPECT_EQ(original, xptest::ReadFile(raw));
    EXPECT_EQ(target, Str([document fileName]));
    EXPECT_TRUE(m_responder.Asked().empty());

    // The choice is remembered for the next save as.
    [accessory _initialize:panel withDocument:&[document GetZfDocumentPtr]->m_pDocument withInitialColorSpace:1];
    EXPECT_EQ(3, [accessory _documentType]);
    EXPECT_EQ(16, [accessory _bitCount]);
}

} // namespace
