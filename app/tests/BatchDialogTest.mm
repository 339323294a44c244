// The batch dialog: the selected raw files in its list and the table rules,
// the prefix cut at 30 characters as it is typed, the saved-settings row
// with and without a parameter pool, the folder sheets, the detail window's
// Cancel and OK with the summary, what a cancelled dialog remembers (the
// three settings files and the control states), the batch command of the
// menu, and a JPEG batch of three WJX files run end to end with the
// progress dialog (the WJX files untouched, no batch document left).
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ApplicationController.h"
#include "BatchDetailWindow.h"
#include "BatchDialogController.h"
#include "FileUtilForMac.h"
#include "ParametersViewController.h"
#include "ProgressDialogController.h"
#include "XpAutoreleasePool.h"
#include "XpPathUtil.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfConfiguration.h"
#include "ZfDevelopmentParameters.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfExportParameters.h"
#include "ZfFrameworkTestKit.h"
#include "ZfNotificationManager.h"
#include "ZmApplication.h"
#include "ZmTestKit.h"

// A stand-in for the open panel at the end of a folder sheet.
@interface ZmBatchChosenFolder : NSObject {
@public
    NSArray* m_folders;
}
- (NSArray*)filenames;
@end

@implementation ZmBatchChosenFolder
- (NSArray*)filenames {
    return m_folders;
}
@end

// What the test reads of a running progress dialog.
@interface ProgressDialogController (BatchDialogTest)
- (double)_zmtestPercent;
- (BOOL)_zmtestLogMode;
@end

@implementation ProgressDialogController (BatchDialogTest)
- (double)_zmtestPercent {
    return m_pViewProgress->GetPercent();
}
- (BOOL)_zmtestLogMode {
    return m_showLog;
}
@end

namespace {

std::string Str(NSString* text) { return text != nil ? std::string([text UTF8String]) : std::string(); }
// The colon form of a path, as older versions showed and remembered it.
std::string Hfs(const std::string& path) { return XpPathToHFS(XpString(path.c_str())).c_str(); }

const char* const kSettingsFiles[] = {"BatchParameterWjx.xml", "BatchParameterJpeg.xml", "BatchParameterTiff.xml"};

// Keeps a weak reference to the document of every document-opened
// notification, so a test can tell whether any of them is still alive.
class OpenedDocuments : public IZfNotificationObserver {
public:
    int OnNotification(XpSharedPtr<ZfNotification> notification) override {
        if (notification->GetCode() != zfNotifyDocumentOpened || notification->GetDocument().get() == nullptr) return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_documents.push_back(XpWeakPtr<ZfDocument>(notification->GetDocument()));
        return 0;
    }
    size_t Count() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_documents.size();
    }
    size_t Alive() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t alive = 0;
        for (const XpWeakPtr<ZfDocument>& document : m_documents)
            if (document.Promote().get() != nullptr) ++alive;
        return alive;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<XpWeakPtr<ZfDocument>> m_documents;
};

// The button of the window (at any depth) that sends `action`; nil when
// there is none.
NSButton* ButtonWithAction(NSView* view, SEL action) {
    if ([view isKindOfClass:[NSButton class]] && sel_isEqual([static_cast<NSButton*>(view) action], action))
        return static_cast<NSButton*>(view);
    NSArray* subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) {
        NSButton* found = ButtonWithAction([subviews objectAtIndex:i], action);
        if (found != nil) return found;
    }
    return nil;
}

// Runs `work` once `window` is the modal window: a stop asked of a nested
// session is only seen on that session's next turn.
void PerformWhenModal(NSWindow* window, std::function<void()> work) {
    zmtest::PerformLater([=] {
        if ([NSApp modalWindow] != window) {
            PerformWhenModal(window, work);
            return;
        }
        work();
    });
}

