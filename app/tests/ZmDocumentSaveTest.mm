// Saving image documents through the platform's save sequence with the
// framework's writers: a WJX file saved as a WJ2 beside it (asked first,
// with a second question before an existing WJ2 is replaced), save as onto
// the own file in another letter case, a save as the document goes on with
// and one that only exports (what the window, the information palette and
// the next save then refer to), a target open in another window, the
// replaced file's permission bits, and writers that fail. The framework's
// prompts are answered by a scripted responder in place of the message
// dialog.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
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
#include "ZfViewInformation.h"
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

// Every file of a folder with its bytes.
std::map<std::string, std::vector<unsigned char>> Contents(const std::string& folder) {
    std::map<std::string, std::vector<unsigned char>> files;
    for (const std::string& name : xptest::ListFolder(folder)) files[name] = xptest::ReadFile(folder + "/" + name);
    return files;
}

// The information palette's model, attached to one document; it rebuilds
// its rows whenever that document's image is redrawn (after every save).
class InformationRows {
public:
    explicit InformationRows(const XpSharedPtr<ZfDocument>& document) : m_view(new ZfViewInformation()) {
        m_view->StartObserving();
        m_view->SetDocument(document);
    }
    ~InformationRows() {
        m_view->SetDocument(XpSharedPtr<ZfDocument>());
        m_view->Dispose();
    }
    InformationRows(const InformationRows&) = delete;
    InformationRows& operator=(const InformationRows&) = delete;

    // "<name> | <type>": rows 0 and 1.
    std::string NameAndType() const {
        const std::vector<ZfViewInformation::TagDataPair> rows = m_view->GetRows();
        if (rows.size() < 2) return "";
        return std::string(rows[0].valueText.c_str()) + " | " + rows[1].valueText.c_str();
    }

private:
    ZfViewInformation* m_view;  // disposed, not deleted
};

