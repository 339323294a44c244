// Files and folders named when the program starts (the command line, a file
// manager's "Open with"), handed to the application as the platform hands
// them on: a folder shows in the browser, an image opens in its window, and
// a name that cannot be opened gets one message that names it and says why.
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSServicesManager.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "BrowserController.h"
#include "BrowserMainViewController.h"
#include "XpFileOperation.h"
#include "XpResult.h"
#include "XpTestSupport.h"
#include "ZbCoreSettings.h"
#include "ZbSettingsTestKit.h"
#include "ZfApplication.h"
#include "ZfNotification.h"
#include "ZmDocument.h"
#include "ZmTestKit.h"

namespace {

// What the recorder has seen, shared with the steps it queued (they may run
// after the recorder has gone).
struct RecorderState {
    bool alive = true;
    bool queued = false;
    std::vector<std::string> texts;
    // The dialog last ended and its texts: it may still be on its way out.
    NSWindow* ended = nil;
    std::string endedTexts;
};

void CollectTexts(NSView* view, std::string* into) {
    if ([view isKindOfClass:[NSTextField class]]) {
        NSString* text = [static_cast<NSTextField*>(view) stringValue];
        if ([text length] > 0) *into += std::string(into->empty() ? "" : " | ") + [text UTF8String];
    }
    NSArray* subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) CollectTexts([subviews objectAtIndex:i], into);
}

// Records the dialog that runs (once) and ends it with OK; inside the
// dialog's session, so that no dialog is ended unrecorded.
void RecordAndEnd(const std::shared_ptr<RecorderState>& state) {
    state->queued = false;
    NSWindow* modal = [NSApp modalWindow];
    if (!state->alive || modal == nil) return;
    std::string shown;
    CollectTexts([modal contentView], &shown);
    if (modal != state->ended || shown != state->endedTexts) {
        state->ended = modal;
        state->endedTexts = shown;
        state->texts.push_back(shown);
    }
    zmtest::StopModal(NSAlertDefaultReturn);
}

} // namespace

// Every dialog that runs while the recorder lives: the texts of its fields
// are recorded, then it is ended with OK.
@interface ZmStartDialogRecorder : NSObject {
@public
    std::shared_ptr<RecorderState>* state;
    NSTimer* timer;
}
- (void)look:(NSTimer*)sender;
// Stops recording (the timer holds the recorder until then).
- (void)stop;
@end

// The platform's handing on of the names a launch was given (its own
// header does not declare it).
@interface GSServicesManager (ZmStartFiles)
- (void)application:(NSApplication*)application openFiles:(NSArray*)files;
@end

@implementation ZmStartDialogRecorder
- (id)init {
    self = [super init];
    if (self != nil) {
        state = new std::shared_ptr<RecorderState>(new RecorderState());
        timer = [[NSTimer timerWithTimeInterval:0.01 target:self selector:@selector(look:) userInfo:nil
                                        repeats:YES] retain];
        [[NSRunLoop currentRunLoop] addTimer:timer forMode:NSDefaultRunLoopMode];
        [[NSRunLoop currentRunLoop] addTimer:timer forMode:NSModalPanelRunLoopMode];
    }
    return self;
}
- (void)stop {
    [timer invalidate];
    (*state)->alive = false;
}
- (void)dealloc {
    [timer release];
    delete state;
    [super dealloc];
}
- (void)look:(NSTimer*)sender {
    (void)sender;
    RecorderState& seen = **state;
    if ([NSApp modalWindow] == nil) {
        seen.ended = nil;
        return;
    }
    if (seen.queued) return;
    seen.queued = true;
    std::shared_ptr<RecorderState> shared = *state;
    zmtest::PerformLater([shared] { RecordAndEnd(shared); });
}
@end

namespace {

// Hands the names to the application as the platform hands on the names
// given on the command line when it finishes launching.
void OpenAtStart(const std::vector<std::string>& names) {
    NSMutableArray* files = [NSMutableArray array];
    for (const std::string& name : names) [files addObject:zmtest::Ns(name)];
    [[GSServicesManager manager] application:NSApp openFiles:files];
}

class StartFilesGui : public zmtest::DocumentGuiTest {
protected:
    void SetUp() override {
        zmtest::DocumentGuiTest::SetUp();
        zbtest::ClearBrowserSettings();
        m_recorder = [[ZmStartDialogRecorder alloc] init];
    }
    void TearDown() override {
        [m_recorder stop];
        [m_recorder release];
        zmtest::DocumentGuiTest::TearDown();
    }