class BatchDialogGui : public zmtest::DocumentGuiTest {
protected:
    void SetUp() override {
        zmtest::DocumentGuiTest::SetUp();
        ASSERT_NE(nullptr, ZfGetApplication());
        ForgetRemembered();
        ClearPool();
        ZfGetNotificationManager()->AddObserver(&m_recorder);
        ZfGetNotificationManager()->AddObserver(&m_opened);
        m_source = m_dir.file("photos");
        m_target = m_dir.file("converted");
        ASSERT_EQ(0, mkdir(m_source.c_str(), 0755));
        ASSERT_EQ(0, mkdir(m_target.c_str(), 0755));
    }

    void TearDown() override {
        zmtest::DrainEvents();
        EXPECT_TRUE(zftest::Drain(m_recorder));
        (void)ZfGetNotificationManager()->RemoveObserver(&m_opened);
        (void)ZfGetNotificationManager()->RemoveObserver(&m_recorder);
        ClearPool();
        ForgetRemembered();
        zmtest::DocumentGuiTest::TearDown();
    }

    // The remembered control states of the dialog and its settings files go.
    static void ForgetRemembered() {
        NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
        NSString* prefix = [ZfGetString("Strings/Batch/Title").GetNSString() stringByAppendingString:@"-"];
        NSArray* keys = [[defaults dictionaryRepresentation] allKeys];
        for (NSUInteger i = 0; i < [keys count]; ++i)
            if ([[keys objectAtIndex:i] hasPrefix:prefix]) [defaults removeObjectForKey:[keys objectAtIndex:i]];
        for (const char* name : kSettingsFiles) (void)remove(SettingsFile(name).c_str());
    }
    static std::string SettingsFile(const char* name) {
        NSString* folder = [FileUtilForMac _getPreferencePath:NO];
        return folder != nil ? Str(folder) + "/" + name : std::string();
    }
    static ZfConfiguration* Configuration() { return ZfGetApplication()->GetConfiguration(); }
    static void ClearPool() {
        while (Configuration()->GetParameterPoolCount() > 0) Configuration()->RemoveParameterPoolEntry(0);
    }
    static void AddPoolEntry(const char* name) {
        ZfDevelopmentParameters params;
        params.SetName(name);
        (void)Configuration()->AddParameterPoolEntry(params);
    }

    // A dialog as the batch command makes it: the files, the folder, then
    // _initialize. Autoreleased.
    BatchDialogController* NewDialog(const std::vector<std::string>& files, const std::string& folder) {
        BatchDialogController* dialog = [BatchDialogController _create];
        if (dialog == nil) return nil;
        std::vector<XpString> paths;
        for (const std::string& file : files) paths.push_back(XpString(file.c_str()));
        XpString path(folder.c_str());
        [dialog _setFilePaths:&paths];
        [dialog _setFolderPath:&path];
        [dialog _initialize];
        return dialog;
    }

    static void SelectType(BatchDialogController* dialog, int type) {
        [[dialog popupFileType] selectItemAtIndex:[[dialog popupFileType] indexOfItemWithTag:type]];
        [dialog _receivePopupFileType:[dialog popupFileType]];
    }
    static std::string Summary(BatchDialogController* dialog) {
        return Str([[dialog textCurrentParameter] stringValue]);
    }
    static std::string Joined(const XpString& a, const XpString& b) {
        return std::string(a.c_str()) + " " + b.c_str();
    }

    zftest::RecordingObserver m_recorder;
    OpenedDocuments m_opened;
    std::string m_source;
    std::string m_target;
};