class ZmDocumentSaveGui : public ::testing::Test {
protected:
    void SetUp() override {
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

    std::string Tiff(const std::string& name) {
        const std::string path = m_dir.file(name);
        EXPECT_TRUE(zftest::WriteTiff(path, zftest::TiffFixture()));
        return path;
    }

    // What the platform does for a save as once the user chose the type in
    // the panel's accessory and pressed OK with `path` as the name.
    static void SaveAs(ZmDocument* document, const std::string& path, int type) {
        NSSavePanel* panel = [NSSavePanel savePanel];
        ASSERT_TRUE([document prepareSavePanel:panel]);
        SavePanelView* accessory = [document _saveAccessory];
        ASSERT_NE(nil, accessory);
        const NSInteger index = [[accessory popupType] indexOfItemWithTag:type];
        ASSERT_GE(index, 0);
        [[accessory popupType] selectItemAtIndex:index];
        [accessory receivePopupType:[accessory popupType]];
        PressOk(document, path);
    }

    // What the platform does once the user pressed OK in the save panel
    // with `path` as the name.
    static void PressOk(ZmDocument* document, const std::string& path) {
        [document saveToURL:[NSURL fileURLWithPath:Ns(path)]
                      ofType:[document fileType]
            forSaveOperation:NSSaveAsOperation
                    delegate:document
             didSaveSelector:@selector(documentDidSave:didSave:contextInfo:)
                 contextInfo:NULL];
    }

    static std::string Title(ZmDocument* document) {
        NSArray* controllers = [document windowControllers];
        return [controllers count] == 1 ? Str([[[controllers objectAtIndex:0] window] title]) : std::string();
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
    InformationRows information(Framework(document));
    const std::string convert = ZfGetString("Warnings/DocumentWrite/ConvertWJXtoWJ2").c_str();
    m_responder.Answer(convert, zfPromptOK);

    [document saveDocument:nil];
    const std::string wj2 = m_dir.file("IMG.WJ2");
    // The information palette names the WJ2 and its type.
    const std::string shown = std::string("IMG.WJ2 | ") + ZfGetString("Strings/FileFilter/Wj2/Type").c_str();
    EXPECT_TRUE(zmtest::RunUntil([&] { return information.NameAndType() == shown; })) << information.NameAndType();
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
    [[accessory popupType] selectItemAtIndex:[[accessory popupType] indexOfItemWithTag:3]];
    [accessory receivePopupType:[accessory popupType]];
    [[accessory radioBitCount] selectCellAtRow:0 column:1];
    [accessory receiveRadioBitCount:[accessory radioBitCount]];

    const std::string target = m_dir.file("IMG.tif");
    PressOk(document, target);
    const std::vector<unsigned char> written = xptest::ReadFile(target);
    ASSERT_GE(written.size(), 4u);
    EXPECT_EQ('I', written[0]);
    EXPECT_EQ('I', written[1]);
    EXPECT_EQ(original, xptest::ReadFile(raw));
    // A raw document does not read a TIFF as its own: it stays on its file.
    EXPECT_EQ(raw, Str([document fileName]));
    EXPECT_TRUE(m_responder.Asked().empty());

    // The choice is remembered for the next save as.
    [accessory _initialize:panel withDocument:&[document GetZfDocumentPtr]->m_pDocument withInitialColorSpace:1];
    EXPECT_EQ(3, [accessory _documentType]);
    EXPECT_EQ(16, [accessory _bitCount]);
}

// A save as into a file the document reads as its own kind (a raw
// document into a WJ2, a JPEG into a JPEG, a TIFF into a TIFF): the window,
// the document's path and name, its saved state, the information palette
// and the next save all go on with the file just written; the file it came
// from stays as it was.
TEST_F(ZmDocumentSaveGui, ASaveAsOfTheOwnKindGoesOnWithTheFileWritten) {
    struct Case {
        const char* source;
        const char* target;
        int type;
        const char* typeKey;
    } const cases[] = {
        {"IMG.wjx", "b.wj2", 1, "Strings/FileFilter/Wj2/Type"},
        {"a.jpg", "b.jpg", 2, "Strings/FileFilter/Jpeg/Type"},
        {"a.tif", "b.tif", 3, "Strings/FileFilter/Tiff/Type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        XpAutoreleasePool pool;
        xptest::TempDir dir;
        const std::string made = c.type == 1 ? Wjx(c.source) : c.type == 2 ? Jpeg(c.source) : Tiff(c.source);
        const std::string source = dir.file(c.source);
        ASSERT_TRUE(rawtest::WriteBytes(source, xptest::ReadFile(made)));
        const std::string target = dir.file(c.target);
        ZmDocument* document = Open(source);
        ASSERT_NE(nil, document);
        const XpSharedPtr<ZfDocument> framework = Framework(document);
        InformationRows information(framework);
        Rotate(document);
        const auto before = Contents(dir.path());
        // The hint the open posted (a JPEG's or a TIFF's) is asked before
        // the count is taken, not during the saves.
        ASSERT_TRUE(zftest::Drain(m_recorder, true));
        const std::vector<std::string> askedBefore = m_responder.Asked();

        SaveAs(document, target, c.type);
        std::map<std::string, std::vector<unsigned char>> after = Contents(dir.path());
        ASSERT_EQ(1u, after.count(c.target));
        after.erase(c.target);
        EXPECT_EQ(before, after) << "only the new file is written";
        EXPECT_EQ(target, Str([document fileName]));
        EXPECT_EQ(target, std::string(framework->GetPath().c_str()));
        EXPECT_EQ(c.target, std::string(framework->GetName().c_str()));
        EXPECT_NE(std::string::npos, Title(document).find(c.target)) << Title(document);
        EXPECT_FALSE(framework->GetCommandHistory()->IsModified());
        EXPECT_FALSE([document isDocumentEdited]);
        const std::string shown = std::string(c.target) + " | " + ZfGetString(c.typeKey).c_str();
        EXPECT_TRUE(zmtest::RunUntil([&] { return information.NameAndType() == shown; }))
            << information.NameAndType();

        // Changed again and saved: the new file is written in place, nothing
        // else, and nothing is asked.
        Rotate(document);
        const ino_t first = Inode(target);
        const auto saved = Contents(dir.path());
        [document saveDocument:nil];
        EXPECT_NE(first, Inode(target));
        after = Contents(dir.path());
        EXPECT_NE(saved.at(c.target), after[c.target]);
        after[c.target] = saved.at(c.target);
        EXPECT_EQ(saved, after) << "only the document's file is written";
        EXPECT_EQ(askedBefore, m_responder.Asked());
        EXPECT_EQ(target, Str([document fileName]));
        EXPECT_FALSE([document isDocumentEdited]);
        [document close];
        zmtest::DrainEvents();
    }
}

// A save as into a file the document does not read as its own kind (a raw
// document into a JPEG, a JPEG into a TIFF) exports: the document, its
// window and its unsaved state stay with the file it came from, and the
// next save writes that document's own file, never the export.
TEST_F(ZmDocumentSaveGui, ASaveAsOfAnotherKindLeavesTheDocumentOnItsFile) {
    struct Case {
        const char* source;
        const char* exported;
        int type;
        const char* savedAs;  // what the next save writes
    } const cases[] = {
        {"IMG.wjx", "a.jpg", 2, "IMG.WJ2"},
        {"a.jpg", "t.tif", 3, "a.jpg"},
    };
    const std::string convert = ZfGetString("Warnings/DocumentWrite/ConvertWJXtoWJ2").c_str();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exported);
        XpAutoreleasePool pool;
        xptest::TempDir dir;
        const bool raw = std::string(c.source) == "IMG.wjx";
        const std::string source = dir.file(c.source);
        ASSERT_TRUE(rawtest::WriteBytes(source, xptest::ReadFile(raw ? Wjx(c.source) : Jpeg(c.source))));
        const std::vector<unsigned char> original = xptest::ReadFile(source);
        ZmDocument* document = Open(source);
        ASSERT_NE(nil, document);
        const XpSharedPtr<ZfDocument> framework = Framework(document);
        Rotate(document);
        // The hint the open of a JPEG posted is asked before the count is
        // taken, not during the saves.
        ASSERT_TRUE(zftest::Drain(m_recorder, true));
        const size_t askedBefore = m_responder.Asked().size();

        SaveAs(document, dir.file(c.exported), c.type);
        const std::vector<unsigned char> exported = xptest::ReadFile(dir.file(c.exported));
        EXPECT_FALSE(exported.empty());
        EXPECT_EQ(source, Str([document fileName]));
        EXPECT_EQ(source, std::string(framework->GetPath().c_str()));
        EXPECT_EQ(c.source, std::string(framework->GetName().c_str()));
        EXPECT_EQ(std::string::npos, Title(document).find(c.exported)) << Title(document);
        EXPECT_NE(std::string::npos, Title(document).find(c.source)) << Title(document);
        EXPECT_TRUE(framework->GetCommandHistory()->IsModified());
        EXPECT_TRUE([document isDocumentEdited]);
        EXPECT_EQ(original, xptest::ReadFile(source));

        if (raw) m_responder.Answer(convert, zfPromptOK);
        [document saveDocument:nil];
        const std::vector<std::string> asked = m_responder.Asked();
        EXPECT_EQ(raw ? std::vector<std::string>{convert} : std::vector<std::string>{},
                  std::vector<std::string>(asked.begin() + static_cast<long>(askedBefore), asked.end()));
        EXPECT_EQ(exported, xptest::ReadFile(dir.file(c.exported))) << "the export is left alone";
        EXPECT_EQ(dir.file(c.savedAs), Str([document fileName]));
        EXPECT_FALSE([document isDocumentEdited]);
        std::vector<std::string> files = {c.source, c.exported};
        if (raw) files.push_back(c.savedAs);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, xptest::ListFolder(dir.path()));
        [document close];
        zmtest::DrainEvents();
    }
}

} // namespace