    ApplicationController* Controller() { return static_cast<ApplicationController*>(ApplicationDelegate()); }

    // The dialogs shown so far, once at least `expected` of them and a last
    // prompt of the test's own (recorded and left out) have shown. Prompts
    // do not keep their order on their way, so one posted before the last
    // may show after it; the count waited for covers those.
    std::vector<std::string> DialogsShown(size_t expected = 0) {
        const std::string sentinel = "(the test's last prompt, " + std::to_string(++m_sentinels) + ")";
        auto* information = new ZfNotificationInformation(XpSharedPtr<ZfDocument>(), 0, XpSharedPtr<ZfObject>());
        XpSharedPtr<ZfNotification> notification(information);
        information->SetMessage(sentinel.c_str());
        ZfPostNotification(notification);
        std::vector<std::string>& texts = (*m_recorder->state)->texts;
        std::vector<std::string> shown;
        bool last = false;
        EXPECT_TRUE(zmtest::RunUntil([&] {
            shown.clear();
            last = false;
            for (const std::string& text : texts) {
                if (text.find(sentinel) != std::string::npos) {
                    last = true;
                } else {
                    shown.push_back(text);
                }
            }
            return last && shown.size() >= expected;
        })) << "the last prompt " << (last ? "" : "never ") << "showed, " << shown.size() << " others";
        texts.clear();
        return shown;
    }

    // The browser shows the folder: its field, its current folder and the
    // cells of the folder's files.
    ::testing::AssertionResult BrowserShows(const std::string& folder, size_t cells) {
        BrowserController* browser = [Controller() browserController];
        if (browser == nil) return ::testing::AssertionFailure() << "no browser";
        const bool listed = zmtest::RunUntil([&] {
            return zmtest::CellsInOrder([browser mainViewController]).size() == cells &&
                   std::string([browser getCurrentFolderPath].c_str()) == folder;
        });
        const std::string field = [[[browser currentPathCombobox] stringValue] UTF8String];
        if (!listed || field != folder || ![browser isWindowVisible])
            return ::testing::AssertionFailure()
                   << "current folder " << [browser getCurrentFolderPath].c_str() << ", field " << field << ", "
                   << zmtest::CellsInOrder([browser mainViewController]).size() << " cells, visible "
                   << [browser isWindowVisible];
        return ::testing::AssertionSuccess();
    }

    std::vector<std::string> OpenDocumentFiles() {
        std::vector<std::string> files;
        NSArray* documents = [[NSDocumentController sharedDocumentController] documents];
        for (NSUInteger i = 0; i < [documents count]; ++i) {
            NSString* file = [[documents objectAtIndex:i] fileName];
            files.push_back(file != nil ? [file UTF8String] : "");
        }
        return files;
    }