TEST_F(BatchDialogGui, TheListShowsTheSelectedRawFilesOnlySelectableWhileTheyAreTheSource) {
    const std::string a = Wjx("photos/A.WJX", 32, 24);
    const std::string b = Wjx("photos/b 2.wjx", 32, 24);
    const std::string jpeg = Jpeg("photos/C.JPG");
    XpAutoreleasePool pool;
    BatchDialogController* dialog = NewDialog({a, jpeg, b}, m_source);
    ASSERT_NE(nil, dialog);
    NSTableView* table = [dialog tableSelectedFiles];

    ASSERT_EQ(2, [dialog numberOfRowsInTableView:table]);
    EXPECT_EQ("A.WJX", Str([dialog tableView:table objectValueForTableColumn:nil row:0]));
    EXPECT_EQ("b 2.wjx", Str([dialog tableView:table objectValueForTableColumn:nil row:1]));
    EXPECT_EQ(nil, [dialog tableView:table objectValueForTableColumn:nil row:2]);
    EXPECT_EQ(nil, [dialog tableView:table objectValueForTableColumn:nil row:-1]);

    // The browser's folder in both fields; the folder is the source at
    // first.
    EXPECT_EQ(m_source, Str([[dialog editSourceFolder] stringValue]));
    EXPECT_EQ(m_source, Str([[dialog editTargetFolder] stringValue]));
    EXPECT_EQ(NSOnState, [[dialog radioSourceFolder] state]);
    EXPECT_EQ(NSOffState, [[dialog radioSelectedFiles] state]);
    EXPECT_TRUE([[dialog editSourceFolder] isEnabled]);
    ASSERT_EQ(3, [[dialog popupFileType] numberOfItems]);
    for (int tag = 1; tag <= 3; ++tag) EXPECT_EQ(tag - 1, [[dialog popupFileType] indexOfItemWithTag:tag]);

    NSTextFieldCell* cell = [[[NSTextFieldCell alloc] initTextCell:@""] autorelease];
    struct Mode {
        NSButton* radio;
        SEL action;
        BOOL selectable;
        BOOL folderEnabled;
    };
    const Mode modes[] = {
        {[dialog radioSelectedFiles], @selector(_receiveRadioSelectedFolder:), YES, NO},
        {[dialog radioSourceFolder], @selector(_receiveRadioSourceFolder:), NO, YES},
    };
    for (const Mode& m : modes) {
        [m.radio performClick:nil];
        EXPECT_EQ(NSOnState, [m.radio state]);
        EXPECT_EQ(m.selectable, [[dialog radioSelectedFiles] state] == NSOnState);
        EXPECT_EQ(!m.selectable, [[dialog radioSourceFolder] state] == NSOnState);
        EXPECT_EQ(m.selectable, [dialog tableView:table shouldSelectRow:0]);
        EXPECT_EQ(m.folderEnabled, [[dialog editSourceFolder] isEnabled]);
        EXPECT_EQ(m.folderEnabled, [[dialog buttonBrowseSourceFolder] isEnabled]);
        EXPECT_EQ(m.folderEnabled, [[dialog checkIncludeSubFolders] isEnabled]);
        [dialog tableView:table willDisplayCell:cell forTableColumn:nil row:0];
        NSColor* colour = [[cell textColor] colorUsingColorSpaceName:NSCalibratedWhiteColorSpace];
        if (m.selectable) {
            EXPECT_EQ(0.0, [colour whiteComponent]);
        } else {
            EXPECT_GT([colour whiteComponent], 0.0);
        }
    }
}

TEST_F(BatchDialogGui, ThePrefixIsCutToThirtyCharactersAsItIsTyped) {
    XpAutoreleasePool pool;
    BatchDialogController* dialog = NewDialog({}, m_source);
    ASSERT_NE(nil, dialog);
    EXPECT_FALSE([[dialog editPrefixName] isEnabled]);
    [[dialog radioUseName] selectCellAtRow:1 column:0];
    [dialog _receiveRadioUseName:[dialog radioUseName]];
    ASSERT_TRUE([[dialog editPrefixName] isEnabled]);

    NSWindow* window = [dialog window];
    [window orderFront:nil];
    ASSERT_TRUE([window makeFirstResponder:[dialog editPrefixName]]);
    NSText* editor = [[dialog editPrefixName] currentEditor];
    ASSERT_NE(nil, editor);
    // Typed one key at a time through the field editor, as the keyboard
    // types: each key reports its change to the field's delegate.
    const std::string typed = "Holiday_in_the_mountains_2026_XY";
    for (char c : typed) [editor insertText:[NSString stringWithFormat:@"%c", c]];
    EXPECT_EQ(typed.substr(0, 30), Str([editor string]));
    EXPECT_EQ(typed.substr(0, 30), Str([[dialog editPrefixName] stringValue]));
    // Still editing, with the insertion point at the end.
    EXPECT_EQ(editor, [[dialog editPrefixName] currentEditor]);
    EXPECT_EQ(30u, [editor selectedRange].location);
    [window orderOut:nil];
}

TEST_F(BatchDialogGui, TheSavedSettingsRowNeedsAPoolEvenWhenItWasRemembered) {
    {
        // Remembered with the saved-settings row selected.
        XpAutoreleasePool pool;
        AddPoolEntry("Evening");
        BatchDialogController* dialog = NewDialog({}, m_source);
        ASSERT_NE(nil, dialog);
        [[dialog radioUseParameter] selectCellAtRow:1 column:0];
        [dialog _receiveRadioUseParameter:[dialog radioUseParameter]];
        [[dialog window] close];
        ClearPool();
    }
    {
        XpAutoreleasePool pool;
        BatchDialogController* dialog = NewDialog({}, m_source);
        ASSERT_NE(nil, dialog);
        EXPECT_EQ(0, [[dialog radioUseParameter] selectedRow]);
        EXPECT_FALSE([[[dialog radioUseParameter] cellAtRow:1 column:0] isEnabled]);
        EXPECT_FALSE([[dialog popupSavedParameter] isEnabled]);
        EXPECT_FALSE([[dialog buttonViewParameter] isEnabled]);
        EXPECT_EQ(0, [[dialog popupSavedParameter] numberOfItems]);
        // The row chosen anyway applies nothing: the viewer does not open.
        [[dialog radioUseParameter] selectCellAtRow:1 column:0];
        [dialog _receiveViewParameter:nil];
        EXPECT_EQ(nil, [NSApp modalWindow]);
        [[dialog radioUseParameter] selectCellAtRow:1 column:0];
        [[dialog window] close];
    }
    {
        // With a pool, the remembered row and entry come back.
        XpAutoreleasePool pool;
        AddPoolEntry("Morning");
        AddPoolEntry("Evening");
        BatchDialogController* dialog = NewDialog({}, m_source);
        ASSERT_NE(nil, dialog);
        EXPECT_EQ(1, [[dialog radioUseParameter] selectedRow]);
        EXPECT_TRUE([[[dialog radioUseParameter] cellAtRow:1 column:0] isEnabled]);
        EXPECT_TRUE([[dialog popupSavedParameter] isEnabled]);
        EXPECT_TRUE([[dialog buttonViewParameter] isEnabled]);
        ASSERT_EQ(2, [[dialog popupSavedParameter] numberOfItems]);
        EXPECT_EQ("Morning", Str([[dialog popupSavedParameter] itemTitleAtIndex:0]));
        EXPECT_EQ("Evening", Str([[dialog popupSavedParameter] titleOfSelectedItem]));

        // View shows the selected entry in the parameters viewer.
        zmtest::ModalGuard guard;
        std::string shown;
        zmtest::PerformWhen look(
            [] { return [[[NSApp modalWindow] delegate] isKindOfClass:[ParametersViewController class]]; }, [&] {
            NSWindow* viewer = [NSApp modalWindow];
            NSArray* views = [[viewer contentView] subviews];
            for (NSUInteger i = 0; i < [views count]; ++i) {
                id view = [views objectAtIndex:i];
                if ([view isKindOfClass:[NSTextField class]] && [[view stringValue] length] > 0 && shown.empty())
                    shown = Str([view stringValue]);
            }
            [viewer performClose:nil];
        });
        [dialog _receiveViewParameter:nil];
        EXPECT_FALSE(guard.Fired());
        EXPECT_EQ("Evening", shown);
        [[dialog window] close];
    }
}