    ZmStartDialogRecorder* m_recorder = nil;
    int m_sentinels = 0;
};

// A folder, an image, a name that is not there, a damaged image, a file of
// a kind no document takes, and all of them together: each folder shows in
// the browser, each image in its window, and each name that cannot be
// opened gets exactly one message naming it, with the reason.
TEST_F(StartFilesGui, EachNameOpensOrGetsOneMessageNamingIt) {
    const std::string folder = m_dir.file("trip");
    ASSERT_EQ(0, XpCreateFolder(folder.c_str()));
    const std::string elsewhere = m_dir.file("elsewhere");
    ASSERT_EQ(0, XpCreateFolder(elsewhere.c_str()));
    (void)Wjx("trip/raw.wjx");
    const std::string image = Jpeg("photo.jpg");
    const std::string missing = m_dir.file("nothing-here.jpg");
    const std::string damaged = m_dir.file("damaged.jpg");
    std::ofstream(damaged) << "not a picture at all";
    const std::string notes = m_dir.file("notes.txt");
    std::ofstream(notes) << "text";
    const std::string notFound = ZfGetErrorString(XP_E_FILE_NOT_FOUND).c_str();

    struct Case {
        const char* what;
        std::vector<std::string> names;
        bool folderShown;
        std::vector<std::string> opened;
        // Per message expected, the texts it holds.
        std::vector<std::vector<std::string>> messages;
    } const cases[] = {
        {"a folder", {folder}, true, {}, {}},
        {"an image", {image}, false, {image}, {}},
        {"a missing name", {missing}, false, {}, {{"\"" + missing + "\"", notFound}}},
        {"a damaged image", {damaged}, false, {}, {{"\"damaged.jpg\""}}},
        {"a file of another kind", {notes}, false, {}, {{"\"notes.txt\""}}},
        {"all together", {folder, image, missing, damaged}, true, {image},
         {{"\"" + missing + "\"", notFound}, {"\"damaged.jpg\""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zmtest::CloseAllDocuments();
        if (BrowserController* browser = [Controller() browserController]) {
            ASSERT_TRUE([browser showFolderAtPath:zmtest::Ns(elsewhere)]);
        }
        zmtest::ModalGuard guard;
        (void)DialogsShown();
        OpenAtStart(c.names);
        if (c.folderShown) {
            EXPECT_TRUE(BrowserShows(folder, 1));
        }
        EXPECT_EQ(c.opened, OpenDocumentFiles());
        const std::vector<std::string> shown = DialogsShown(c.messages.size());
        EXPECT_FALSE(guard.Fired());
        EXPECT_EQ(c.messages.size(), shown.size()) << (shown.empty() ? "" : shown.front());
        // Each message expected is shown once (in any order).
        for (const std::vector<std::string>& parts : c.messages) {
            int matching = 0;
            for (const std::string& text : shown) {
                bool all = true;
                for (const std::string& part : parts) all = all && text.find(part) != std::string::npos;
                matching += all ? 1 : 0;
            }
            EXPECT_EQ(1, matching) << "a message with " << parts.front();
        }
    }
}

// The folder named at start is the one the browser shows and the one its
// history keeps, once, however often it was named.
TEST_F(StartFilesGui, AFolderNamedTwiceIsInTheHistoryOnce) {
    const std::string folder = m_dir.file("trip");
    ASSERT_EQ(0, XpCreateFolder(folder.c_str()));
    OpenAtStart({folder, folder});
    ASSERT_TRUE(BrowserShows(folder, 0));
    OpenAtStart({folder + "/"});
    ASSERT_TRUE(BrowserShows(folder, 0));
    EXPECT_TRUE(DialogsShown().empty());
    BrowserController* browser = [Controller() browserController];
    // Closing the window stores the history, the current folder on top.
    [[browser window] performClose:nil];
    const std::vector<XpString> history = ZbCoreSettings::GetInstance()->GetHistory();
    int times = 0;
    for (const XpString& entry : history) times += std::string(entry.c_str()) == folder ? 1 : 0;
    EXPECT_EQ(1, times);
    ASSERT_FALSE(history.empty());
    EXPECT_STREQ(folder.c_str(), history.front().c_str());
}

// A name that starts with "~" (a file manager or a script may hand it on as
// typed) starts at $HOME, the home the program was started with, as the
// desktop's other programs take it, not at the account's home folder.
TEST_F(StartFilesGui, ATildeStartsAtTheHomeFolderTheProgramWasGiven) {
    xptest::ScopedEnv home("HOME", m_dir.path().c_str());
    const std::string folder = m_dir.file("trip");
    ASSERT_EQ(0, XpCreateFolder(folder.c_str()));
    (void)Wjx("trip/raw.wjx");
    const std::string image = Jpeg("photo.jpg");
    const std::string missing = m_dir.file("nothing-here.jpg");

    struct Case {
        const char* name;
        bool folderShown;
        std::vector<std::string> opened;
        std::vector<std::string> messageParts;  // empty: no message
    } const cases[] = {
        {"~/trip", true, {}, {}},
        {"~/trip/", true, {}, {}},
        {"~/photo.jpg", false, {image}, {}},
        {"~/nothing-here.jpg", false, {}, {"\"" + missing + "\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zmtest::CloseAllDocuments();
        if (BrowserController* browser = [Controller() browserController]) {
            ASSERT_TRUE([browser showFolderAtPath:zmtest::Ns(m_dir.path())]);
        }
        zmtest::ModalGuard guard;
        (void)DialogsShown();
        OpenAtStart({c.name});
        if (c.folderShown) {
            EXPECT_TRUE(BrowserShows(folder, 1));
        }
        EXPECT_EQ(c.opened, OpenDocumentFiles());
        const std::vector<std::string> shown = DialogsShown(c.messageParts.empty() ? 0 : 1);
        EXPECT_FALSE(guard.Fired());
        ASSERT_EQ(c.messageParts.empty() ? 0u : 1u, shown.size()) << (shown.empty() ? "" : shown.front());
        for (const std::string& part : c.messageParts) EXPECT_NE(std::string::npos, shown.front().find(part)) << shown.front();
    }
}

} // namespace