TEST_F(BatchDialogGui, AChosenFolderFillsItsFieldAndAnEmptyTarget) {
    struct Case {
        const char* name;
        intptr_t sheet;  // 0 source, 1 target
        int returnCode;
        const char* typedTarget;
        bool sourceChanges;
        bool targetChanges;
    };
    const Case cases[] = {
        {"source, empty target", 0, NSOKButton, "", true, true},
        {"source, target typed", 0, NSOKButton, "/elsewhere", true, false},
        {"target", 1, NSOKButton, "/elsewhere", false, true},
        {"cancelled", 0, NSCancelButton, "", false, false},
    };
    const std::string chosen = m_target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XpAutoreleasePool pool;
        BatchDialogController* dialog = NewDialog({}, m_source);
        ASSERT_NE(nil, dialog);
        [[dialog editTargetFolder] setStringValue:zmtest::Ns(c.typedTarget)];
        ZmBatchChosenFolder* panel = [[[ZmBatchChosenFolder alloc] init] autorelease];
        panel->m_folders = [NSArray arrayWithObject:zmtest::Ns(chosen)];
        [dialog _folderPanelDidEnd:static_cast<NSOpenPanel*>(static_cast<id>(panel))
                        returnCode:c.returnCode
                       contextInfo:reinterpret_cast<void*>(c.sheet)];
        EXPECT_EQ(c.sourceChanges ? chosen : m_source, Str([[dialog editSourceFolder] stringValue]));
        EXPECT_EQ(c.targetChanges ? chosen : std::string(c.typedTarget),
                  Str([[dialog editTargetFolder] stringValue]));
    }
}

TEST_F(BatchDialogGui, TheDetailWindowChangesTheSettingsOnlyOnOk) {
    XpAutoreleasePool pool;
    BatchDialogController* dialog = NewDialog({}, m_source);
    ASSERT_NE(nil, dialog);
    BatchDetailWindow* detail = [dialog detailWindow];
    const XpString srgb = ZfGetString("Strings/ColorSpace/sRGB");
    const XpString adobe = ZfGetString("Strings/ColorSpace/AdobeRGB");

    // WJ2 has no settings to show.
    SelectType(dialog, ZfExportParameters::kTypeRaw);
    EXPECT_FALSE([[dialog buttonDetail] isEnabled]);
    EXPECT_EQ("", Summary(dialog));

    // TIFF with the defaults: 8 bits, sRGB. The window shows them with the
    // quality disabled; Cancel keeps them, OK takes the changes.
    SelectType(dialog, ZfExportParameters::kTypeTiff);
    EXPECT_TRUE([[dialog buttonDetail] isEnabled]);
    const std::string tiffBefore = Joined(ZfFormatString("Strings/BitCount", 8), srgb);
    EXPECT_EQ(tiffBefore, Summary(dialog));
    struct Run {
        SEL button;
        std::string expected;
    };
    const Run runs[] = {
        {@selector(receiveCancel:), tiffBefore},
        {@selector(_receiveOk:), Joined(ZfFormatString("Strings/BitCount", 16), adobe)},
    };
    for (const Run& run : runs) {
        zmtest::ModalGuard guard;
        bool shown = false;
        zmtest::PerformWhen change([&] { return [NSApp modalWindow] == detail; }, [&] {
            shown = [[detail radioBitCount] selectedColumn] == 0 &&
                    [[detail radioBitCount] isEnabled] && ![[detail popupQuality] isEnabled] &&
                    [[detail popupColorSpace] indexOfSelectedItem] == 0;
            [[detail radioBitCount] selectCellAtRow:0 column:1];
            [[detail popupColorSpace] selectItemAtIndex:1];
            [ButtonWithAction([detail contentView], run.button) performClick:nil];
        });
        [dialog _receiveDetail:nil];
        EXPECT_FALSE(guard.Fired());
        EXPECT_TRUE(shown);
        EXPECT_FALSE([detail isVisible]);
        EXPECT_EQ(run.expected, Summary(dialog));
    }

    // JPEG: colour space and quality, the bit depth disabled.
    SelectType(dialog, ZfExportParameters::kTypeJpeg);
    EXPECT_EQ(Joined(srgb, ZfGetString("Strings/Quality/HighName")), Summary(dialog));
    zmtest::ModalGuard guard;
    bool shown = false;
    zmtest::PerformWhen change([&] { return [NSApp modalWindow] == detail; }, [&] {
        shown = ![[detail radioBitCount] isEnabled] && [[detail popupQuality] isEnabled] &&
                [[detail popupQuality] indexOfSelectedItem] == 2;
        [[detail popupQuality] selectItemAtIndex:3];
        [[detail popupColorSpace] selectItemAtIndex:1];
        [ButtonWithAction([detail contentView], @selector(_receiveOk:)) performClick:nil];
    });
    [dialog _receiveDetail:nil];
    EXPECT_FALSE(guard.Fired());
    EXPECT_TRUE(shown);
    EXPECT_EQ(Joined(adobe, ZfGetString("Strings/Quality/MaxName")), Summary(dialog));
}

TEST_F(BatchDialogGui, CancelStillRemembersTheSettingsFilesAndTheControls) {
    {
        XpAutoreleasePool pool;
        BatchDialogController* dialog = NewDialog({}, m_source);
        ASSERT_NE(nil, dialog);
        SelectType(dialog, ZfExportParameters::kTypeJpeg);
        [[dialog checkIncludeSubFolders] setState:NSOnState];
        [[dialog radioUseName] selectCellAtRow:1 column:0];
        [dialog _receiveRadioUseName:nil];
        [[dialog editPrefixName] setStringValue:@"Trip_"];
        // The colon form in which older versions remembered a folder.
        [[dialog editTargetFolder] setStringValue:zmtest::Ns(Hfs(m_target))];
        zmtest::ModalGuard guard;
        zmtest::PerformLater([&] { [ButtonWithAction([[dialog window] contentView], @selector(_receiveCancel:))
                                       performClick:nil]; });
        (void)[NSApp runModalForWindow:[dialog window]];
        EXPECT_FALSE(guard.Fired());
        EXPECT_FALSE([[dialog window] isVisible]);
    }
    for (int type = 1; type <= 3; ++type) {
        const std::string path = SettingsFile(kSettingsFiles[type - 1]);
        SCOPED_TRACE(path);
        ZfExportParameters params;
        ASSERT_EQ(0, params.LoadFromFile(XpString(path.c_str())));
        EXPECT_EQ(type, params.GetType());
    }

    // A new dialog comes back as it was left; the remembered folder wins
    // over the browser's, and shows as this platform writes paths.
    XpAutoreleasePool pool;
    BatchDialogController* dialog = NewDialog({}, m_source);
    ASSERT_NE(nil, dialog);
    EXPECT_EQ(ZfExportParameters::kTypeJpeg, [[[dialog popupFileType] selectedItem] tag]);
    EXPECT_EQ(NSOnState, [[dialog checkIncludeSubFolders] state]);
    EXPECT_EQ(1, [[dialog radioUseName] selectedRow]);
    EXPECT_TRUE([[dialog editPrefixName] isEnabled]);
    EXPECT_EQ("Trip_", Str([[dialog editPrefixName] stringValue]));
    EXPECT_EQ(m_target, Str([[dialog editTargetFolder] stringValue]));
    EXPECT_EQ(m_source, Str([[dialog editSourceFolder] stringValue]));
}

TEST_F(BatchDialogGui, TheBatchCommandRunsTheDialogUntilItCloses) {
    id controller = ApplicationDelegate();
    ASSERT_TRUE([controller respondsToSelector:@selector(receiveBatch:)]);
    zmtest::ModalGuard guard;
    std::string title;
    zmtest::PerformWhen cancel([] { return [[[NSApp modalWindow] delegate] isKindOfClass:[BatchDialogController class]]; },
                               [&] {
        NSWindow* modal = [NSApp modalWindow];
        title = Str([modal title]);
        [ButtonWithAction([modal contentView], @selector(_receiveCancel:)) performClick:nil];
    });
    [controller receiveBatch:nil];
    EXPECT_FALSE(guard.Fired());
    EXPECT_EQ(ZfGetString("Strings/Batch/Title").c_str(), title);
    EXPECT_EQ(nil, [NSApp modalWindow]);
}

// What the progress dialog of a finished run showed.
struct RunOutcome {
    bool guardFired = true;
    double percent = -1;
    BOOL logMode = NO;
    NSInteger logLines = -1;
};

// Save runs the progress dialog over the batch dialog; once the run has
// ended, Close ends the progress dialog and Cancel the batch dialog.
RunOutcome RunBatch(BatchDialogController* dialog, zftest::RecordingObserver& recorder) {
    RunOutcome outcome;
    NSWindow* window = [dialog window];
    zmtest::ModalGuard guard;
    zmtest::PerformLater([&] { [[dialog buttonSave] performClick:nil]; });
    std::thread watcher([&] {
        if (!recorder.WaitFor(zfKindInternal, zfNotifyBatchComplete)) return;
        EXPECT_TRUE(zftest::Drain(recorder));
        zmtest::PerformLater([&] {
            NSWindow* progressWindow = [NSApp modalWindow];
            NSButton* close = ButtonWithAction([progressWindow contentView], @selector(receiveClose:));
            ProgressDialogController* progress = static_cast<ProgressDialogController*>([close target]);
            outcome.percent = [progress _zmtestPercent];
            outcome.logMode = [progress _zmtestLogMode];
            outcome.logLines = [progress numberOfRowsInTableView:nil];
            [close performClick:nil];
            PerformWhenModal(window, [&] {
                [ButtonWithAction([window contentView], @selector(_receiveCancel:)) performClick:nil];
            });
        });
    });
    (void)[NSApp runModalForWindow:window];
    watcher.join();
    outcome.guardFired = guard.Fired();
    return outcome;
}

TEST_F(BatchDialogGui, AJpegBatchOfThreeWjxFilesWritesThreeJpegsAndLeavesNothingOpen) {
    const std::vector<std::string> names = {"A.WJX", "B.WJX", "C.WJX"};
    std::vector<std::vector<unsigned char>> before;
    for (const std::string& name : names) before.push_back(xptest::ReadFile(Wjx("photos/" + name)));
    (void)Jpeg("photos/D.JPG");

    {
        XpAutoreleasePool pool;
        BatchDialogController* dialog = NewDialog({}, m_source);
        ASSERT_NE(nil, dialog);
        SelectType(dialog, ZfExportParameters::kTypeJpeg);
        // The colon form of older versions is still taken.
        [[dialog editTargetFolder] setStringValue:zmtest::Ns(Hfs(m_target))];
        const RunOutcome outcome = RunBatch(dialog, m_recorder);
        EXPECT_FALSE(outcome.guardFired);
        EXPECT_EQ(100.0, outcome.percent);
        EXPECT_TRUE(outcome.logMode);
        // Per file its start and its end, then the batch's end.
        EXPECT_EQ(7, outcome.logLines);
    }

    EXPECT_EQ((std::vector<std::string>{"A.JPG", "B.JPG", "C.JPG"}), xptest::ListFolder(m_target));
    for (const char* name : {"A.JPG", "B.JPG", "C.JPG"}) {
        const std::vector<unsigned char> jpeg = xptest::ReadFile(m_target + "/" + name);
        ASSERT_GT(jpeg.size(), 2u) << name;
        EXPECT_EQ(0xFF, jpeg[0]);
        EXPECT_EQ(0xD8, jpeg[1]);
    }
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(before[i], xptest::ReadFile(m_source + "/" + names[i])) << names[i];
    EXPECT_EQ(3, m_recorder.Count(zfKindInternal, zfNotifyDocumentSaved));
    EXPECT_EQ(0, m_recorder.Count(zfKindInternal, zfNotifyBatchItemFailed));

    // The dialog has gone with its view model: no document of the run lives.
    EXPECT_EQ(3u, m_opened.Count());
    EXPECT_TRUE(zftest::Drain(m_recorder));
    EXPECT_TRUE(zmtest::RunUntil([&] { return m_opened.Alive() == 0; })) << m_opened.Alive();
    EXPECT_EQ(0, ZfGetDocumentManager()->GetDocumentCount());
}

// A ':' is an ordinary character of a name here: folders and files holding
// one are shown as the file system holds them (the colon form showed
// "Root:...:time 12/30" and "a/b.wjx"), a typed folder path and a prefix
// holding one are taken as typed (the prefix "t:" was refused as holding a
// '/'), and the files are written under those names.
TEST_F(BatchDialogGui, NamesAndFoldersHoldingAColonAreShownAndTakenAsTheyAre) {
    const std::string source = m_dir.file("time 12:30");
    const std::string target = m_dir.file("out 12:30");
    ASSERT_EQ(0, mkdir(source.c_str(), 0755));
    ASSERT_EQ(0, mkdir(target.c_str(), 0755));
    const std::string raw = Wjx("time 12:30/a:b.wjx", 32, 24);

    {
        XpAutoreleasePool pool;
        BatchDialogController* dialog = NewDialog({raw}, source);
        ASSERT_NE(nil, dialog);
        EXPECT_EQ(source, Str([[dialog editSourceFolder] stringValue]));
        EXPECT_EQ(source, Str([[dialog editTargetFolder] stringValue]));
        EXPECT_EQ("a:b.wjx",
                  Str([dialog tableView:[dialog tableSelectedFiles] objectValueForTableColumn:nil row:0]));
        // A folder chosen in the sheet.
        ZmBatchChosenFolder* panel = [[[ZmBatchChosenFolder alloc] init] autorelease];
        panel->m_folders = [NSArray arrayWithObject:zmtest::Ns(target + "/")];
        [dialog _folderPanelDidEnd:static_cast<NSOpenPanel*>(static_cast<id>(panel))
                        returnCode:NSOKButton
                       contextInfo:reinterpret_cast<void*>(1)];
        EXPECT_EQ(target, Str([[dialog editTargetFolder] stringValue]));
    }

    XpAutoreleasePool pool;
    BatchDialogController* dialog = NewDialog({}, source);
    ASSERT_NE(nil, dialog);
    SelectType(dialog, ZfExportParameters::kTypeJpeg);
    [[dialog editTargetFolder] setStringValue:zmtest::Ns(target + "/")];
    [[dialog radioUseName] selectCellAtRow:1 column:0];
    [dialog _receiveRadioUseName:nil];
    [[dialog editPrefixName] setStringValue:@"t:"];
    const RunOutcome outcome = RunBatch(dialog, m_recorder);
    EXPECT_FALSE(outcome.guardFired);
    EXPECT_EQ(100.0, outcome.percent);
    EXPECT_EQ((std::vector<std::string>{"t:00001.JPG"}), xptest::ListFolder(target));
    EXPECT_EQ(1, m_recorder.Count(zfKindInternal, zfNotifyDocumentSaved));
}

} // namespace
