// The browser window: its set-up from the stored settings (slider positions,
// view mode, history), the folder field and history, the vanished-folder
// rule, tag reading for tag sorts, the open limit with its warning, the
// menu validation, the raw-only command, the thread group of the main
// window; and the pane's bridge: cells drawn under the cell lock with the
// raw filter's row numbering, modifier flags, report columns after a move,
// and the parent folder.
//
// The controller under test makes a recording core (no threads, no files
// read) and records the documents it would open; the cells come from
// completed-enumeration notifications handed to the bridge.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BrowserController.h"
#include "BrowserMainView.h"
#include "BrowserMainViewController.h"
#include "XpFileOperation.h"
#include "XpAutoreleasePool.h"
#include "XpPathUtil.h"
#include "XpTestSupport.h"
#include "ZbCellTestKit.h"
#include "ZbCoreSettings.h"
#include "ZbRecordingCore.h"
#include "ZbSettingsTestKit.h"
#include "ZbThreadGroup.h"
#include "ZbUIObjectLayout.h"
#include "ZfApplication.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfNotificationManager.h"
#include "ZfPriorityThreadGroup.h"
#include "ZmApplication.h"
#include "ZmCommandTags.h"
#include "ZmControlKit.h"
#include "ZmScreenFrame.h"
#include "TiffEmitter.h"
#include "WjxBuilder.h"
#include "ZfFrameworkTestKit.h"
#include "ZmTestKit.h"

namespace {

// The recording core, with folders that exist taken into the tree so that
// enumerations start.
class FolderCore : public zbtest::RecordingCore {
public:
    int AddContents(const XpString& pathOrUrl) override {
        (void)zbtest::RecordingCore::AddContents(pathOrUrl);
        return XpIsDirectory(pathOrUrl) ? 1 : 0;
    }
};

} // namespace

@interface ZmTestBrowserController : BrowserController {
@public
    std::vector<std::string>* opened;
}
@end

@implementation ZmTestBrowserController
- (id)init {
    self = [super init];
    if (self != nil) opened = new std::vector<std::string>();
    return self;
}
- (void)dealloc {
    delete opened;
    [super dealloc];
}
- (ZbCore*)_newBrowserCore {
    return new FolderCore();
}
- (void)_openDocumentAtPath:(NSString*)path {
    opened->push_back([path UTF8String]);
}
@end

// A pane that records what the bridge asks it to draw and how often it is
// asked to redraw.
@interface ZmRecordingMainView : BrowserMainView {
@public
    std::vector<std::pair<std::string, int>>* backgrounds;  // file name, row index
    std::vector<std::string>* contentsDrawn;
    int redraws;
}
@end

@implementation ZmRecordingMainView
- (id)initWithFrame:(NSRect)frame {
    self = [super initWithFrame:frame];
    if (self != nil) {
        backgrounds = new std::vector<std::pair<std::string, int>>();
        contentsDrawn = new std::vector<std::string>();
    }
    return self;
}
- (void)dealloc {
    delete backgrounds;
    delete contentsDrawn;
    [super dealloc];
}
- (void)drawBackground:(const XpSharedPtr<ZbUIObject>*)cell index:(int)index {
    backgrounds->push_back(std::make_pair(std::string((*cell)->GetText(zbColumnFileName).c_str()), index));
}
- (void)drawThumbnail:(const XpSharedPtr<ZbUIObject>*)cell {
    contentsDrawn->push_back((*cell)->GetText(zbColumnFileName).c_str());
}
- (void)drawHistogram:(const XpSharedPtr<ZbUIObject>*)cell {
    (void)cell;
}
- (void)drawStrings:(const XpSharedPtr<ZbUIObject>*)cell {
    (void)cell;
}
- (void)redraw {
    ++redraws;
}
@end

// What an open panel answers when it ends: the chosen folders.
@interface ZmChosenFolders : NSObject {
@public
    NSArray* folders;
}
- (NSArray*)filenames;
@end

@implementation ZmChosenFolders
- (NSArray*)filenames {
    return folders;
}
@end

namespace {

struct FileSpec {
    const char* name;
    int type;
};

// Hands the view model a completed enumeration of these files (in the
// folder "file:///photos/"), on the calling thread.
void DeliverFolder(ZbUIView* view, const std::vector<FileSpec>& files) {
    ZbContentsSet set;
    for (const FileSpec& file : files) set.insert(zbtest::FileNode(file.name, file.type));
    XpSharedPtr<ZbContentsNotification> completed(new ZbContentsNotification(
        zbNotifyEnumeration, zbEnumerationCompleted, XpSharedPtr<ZbContents>(),
        ZbContentsSetPtr(new ZbContentsSet(set)), 0));
    view->OnContentsNotification(completed);
}

// The centre of each cell, in display order (all cells selected once to
// find them, then deselected by a click on nothing).
std::vector<XpPointTemplate<long>> CellCentres(BrowserMainViewController* bridge) {
    bridge->SelectAll();
    std::vector<XpPointTemplate<long>> centres;
    for (const XpSharedPtr<ZbUIObject>& cell : bridge->GetSelectedUIObjects()) {
        const XpRect r = bridge->GetUIObjectBounds(cell);
        centres.push_back(XpPointTemplate<long>((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    return centres;
}

// The text the status line shows for that many cells.
std::string StatusFor(int count) {
    XpString text;
    text.Format(ZfGetString("FileBrowser/NumImage").c_str(), count);
    return text.c_str();
}

std::string Hfs(const std::string& path) { return XpPathToHFS(XpString(path.c_str())).c_str(); }

std::vector<std::string> Items(NSComboBox* combo) {
    std::vector<std::string> items;
    for (NSInteger i = 0; i < [combo numberOfItems]; ++i)
        items.push_back([[[combo itemObjectValueAtIndex:i] description] UTF8String]);
    return items;
}

// Records warnings and keeps them from the message dialog: each is marked
// handled (and answered when its poster waits).
class WarningCatcher : public IZfNotificationObserver {
public:
    int OnNotification(XpSharedPtr<ZfNotification> notification) override {
        if (notification->GetType() != zfKindWarning) return 0;
        auto* prompt = dynamic_cast<ZfNotificationWithPrompt*>(notification.get());
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages.push_back(prompt != nullptr ? prompt->GetMessage().c_str() : "");
        }
        (void)notification->SetHandled(1);
        if (notification->IsWaitable() && !notification->IsAnswered()) (void)notification->SetAnswer(zfPromptOK);
        m_changed.notify_all();
        return 1;
    }
    std::vector<std::string> WaitForCount(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(static_cast<int>(zmtest::kGuardSeconds)),
                           [&] { return m_messages.size() >= count; });
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_messages;
};

// Browser settings of a first run and two folders, A and B, in a scratch
// folder; the browser under test is made by MakeBrowser.
class BrowserControllerGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
        ASSERT_NE(nil, zmtest::LoadMainLayout());
        zbtest::ClearBrowserSettings();
        // Each test's window starts at the layout's frame, not at one an
        // earlier test left stored.
        [[NSUserDefaults standardUserDefaults]
            removeObjectForKey:[@"NSWindow Frame " stringByAppendingString:ZmBrowserFrameName]];
        ZbUIObjectLayout::Initialize();
        m_a = m_dir.file("A");
        m_b = m_dir.file("B");
        ASSERT_EQ(0, XpCreateFolder(m_a.c_str()));
        ASSERT_EQ(0, XpCreateFolder(m_b.c_str()));
    }

    void TearDown() override {
        [[m_browser window] orderOut:nil];
        [m_browser release];
        m_browser = nil;
    }

    // The browser with the history stored before (the folders in the colon
    // form that older settings hold; the window shows them as paths).
    ZmTestBrowserController* MakeBrowser(const std::vector<std::string>& history = {}) {
        std::vector<XpString> stored;
        for (const std::string& folder : history) stored.push_back(XpString(Hfs(folder).c_str()));
        if (!stored.empty()) ZbCoreSettings::GetInstance()->SetHistory(stored);
        [m_browser release];
        m_browser = static_cast<ZmTestBrowserController*>([ZmTestBrowserController _createWindow]);
        return m_browser;
    }

    FolderCore& Core() { return static_cast<FolderCore&>(*[m_browser browserCore]); }
    BrowserMainViewController* Bridge() { return [m_browser mainViewController]; }
    std::vector<zbtest::CoreCall> Enumerations() { return Core().CallsOf("StartEnumeration"); }

    xptest::TempDir m_dir;
    std::string m_a, m_b;
    ZmTestBrowserController* m_browser = nil;
};

TEST(BrowserSizeClass, EachModesRangeFallsIntoThreeThirds) {
    struct Case {
        int mode, size, sizeClass;
    } const cases[] = {
        {0, 40, 0},  {0, 99, 0},  {0, 100, 1}, {0, 159, 1}, {0, 160, 2}, {0, 220, 2},
        {1, 90, 0},  {1, 125, 0}, {1, 126, 1}, {1, 161, 1}, {1, 162, 2}, {1, 200, 2},
        {2, 18, 0},  {2, 40, 0},  {2, 41, 1},  {2, 63, 1},  {2, 64, 2},  {2, 88, 2},
        {3, 100, -1}, {-1, 100, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " size " << c.size);
        EXPECT_EQ(c.sizeClass, ZmBrowserSizeClass(c.mode, c.size));
    }
}

TEST_F(BrowserControllerGui, TheLayoutConnectsTheOutletsAndThePane) {
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    EXPECT_NE(nil, [browser browserWnd]);
    EXPECT_NE(nil, [browser currentPathCombobox]);
    EXPECT_NE(nil, [browser statusMessageText]);
    EXPECT_NE(nil, [browser checkShowOnlyRawFiles]);
    ASSERT_NE(nil, [browser mainView]);
    EXPECT_EQ(Bridge(), [[browser mainView] controller]);
    EXPECT_EQ(static_cast<id>(browser), [[browser mainView] delegate]);
    EXPECT_EQ(static_cast<id>(browser), [[browser browserWnd] delegate]);
    EXPECT_NE(nil, [[browser mainView] popupMenuOnContents]);
    EXPECT_NE(nil, [[browser mainView] popupMenuOnBackground]);
    // The report columns of the cell layout, one table column each.
    EXPECT_EQ(ZbUIObjectLayout::GetColumnIds(zbViewModeReport).size(),
              static_cast<size_t>([[[browser mainView] tableColumns] count]));
    // The commands on the selection carry the tags the validation knows.
    for (int tag : {502, 503, 504, 509}) EXPECT_NE(nil, [[[browser mainView] popupMenuOnContents] itemWithTag:tag]);
    // The first run: detail view, the history's folder enumerated without tags.
    EXPECT_EQ(NSOnState, [[browser buttonDetailView] state]);
    EXPECT_EQ(m_a, [[[browser currentPathCombobox] stringValue] UTF8String]);
    EXPECT_EQ((std::vector<std::string>{m_a}), Items([browser currentPathCombobox]));
    ASSERT_EQ(1u, Enumerations().size());
    EXPECT_EQ(m_a + "/", Enumerations()[0].urls[0]);
    EXPECT_EQ(0, Enumerations()[0].types[0]);
}

// Made as small as it lets the user make it, the window still shows each
// control of its two top rows whole, none over another (the cell-size
// slider lay over the raw-only check box, which lay over the view-mode
// buttons).
TEST_F(BrowserControllerGui, AtItsSmallestNoControlLiesOverAnother) {
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    NSWindow* window = [browser browserWnd];
    NSRect frame = [window frame];
    frame.size = [window minSize];
    [window setFrame:frame display:NO];
    ASSERT_TRUE(NSEqualSizes([window minSize], [window frame].size));
    NSView* content = [window contentView];
    NSArray* views = [content subviews];
    for (NSUInteger i = 0; i < [views count]; ++i) {
        NSView* one = [views objectAtIndex:i];
        const NSRect a = [one frame];
        SCOPED_TRACE(testing::Message() << [NSStringFromClass([one class]) UTF8String] << " at "
                                        << [NSStringFromRect(a) UTF8String]);
        EXPECT_TRUE(NSContainsRect([content bounds], a));
        EXPECT_GT(a.size.width, 0);
        for (NSUInteger j = i + 1; j < [views count]; ++j) {
            const NSRect b = [[views objectAtIndex:j] frame];
            EXPECT_FALSE(NSIntersectsRect(a, b))
                << "over " << [NSStringFromClass([[views objectAtIndex:j] class]) UTF8String] << " at "
                << [NSStringFromRect(b) UTF8String];
        }
    }
}

// Without a stored position inside its range, the thumbnail and report
// views start in the middle of theirs and the detail view at the height of
// seven lines of text with their gaps and the frame's margins.
TEST_F(BrowserControllerGui, SliderStartsAtTheStoredPositionOrItsDefault) {
    const int line = zmkit::TextLineHeight();
    ASSERT_GT(line, 0);
    const double allLines = 2 * 25 + 7 * line + 6 * 5;
    ASSERT_LE(allLines, 200);
    struct Case {
        int stored[3];
        double expected[3];
    } const cases[] = {
        {{0, 0, 0}, {130, allLines, 53}},         // nothing stored yet
        {{200, 100, 30}, {200, 100, 30}},         // inside the ranges
        {{221, 89, 88}, {130, allLines, 88}},     // just outside, and the report's maximum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored[0] << " " << c.stored[1] << " " << c.stored[2]);
        for (int mode = 0; mode < 3; ++mode) ZbCoreSettings::GetInstance()->SetSliderPos(mode, c.stored[mode]);
        ZmTestBrowserController* browser = MakeBrowser({m_a});
        ASSERT_NE(nil, browser);
        const SEL views[] = {@selector(receiveBrowserViewThumbnail:), @selector(receiveBrowserViewDetail:),
                             @selector(receiveBrowserViewReport:)};
        for (int mode = 0; mode < 3; ++mode) {
            [browser performSelector:views[mode] withObject:nil];
            const SliderPosInfo range = ZmBrowserSliderRange(mode);
            EXPECT_EQ(range.min, [[browser thumbnailSize] minValue]);
            EXPECT_EQ(range.max, [[browser thumbnailSize] maxValue]);
            EXPECT_EQ(c.expected[mode], [browser getSliderPos]) << "mode " << mode;
            EXPECT_EQ(static_cast<int>(c.expected[mode]), Bridge()->GetUIObjectSize().h);
            EXPECT_EQ(mode, Bridge()->GetViewMode());
        }
    }
}

// The detail view opens at a size that shows every line of a row: file
// name, date taken, aperture, shutter speed, ISO, exposure compensation and
// camera model, each inside the row's frame below the one before it.
TEST_F(BrowserControllerGui, TheDetailViewAtItsDefaultSizeShowsEveryLineOfARow) {
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    [browser receiveBrowserViewDetail:nil];
    ASSERT_EQ(zbViewModeDetail, Bridge()->GetViewMode());
    const std::vector<int> ids = ZbUIObjectLayout::GetColumnIds(zbViewModeDetail);
    ASSERT_EQ(7u, ids.size());
    const XpRect frame = ZbUIObjectLayout::GetFrameRect();
    int below = frame.top;
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "line " << i << " (" << ids[i] << "), cell height "
                                        << Bridge()->GetUIObjectSize().h << ", line height "
                                        << Bridge()->GetTextLineHeight());
        const XpRect label = ZbUIObjectLayout::GetColumnLabelRect(zbViewModeDetail, static_cast<int>(i));
        const XpRect value = ZbUIObjectLayout::GetColumnRect(zbViewModeDetail, static_cast<int>(i));
        ASSERT_FALSE(label.IsEmpty());
        ASSERT_FALSE(value.IsEmpty());
        EXPECT_EQ(label.top, value.top);
        EXPECT_GE(label.top, below);
        EXPECT_LE(label.bottom, frame.bottom);
        below = label.bottom;
    }
}

TEST_F(BrowserControllerGui, EachViewModeKeepsItsOwnSliderPosition) {
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    [browser receiveBrowserViewThumbnail:nil];
    [browser setSliderPos:200];
    [browser receiveBrowserViewReport:nil];
    EXPECT_EQ(53, [browser getSliderPos]);
    [browser setSliderPos:500];  // clamped to the report's range
    EXPECT_EQ(88, [browser getSliderPos]);
    EXPECT_EQ(88, Bridge()->GetUIObjectSize().h);
    [browser receiveBrowserViewThumbnail:nil];
    EXPECT_EQ(200, [browser getSliderPos]);
    EXPECT_EQ(200, Bridge()->GetUIObjectSize().h);
    EXPECT_EQ(NSOnState, [[browser buttonThumbnailView] state]);
    EXPECT_EQ(NSOffState, [[browser buttonReportView] state]);

    // The positions are stored when the window closes; the mode when it
    // changes.
    [[browser browserWnd] performClose:nil];
    EXPECT_EQ(200, ZbCoreSettings::GetInstance()->GetSliderPos(0));
    EXPECT_EQ(88, ZbCoreSettings::GetInstance()->GetSliderPos(2));
    EXPECT_EQ(0, ZbCoreSettings::GetInstance()->GetViewMode());
}

// The path combo takes the keyboard focus whenever the browser window
// becomes key. An edit still open when the window closes or the browser goes
// would leave the combo's cell registered for the notifications of the
// window's field editor after both are freed; the field editor of a window
// made later at the same address would then message the freed cell.
TEST_F(BrowserControllerGui, TheBrowserLeavesNoEditOfThePathComboBehind) {
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "window closed" : "browser released while open");
        NSText* editor = nil;
        {
            XpAutoreleasePool pool;
            ZmTestBrowserController* browser = MakeBrowser({m_a});
            ASSERT_NE(nil, browser);
            [[browser browserWnd] makeKeyAndOrderFront:nil];
            NSComboBox* combo = [browser currentPathCombobox];
            if ([combo currentEditor] == nil) [[browser browserWnd] makeFirstResponder:combo];
            ASSERT_TRUE(zmtest::RunUntil([&] { return [combo currentEditor] != nil; }));
            // Kept past the browser to be asked afterwards.
            editor = [[combo currentEditor] retain];
            if (closed) {
                [[browser browserWnd] performClose:nil];
                EXPECT_EQ(nil, [combo currentEditor]);
            }
            [[browser window] orderOut:nil];
            [m_browser release];
            m_browser = nil;
        }
        EXPECT_TRUE(zmtest::RunUntil([&] { return [editor delegate] == nil; }));
        EXPECT_EQ(nil, [editor superview]);
        [editor release];
    }
}

TEST_F(BrowserControllerGui, AStoredViewModeOutsideTheThreeStartsTheDetailView) {
    ZbCoreSettings::GetInstance()->SetViewMode(7);
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    EXPECT_EQ(zbViewModeDetail, Bridge()->GetViewMode());
    EXPECT_EQ(NSOnState, [[browser buttonDetailView] state]);
    EXPECT_EQ(90, [[browser thumbnailSize] minValue]);
    EXPECT_EQ(ZmBrowserDefaultSliderPos(zbViewModeDetail), [browser getSliderPos]);
    // The size commands use the detail view's range.
    [browser receiveBrowserSizeLarge:nil];
    EXPECT_EQ(200, [browser getSliderPos]);
}

TEST_F(BrowserControllerGui, HistoryKeepsEachFolderOnceNewestFirstAndAtMostTen) {
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    struct Case {
        std::vector<std::string> before;
        const char* inserted;
        std::vector<std::string> after;
    } const cases[] = {
        {{}, "a", {"a"}},
        {{"a", "b"}, "c", {"c", "a", "b"}},
        {{"a", "b", "c"}, "c", {"c", "a", "b"}},  // moved to the top, not doubled
        {{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, "new", {"new", "0", "1", "2", "3", "4", "5", "6", "7", "8"}},
        {{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, "5", {"5", "0", "1", "2", "3", "4", "6", "7", "8", "9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inserted);
        NSComboBox* combo = [[[NSComboBox alloc] initWithFrame:NSMakeRect(0, 0, 200, 24)] autorelease];
        for (const std::string& item : c.before) [combo addItemWithObjectValue:[NSString stringWithUTF8String:item.c_str()]];
        [browser insertUniqueStringToCombobox:combo insertString:[NSString stringWithUTF8String:c.inserted]];
        EXPECT_EQ(c.after, Items(combo));
    }
}

TEST_F(BrowserControllerGui, TypedFolderTextSwitchesFoldersOrPutsTheCurrentOneBack) {
    ZmTestBrowserController* browser = MakeBrowser({m_a, m_b});
    ASSERT_NE(nil, browser);
    NSComboBox* combo = [browser currentPathCombobox];
    auto type = [&](NSString* text) {
        NSTextFieldCell* cell = [[[NSTextFieldCell alloc] initTextCell:text] autorelease];
        [browser selectFolderPath:cell];
    };
    ASSERT_EQ(1u, Enumerations().size());

    // The field and the history show paths as this platform writes them.
    EXPECT_EQ(m_a, [[combo stringValue] UTF8String]);
    EXPECT_EQ((std::vector<std::string>{m_a, m_b}), Items(combo));

    // The current folder again, as shown or in another form: nothing
    // happens but the field showing it.
    for (const std::string& same : {m_a, Hfs(m_a), m_a + "/", m_dir.path() + "//./A"}) {
        SCOPED_TRACE(same);
        type([NSString stringWithUTF8String:same.c_str()]);
        EXPECT_EQ(1u, Enumerations().size());
        EXPECT_EQ(m_a, [[combo stringValue] UTF8String]);
    }

    // Another folder, with a final "/": it becomes current in the form the
    // field shows, the one left tops the history.
    type([NSString stringWithUTF8String:(m_b + "/").c_str()]);
    EXPECT_EQ(m_b, [browser getCurrentFolderPath].c_str());
    EXPECT_EQ(m_b, [[combo stringValue] UTF8String]);
    EXPECT_EQ((std::vector<std::string>{m_a, m_b}), Items(combo));
    ASSERT_EQ(2u, Enumerations().size());
    EXPECT_EQ(m_b + "/", Enumerations().back().urls[0]);

    // A text naming no folder, and an empty one: the current folder comes
    // back into the field and is enumerated again.
    for (NSString* bad : {@"Root:no:such:folder", @"", @"relative/name"}) {
        SCOPED_TRACE([bad UTF8String]);
        const size_t before = Enumerations().size();
        const std::vector<std::string> history = Items(combo);
        type(bad);
        EXPECT_EQ(m_b, [browser getCurrentFolderPath].c_str());
        EXPECT_EQ(m_b, [[combo stringValue] UTF8String]);
        EXPECT_EQ(history, Items(combo));
        ASSERT_EQ(before + 1, Enumerations().size());
        EXPECT_EQ(m_b + "/", Enumerations().back().urls[0]);
    }

    // Back to A in the colon form, then a way round through B: each folder
    // is listed once, in one form.
    type([NSString stringWithUTF8String:Hfs(m_a).c_str()]);
    EXPECT_EQ(m_a, [[combo stringValue] UTF8String]);
    EXPECT_EQ((std::vector<std::string>{m_b, m_a}), Items(combo));
    type([NSString stringWithUTF8String:(m_dir.path() + "/A/../B").c_str()]);
    EXPECT_EQ(m_b, [[combo stringValue] UTF8String]);
    EXPECT_EQ((std::vector<std::string>{m_a, m_b}), Items(combo));

    // A leading "~" is the home folder, the one the default folder is in.
    const std::string home = XpGetSpecialFolder(kXpFolderHome, false).c_str();
    ASSERT_EQ(home, XpPathFromUserPath(XpString(home.c_str())).c_str());
    type(@"~");
    EXPECT_EQ(home, [[combo stringValue] UTF8String]);
    EXPECT_EQ(home, [browser getCurrentFolderPath].c_str());
    EXPECT_EQ(m_b, Items(combo).at(0));
}

TEST_F(BrowserControllerGui, AnotherFolderStartsFromAnEmptyPaneAndCount) {
    ZmTestBrowserController* browser = MakeBrowser({m_a, m_b});
    ASSERT_NE(nil, browser);
    [[browser checkShowOnlyRawFiles] setState:NSOffState];
    [browser displayOnlyRawFiles:[browser checkShowOnlyRawFiles]];
    DeliverFolder(Bridge(), {{"a.jpg", zbFileJpeg}, {"b.wjx", zbFileWjx}, {"c.wj2", zbFileWj2}});
    EXPECT_EQ(StatusFor(3), [[[browser statusMessageText] stringValue] UTF8String]);
    NSTextFieldCell* cell = [[[NSTextFieldCell alloc] initTextCell:[NSString stringWithUTF8String:Hfs(m_b).c_str()]]
        autorelease];
    [browser selectFolderPath:cell];
    EXPECT_EQ(0, Bridge()->GetUIObjectCount());
    EXPECT_EQ(StatusFor(0), [[[browser statusMessageText] stringValue] UTF8String]);
}

TEST_F(BrowserControllerGui, AVanishedCurrentFolderGivesWayToTheNextHistoryItemThenTheDefault) {
    ZmTestBrowserController* browser = MakeBrowser({m_a, m_b});
    ASSERT_NE(nil, browser);
    ASSERT_EQ(0, rmdir(m_a.c_str()));
    [browser startEnumeration];
    EXPECT_EQ(m_b, [browser getCurrentFolderPath].c_str());
    EXPECT_EQ(std::vector<std::string>{m_b}, Items([browser currentPathCombobox]));
    EXPECT_EQ(m_b + "/", Enumerations().back().urls[0]);

    ASSERT_EQ(0, rmdir(m_b.c_str()));
    [browser startEnumeration];
    const std::string fallback = ZbCoreSettings::GetInstance()->GetDefaultPath().c_str();
    EXPECT_EQ(fallback, [[[browser currentPathCombobox] stringValue] UTF8String]);
    EXPECT_EQ(std::vector<std::string>{fallback}, Items([browser currentPathCombobox]));
    EXPECT_EQ(fallback + "/", Enumerations().back().urls[0]);
}

TEST_F(BrowserControllerGui, SortingByATagColumnMakesEnumerationsAndRefreshesReadTags) {
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    struct Case {
        SEL sort;
        int key;
        int readTags;
    } const cases[] = {
        {@selector(receiveBrowserSortOriginalDateTime:), 36867, 1},
        {@selector(receiveBrowserSortFileName:), 3, 0},
        {@selector(receiveBrowserSortModel:), 272, 1},
        {@selector(receiveBrowserSortISO:), 34855, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        [browser performSelector:c.sort withObject:nil];
        EXPECT_EQ(c.key, Bridge()->GetSortKey());
        [browser startEnumeration];
        EXPECT_EQ(c.readTags, Enumerations().back().types[0]);
        [browser receiveBrowserRefresh:nil];
        const std::vector<zbtest::CoreCall> refreshes = Core().CallsOf("Refresh");
        ASSERT_FALSE(refreshes.empty());
        EXPECT_EQ(m_a, refreshes.back().urls[0]);
        EXPECT_EQ(c.readTags, refreshes.back().types[0]);
    }
}

TEST_F(BrowserControllerGui, AClickOnAReportColumnSortsByItAndASecondOneTurnsTheOrder) {
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    NSTableColumn* column = [[[NSTableColumn alloc] initWithIdentifier:@"37380"] autorelease];
    [browser tableView:[browser mainView] didClickTableColumn:column];
    EXPECT_EQ(37380, Bridge()->GetSortKey());
    EXPECT_TRUE(Bridge()->IsAscendingOrder());
    [browser tableView:[browser mainView] didClickTableColumn:column];
    EXPECT_EQ(37380, Bridge()->GetSortKey());
    EXPECT_FALSE(Bridge()->IsAscendingOrder());
}

// A notch of the wheel (a delta of 1) moves the slider by a tenth of the
// mode's range: 18 of the thumbnails' 40 to 220, 11 of the detail rows' 90
// to 200, 7 of the report rows' 18 to 88.
TEST_F(BrowserControllerGui, TheWheelWithCommandResizesTheCellsWithinTheModesRange) {
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    [browser receiveBrowserViewThumbnail:nil];
    [browser setSliderPos:100];
    struct Case {
        ZbModifierFlags flags;
        int delta;
        double slider;
    } const cases[] = {
        {zbModifierCommand, 1, 118},
        {0, 5, 118},                   // without command the wheel scrolls
        {zbModifierShift, 5, 118},
        {zbModifierCommand, -3, 64},
        {zbModifierCommand | zbModifierShift, 500, 220},
        {zbModifierCommand, -500, 40},
    };
    for (const Case& c : cases) {
        Bridge()->ResizeByWheel(c.flags, c.delta);
        EXPECT_EQ(c.slider, [browser getSliderPos]) << c.flags << " " << c.delta;
        EXPECT_EQ(static_cast<int>(c.slider), Bridge()->GetUIObjectSize().h);
    }

    struct Mode {
        SEL show;
        double from, up, down;
    } const modes[] = {
        {@selector(receiveBrowserViewThumbnail:), 130, 148, 112},
        {@selector(receiveBrowserViewDetail:), 145, 156, 134},
        {@selector(receiveBrowserViewReport:), 53, 60, 46},
        // Near the ends a notch stops at the end.
        {@selector(receiveBrowserViewReport:), 85, 88, 78},
        {@selector(receiveBrowserViewDetail:), 95, 106, 90},
    };
    for (const Mode& m : modes) {
        [browser performSelector:m.show withObject:nil];
        [browser setSliderPos:m.from];
        Bridge()->ResizeByWheel(zbModifierCommand, 1);
        EXPECT_EQ(m.up, [browser getSliderPos]) << sel_getName(m.show) << " from " << m.from;
        [browser setSliderPos:m.from];
        Bridge()->ResizeByWheel(zbModifierCommand, -1);
        EXPECT_EQ(m.down, [browser getSliderPos]) << sel_getName(m.show) << " from " << m.from;
        EXPECT_EQ(static_cast<int>(m.down), Bridge()->GetUIObjectSize().h);
    }
}

TEST_F(BrowserControllerGui, OpeningStopsAtFiveDocumentsWithOneWarning) {
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    [[browser checkShowOnlyRawFiles] setState:NSOffState];
    [browser displayOnlyRawFiles:[browser checkShowOnlyRawFiles]];
    DeliverFolder(Bridge(), {{"a.jpg", zbFileJpeg}, {"b.wjx", zbFileWjx}, {"c.wj2", zbFileWj2}});
    [browser receiveBrowserSelectAll:nil];
    ASSERT_EQ(3u, Bridge()->GetSelectedUrls().size());

    ZfDocumentManager* documents = ZfGetDocumentManager();
    ASSERT_NE(nullptr, documents);
    std::vector<XpSharedPtr<ZfDocument>> open;
    for (int i = 0; i < 3; ++i) open.push_back(documents->CreateDocumentOfType(zfDocumentTypeJpeg, false));
    ASSERT_EQ(3, documents->GetDocumentCount());
    WarningCatcher warnings;
    ZfGetNotificationManager()->AddObserver(&warnings);

    [browser receiveBrowserOpenFiles:nil];
    EXPECT_EQ((std::vector<std::string>{"/photos/a.jpg", "/photos/b.wjx"}), *browser->opened);
    const std::vector<std::string> messages = warnings.WaitForCount(1);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(ZfFormatString("Warnings/FileBrowser/CantOpenFiles", 5).c_str(), messages[0]);

    (void)ZfGetNotificationManager()->RemoveObserver(&warnings);
    for (const XpSharedPtr<ZfDocument>& document : open) (void)documents->RemoveDocument(document);
}

TEST_F(BrowserControllerGui, MenuItemsFollowTheSelectionTheViewModeTheSizeAndTheSortKey) {
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    // On the screen, as the user sees it: rotation is offered for a window
    // in view only.
    [[browser browserWnd] orderFront:nil];
    [[browser checkShowOnlyRawFiles] setState:NSOffState];
    [browser displayOnlyRawFiles:[browser checkShowOnlyRawFiles]];
    DeliverFolder(Bridge(), {{"a.jpg", zbFileJpeg}, {"b.wjx", zbFileWjx}, {"c.wj2", zbFileWj2}});
    const std::vector<XpPointTemplate<long>> centres = CellCentres(Bridge());
    ASSERT_EQ(3u, centres.size());

    auto item = [](int tag) {
        NSMenuItem* made = [[[NSMenuItem alloc] initWithTitle:@"x" action:NULL keyEquivalent:@""] autorelease];
        [made setTag:tag];
        return made;
    };
    auto enabled = [&](int tag) { return [browser validateMenuItem:item(tag)] == YES; };
    auto rotation = [&](int tag) {
        BOOL on = NO, checked = NO;
        EXPECT_TRUE([browser _validateCommandUI:nil tag:tag isEnabled:&on isChecked:&checked]);
        return on == YES;
    };

    struct Case {
        const char* what;
        std::vector<int> clicked;  // cells clicked in turn, the later ones with command
        bool copy, paste, selection;
    } const cases[] = {
        {"nothing", {}, false, false, false},
        {"one raw file", {1}, true, true, true},
        {"two raw files", {1, 2}, false, true, true},
        {"one JPEG file", {0}, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bridge()->MouseDown(0, XpPointTemplate<long>(-5, -5));  // empty space: nothing selected
        for (size_t i = 0; i < c.clicked.size(); ++i) {
            const ZbModifierFlags flags = i == 0 ? 0 : zbModifierCommand;
            Bridge()->MouseDown(flags, centres[c.clicked[i]]);
            Bridge()->MouseUp(flags, centres[c.clicked[i]]);
        }
        ASSERT_EQ(c.clicked.size(), Bridge()->GetSelectedUIObjects().size());
        EXPECT_EQ(c.copy, enabled(303));
        EXPECT_EQ(c.paste, enabled(304));
        for (int tag : {502, 503, 504, 509}) EXPECT_EQ(c.selection, enabled(tag)) << tag;
        for (int tag : {501, 505, 506, 507, 508}) EXPECT_TRUE(enabled(tag)) << tag;
        for (int tag : {305, 306}) EXPECT_EQ(c.selection, rotation(tag)) << tag;
    }
    EXPECT_FALSE([browser _validateCommandUI:nil tag:303 isEnabled:nullptr isChecked:nullptr]);
    EXPECT_FALSE(enabled(402));  // nobody here answers an image-window command

    // Check marks: the view mode, the size class of the mode, the sort key.
    auto checked = [&](int tag) {
        NSMenuItem* made = item(tag);
        [browser validateMenuItem:made];
        return [made state] == NSOnState;
    };
    [browser receiveBrowserViewThumbnail:nil];
    [browser receiveBrowserSizeSmall:nil];
    EXPECT_EQ(40, [browser getSliderPos]);
    EXPECT_TRUE(checked(5051));
    EXPECT_FALSE(checked(5052));
    EXPECT_TRUE(checked(5061));
    [browser receiveBrowserSizeMiddle:nil];
    EXPECT_EQ(130, [browser getSliderPos]);
    EXPECT_TRUE(checked(5062));
    EXPECT_FALSE(checked(5061));
    [browser receiveBrowserViewReport:nil];
    [browser receiveBrowserSizeLarge:nil];
    EXPECT_EQ(88, [browser getSliderPos]);
    EXPECT_TRUE(checked(5053));
    EXPECT_TRUE(checked(5063));
    EXPECT_TRUE(checked(5071));  // file name, the first run's order
    [browser receiveBrowserSortShutterSpeed:nil];
    EXPECT_TRUE(checked(5074));
    EXPECT_FALSE(checked(5071));
}

// The main menu's item with the tag, in any submenu; nil when none has it.
NSMenuItem* MainMenuItem(NSMenu* menu, int tag) {
    for (NSInteger i = 0; i < [menu numberOfItems]; ++i) {
        NSMenuItem* item = [menu itemAtIndex:i];
        if ([item tag] == tag && ![item hasSubmenu]) return item;
        if ([item hasSubmenu]) {
            NSMenuItem* found = MainMenuItem([item submenu], tag);
            if (found != nil) return found;
        }
    }
    return nil;
}

// The item chosen as its menu chooses it: validated when the menu opens,
// then sent when enabled. False when it showed disabled.
bool ChooseMenuItem(NSMenuItem* item) {
    NSMenu* menu = [item menu];
    if (menu == nil) return false;
    [menu update];
    if (![item isEnabled]) return false;
    [menu performActionForItemAtIndex:[menu indexOfItem:item]];
    return true;
}

// While the folder field is edited, the menus' Select All, Copy and Paste
// act on its text (the cells' selection and their development parameters
// stay as they are), as Cut does; once the pane has the keyboard, Select
// All selects every cell again.
TEST_F(BrowserControllerGui, TheFolderFieldBeingEditedTakesTheMenusTextCommands) {
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    NSWindow* window = [browser browserWnd];
    [window makeKeyAndOrderFront:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [window isKeyWindow] && [window isMainWindow]; }));
    [[browser checkShowOnlyRawFiles] setState:NSOffState];
    [browser displayOnlyRawFiles:[browser checkShowOnlyRawFiles]];
    DeliverFolder(Bridge(), {{"a.jpg", zbFileJpeg}, {"b.wjx", zbFileWjx}, {"c.wj2", zbFileWj2}});
    const std::vector<XpPointTemplate<long>> centres = CellCentres(Bridge());
    ASSERT_EQ(3u, centres.size());
    Bridge()->MouseDown(0, centres[1]);
    Bridge()->MouseUp(0, centres[1]);
    ASSERT_EQ(1u, Bridge()->GetSelectedUIObjects().size());

    NSComboBox* combo = [browser currentPathCombobox];
    if ([combo currentEditor] == nil) [window makeFirstResponder:combo];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [combo currentEditor] != nil; }));
    NSText* editor = [combo currentEditor];
    ASSERT_EQ(static_cast<id>(editor), [window firstResponder]);
    NSString* folder = [[[editor string] copy] autorelease];
    ASSERT_GT([folder length], 0u);
    NSPasteboard* pasteboard = [NSPasteboard generalPasteboard];
    auto offer = [&](NSString* text) {
        [pasteboard declareTypes:[NSArray arrayWithObject:NSStringPboardType] owner:nil];
        [pasteboard setString:text forType:NSStringPboardType];
    };
    NSMenu* menu = [NSApp mainMenu];
    NSMenuItem* selectAll = MainMenuItem(menu, kTagBrowserSelectAll);
    NSMenuItem* copy = MainMenuItem(menu, kTagCopy);
    NSMenuItem* paste = MainMenuItem(menu, kTagPaste);
    ASSERT_NE(nil, selectAll);
    ASSERT_NE(nil, copy);
    ASSERT_NE(nil, paste);

    // Copy needs a selected text.
    [editor setSelectedRange:NSMakeRange(0, 0)];
    EXPECT_FALSE(ChooseMenuItem(copy));
    EXPECT_TRUE(ChooseMenuItem(selectAll));
    EXPECT_EQ(NSMakeRange(0, [folder length]).length, [editor selectedRange].length);
    EXPECT_EQ(0u, [editor selectedRange].location);
    EXPECT_EQ(1u, Bridge()->GetSelectedUIObjects().size()) << "the cells' selection is left alone";

    offer(@"before");
    EXPECT_TRUE(ChooseMenuItem(copy));
    EXPECT_TRUE([[pasteboard stringForType:NSStringPboardType] isEqualToString:folder]);
    EXPECT_TRUE(Core().CallsOf("CopyDevelopmentParameters").empty());

    offer(@"/pasted");
    [editor setSelectedRange:NSMakeRange(0, [[editor string] length])];
    EXPECT_TRUE(ChooseMenuItem(paste));
    EXPECT_TRUE([[editor string] isEqualToString:@"/pasted"]) << [[editor string] UTF8String];
    EXPECT_TRUE(Core().CallsOf("PasteDevelopmentParameters").empty());

    // The menus have no Cut: the action as a menu item would send it.
    [editor setSelectedRange:NSMakeRange(0, [[editor string] length])];
    EXPECT_TRUE([NSApp sendAction:@selector(cut:) to:nil from:copy]);
    EXPECT_EQ(0u, [[editor string] length]);
    EXPECT_TRUE([[pasteboard stringForType:NSStringPboardType] isEqualToString:@"/pasted"]);
    EXPECT_EQ(1u, Bridge()->GetSelectedUIObjects().size());

    // The pane with the keyboard: the commands are the browser's again.
    [combo setStringValue:folder];
    [window makeFirstResponder:[browser mainView]];
    ASSERT_EQ(nil, [combo currentEditor]);
    EXPECT_TRUE(ChooseMenuItem(selectAll));
    EXPECT_EQ(3u, Bridge()->GetSelectedUIObjects().size());
}

// The browser window comes back at the size and place it had when the
// last run ended (stored as quitting stores it), inside the screen: a frame
// stored beyond the screen's edges is moved in, one stored on a larger
// screen is shrunk and moved in.
TEST_F(BrowserControllerGui, TheWindowComesBackWhereTheLastRunLeftItInsideTheScreen) {
    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
    NSString* key = [@"NSWindow Frame " stringByAppendingString:ZmBrowserFrameName];
    [defaults removeObjectForKey:key];
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    const NSRect laidOut = [[browser browserWnd] frame];
    const NSRect visible = ZmVisibleFrame(nil);
    ASSERT_GT(NSWidth(visible), 800);
    ASSERT_GT(NSHeight(visible), 600);

    // Left by the user and stored as quitting stores it.
    const NSRect left = NSMakeRect(NSMinX(visible) + 37, NSMinY(visible) + 53, 861, 487);
    NSWindow* window = [browser browserWnd];
    [window makeKeyAndOrderFront:nil];
    [window setFrame:left display:YES];
    ASSERT_TRUE(zmtest::SameRect(left, [window frame]));
    [browser stopAtQuit];
    browser = MakeBrowser();
    ASSERT_NE(nil, browser);
    EXPECT_TRUE(zmtest::SameRect(left, [[browser browserWnd] frame]));

    // Stored by an earlier run (the platform's form: the frame, then the
    // visible part of the screen it was on).
    auto stored = [](NSRect frame, NSRect screen) {
        return [NSString stringWithFormat:@"%d %d %d %d %d %d %d %d", static_cast<int>(NSMinX(frame)),
                                          static_cast<int>(NSMinY(frame)), static_cast<int>(NSWidth(frame)),
                                          static_cast<int>(NSHeight(frame)), static_cast<int>(NSMinX(screen)),
                                          static_cast<int>(NSMinY(screen)), static_cast<int>(NSWidth(screen)),
                                          static_cast<int>(NSHeight(screen))];
    };
    const NSRect larger = NSMakeRect(0, 0, 2 * NSWidth(visible), 2 * NSHeight(visible));
    struct Case {
        const char* what;
        NSString* stored;
        NSSize size;  // the size it comes back at
    } const cases[] = {
        {"beyond the right and top edges", stored(NSMakeRect(NSMaxX(visible) - 300, NSMaxY(visible) - 100, 860, 480), visible),
         NSMakeSize(860, 480)},
        {"beyond the left and bottom edges", stored(NSMakeRect(NSMinX(visible) - 200, NSMinY(visible) - 150, 860, 480), visible),
         NSMakeSize(860, 480)},
        {"larger than the screen", stored(NSInsetRect(visible, -100, -80), visible), visible.size},
        {"in the far corner of a screen twice as large",
         stored(NSMakeRect(NSWidth(larger) - 1500, NSHeight(larger) - 1200, 1400, 1100), larger),
         NSMakeSize(std::min<CGFloat>(1400, NSWidth(visible)), std::min<CGFloat>(1100, NSHeight(visible)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        [browser stopAtQuit];
        [defaults setObject:c.stored forKey:key];
        browser = MakeBrowser();
        ASSERT_NE(nil, browser);
        const NSRect frame = [[browser browserWnd] frame];
        EXPECT_TRUE(NSContainsRect(visible, frame)) << [NSStringFromRect(frame) UTF8String];
        EXPECT_EQ(c.size.width, NSWidth(frame));
        EXPECT_EQ(c.size.height, NSHeight(frame));
    }

    // Nothing stored: the layout's frame.
    [browser stopAtQuit];
    [defaults removeObjectForKey:key];
    browser = MakeBrowser();
    ASSERT_NE(nil, browser);
    EXPECT_TRUE(zmtest::SameRect(laidOut, [[browser browserWnd] frame]));
    [defaults removeObjectForKey:key];
}

// The toolbar's rotate buttons (any control of tag 305 or 306) are
// enabled exactly while the browser window in view has selected cells: a
// click selects a cell; the raw-only check box, clicked, takes the selected
// JPEG cell away; the window closing (as Close All closes it) leaves nothing
// to rotate.
TEST_F(BrowserControllerGui, RotationIsOfferedWhileTheWindowInViewHasSelectedCells) {
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    ZmApplication* application = ZmGetApplication();
    [application _addCheckCommandObserver:browser];
    NSButton* rotate[] = {[[[NSButton alloc] initWithFrame:NSMakeRect(0, 0, 40, 20)] autorelease],
                          [[[NSButton alloc] initWithFrame:NSMakeRect(0, 0, 40, 20)] autorelease]};
    [rotate[0] setTag:305];
    [rotate[1] setTag:306];
    for (NSButton* button : rotate) [application _addCommandObserver:button];
    auto offered = [&] { return [rotate[0] isEnabled] == YES && [rotate[1] isEnabled] == YES; };
    auto withdrawn = [&] { return [rotate[0] isEnabled] == NO && [rotate[1] isEnabled] == NO; };

    [[browser checkShowOnlyRawFiles] setState:NSOffState];
    [browser displayOnlyRawFiles:[browser checkShowOnlyRawFiles]];
    DeliverFolder(Bridge(), {{"a.jpg", zbFileJpeg}, {"b.wjx", zbFileWjx}});
    NSWindow* window = [browser browserWnd];
    [window makeKeyAndOrderFront:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [window isKeyWindow] == YES; }));
    BrowserMainView* pane = [browser mainView];
    [pane display];
    // The middle of a cell's framed area, which answers a click.
    auto frameCentre = [&](const char* name) {
        for (const XpSharedPtr<ZbUIObject>& cell : zmtest::CellsInOrder(Bridge())) {
            if (std::string(cell->GetText(zbColumnFileName).c_str()) != name) continue;
            const XpRect frame = Bridge()->GetUIObjectFrameRect(cell);
            return NSMakePoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        }
        return NSMakePoint(-1, -1);
    };
    [application _checkCommandUI:nil];
    EXPECT_TRUE(withdrawn());

    ASSERT_TRUE(zmtest::ClickAt(pane, frameCentre("a.jpg")));
    EXPECT_TRUE(zmtest::RunUntil(offered));
    ASSERT_TRUE(zmtest::ClickAt([browser checkShowOnlyRawFiles],
                                NSMakePoint(8, NSMidY([[browser checkShowOnlyRawFiles] bounds]))));
    ASSERT_TRUE(zmtest::RunUntil([&] { return Bridge()->GetShowOnlyRawFiles(); }));
    EXPECT_TRUE(Bridge()->GetSelectedUIObjects().empty());
    EXPECT_TRUE(zmtest::RunUntil(withdrawn));

    [pane display];
    ASSERT_TRUE(zmtest::ClickAt(pane, frameCentre("b.wjx")));
    EXPECT_TRUE(zmtest::RunUntil(offered));
    [window performClose:nil];
    EXPECT_FALSE(Bridge()->GetSelectedUIObjects().empty());
    EXPECT_TRUE(zmtest::RunUntil(withdrawn));

    for (NSButton* button : rotate) [application _removeCommandObserver:button];
    [application _zmtestRemoveCheckCommandObserver:browser];
}

TEST_F(BrowserControllerGui, TheRawOnlyCommandFromTheMenuTurnsTheFilterOverAndTheCheckBoxFollows) {
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    ASSERT_TRUE(Bridge()->GetShowOnlyRawFiles());  // the first run's setting
    EXPECT_EQ(NSOnState, [[browser checkShowOnlyRawFiles] state]);
    NSMenuItem* menu = [[[NSMenuItem alloc] initWithTitle:@"x" action:@selector(displayOnlyRawFiles:)
                                            keyEquivalent:@""] autorelease];
    [browser displayOnlyRawFiles:menu];
    EXPECT_FALSE(Bridge()->GetShowOnlyRawFiles());
    EXPECT_EQ(NSOffState, [[browser checkShowOnlyRawFiles] state]);
    [browser displayOnlyRawFiles:menu];
    EXPECT_TRUE(Bridge()->GetShowOnlyRawFiles());
    EXPECT_EQ(NSOnState, [[browser checkShowOnlyRawFiles] state]);
    // The check box itself says what it shows.
    [[browser checkShowOnlyRawFiles] setState:NSOffState];
    [browser displayOnlyRawFiles:[browser checkShowOnlyRawFiles]];
    EXPECT_FALSE(Bridge()->GetShowOnlyRawFiles());
}

// Fake scheduling calls: records which thread was set or lowered.
class RecordingPriority : public IZfThreadPriority {
public:
    int GetPriority(XpThread*) override { return 0; }
    int SetPriority(XpThread* thread, int) override {
        calls.push_back(std::make_pair(std::string("set"), thread));
        return 0;
    }
    int DecreasePriority(XpThread* thread) override {
        calls.push_back(std::make_pair(std::string("lower"), thread));
        return 0;
    }
    std::vector<std::pair<std::string, XpThread*>> calls;
};

// A group of one stand-in thread (never run: the fake calls only compare
// its address).
class StandInGroup : public ZfPriorityThreadGroup {
public:
    StandInGroup(const void* key, IZfThreadPriority* priority, XpThread* thread) : m_key(key) {
        SetThreadPriority(priority);
        m_threadGroup.push_back(thread);
    }
    ~StandInGroup() override { m_threadGroup.clear(); }
    const void* GetGroupKey() const override { return m_key; }

private:
    const void* const m_key;
};

TEST_F(BrowserControllerGui, BecomingTheMainWindowActivatesTheBrowsersThreadGroup) {
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    static char browserThread, otherThread, otherKey;
    XpThread* const browserStandIn = reinterpret_cast<XpThread*>(&browserThread);
    XpThread* const otherStandIn = reinterpret_cast<XpThread*>(&otherThread);
    RecordingPriority priority;
    StandInGroup browserGroup(ZbBrowserGroupKey, &priority, browserStandIn);
    StandInGroup otherGroup(&otherKey, &priority, otherStandIn);
    ZfPriorityThreadGroupManager* groups = ZfGetApplication()->GetPriorityThreadGroupManager();
    groups->AddGroup(&browserGroup);
    groups->AddGroup(&otherGroup);
    groups->ActivateGroup(&otherKey);
    ASSERT_FALSE(browserGroup.IsActive());
    priority.calls.clear();

    [[browser browserWnd] makeKeyAndOrderFront:nil];
    [[browser browserWnd] makeMainWindow];
    EXPECT_TRUE(zmtest::RunUntil([&] { return browserGroup.IsActive(); }));
    EXPECT_FALSE(otherGroup.IsActive());
    const std::vector<std::pair<std::string, XpThread*>> expected = {{"set", browserStandIn},
                                                                      {"lower", otherStandIn}};
    EXPECT_EQ(expected, priority.calls);
    groups->RemoveGroup(&browserGroup);
    groups->RemoveGroup(&otherGroup);
}

TEST_F(BrowserControllerGui, CommandUpLeavesTheRootFolderAndGoesUpFromOthers) {
    ZmTestBrowserController* browser = MakeBrowser({m_a});
    ASSERT_NE(nil, browser);
    Bridge()->GoToParentFolder();
    EXPECT_EQ(m_dir.path(), [browser getCurrentFolderPath].c_str());
    EXPECT_EQ(m_dir.path(), [[[browser currentPathCombobox] stringValue] UTF8String]);
    EXPECT_EQ(m_a, Items([browser currentPathCombobox]).at(0));

    NSTextFieldCell* root = [[[NSTextFieldCell alloc] initTextCell:@"Root:"] autorelease];
    [browser selectFolderPath:root];
    ASSERT_EQ("/", std::string([browser getCurrentFolderPath].c_str()));
    const size_t enumerations = Enumerations().size();
    Bridge()->GoToParentFolder();
    EXPECT_EQ("/", std::string([browser getCurrentFolderPath].c_str()));
    EXPECT_EQ(enumerations, Enumerations().size());
}

// The browser as the program makes it, with its real core, on a folder of
// two JPEG files and a WJX file.
TEST_F(BrowserControllerGui, AFolderEnumeratesShowsItsFilesAndCopiesAndTrashesThem) {
    ASSERT_TRUE(zftest::WriteJpeg(m_a + "/one.jpg", zftest::JpegFixture()));
    ASSERT_TRUE(zftest::WriteJpeg(m_a + "/two.jpg", zftest::JpegFixture()));
    ASSERT_TRUE(rawtest::WriteBytes(m_a + "/three.wjx", rawtest::BuildWjx(rawtest::WjxPlan::Default()).bytes));
    ZbCoreSettings::GetInstance()->SetHistory({XpString(Hfs(m_a).c_str())});
    BrowserController* browser = [BrowserController _createWindow];
    ASSERT_NE(nil, browser);
    [[browser browserWnd] makeKeyAndOrderFront:nil];
    BrowserMainViewController* bridge = [browser mainViewController];
    auto status = [&] { return std::string([[[browser statusMessageText] stringValue] UTF8String]); };

    // Raw files only at first: the WJX file alone; then all three.
    EXPECT_TRUE(zmtest::RunUntil([&] { return status() == StatusFor(1); })) << status();
    [[browser checkShowOnlyRawFiles] setState:NSOffState];
    [browser displayOnlyRawFiles:[browser checkShowOnlyRawFiles]];
    EXPECT_TRUE(zmtest::RunUntil([&] { return status() == StatusFor(3); })) << status();
    [browser receiveBrowserSelectAll:nil];
    std::vector<XpString> paths;
    [browser getSelectedFilePaths:&paths];
    const std::vector<std::string> expected = {m_a + "/one.jpg", m_a + "/three.wjx", m_a + "/two.jpg"};
    EXPECT_EQ(expected, std::vector<std::string>(paths.begin(), paths.end()));

    // The cells in view get their thumbnails.
    EXPECT_TRUE(zmtest::RunUntil([&] {
        for (const XpSharedPtr<ZbUIObject>& cell : bridge->GetSelectedUIObjects())
            if (cell->GetContents()->GetThumbnail().get() == nullptr) return false;
        return true;
    }));

    // Copy everything into B, as the folder sheet would end with B chosen.
    ZmChosenFolders* chosen = [[[ZmChosenFolders alloc] init] autorelease];
    chosen->folders = [NSArray arrayWithObject:[NSString stringWithUTF8String:m_b.c_str()]];
    [browser openPanelDidEnd:static_cast<NSOpenPanel*>(static_cast<id>(chosen)) returnCode:NSOKButton
                 contextInfo:reinterpret_cast<void*>(1)];
    EXPECT_EQ((std::vector<std::string>{"one.jpg", "three.wjx", "two.jpg"}), xptest::ListFolder(m_b));

    // Trash them: they leave the folder and the pane.
    [browser receiveBrowserDeleteFiles:nil];
    EXPECT_TRUE(xptest::ListFolder(m_a).empty());
    EXPECT_TRUE(zmtest::RunUntil([&] { return status() == StatusFor(0); })) << status();

    [[browser browserWnd] orderOut:nil];
    [browser release];
}

// The bridge alone, on a recording pane of 600 x 400 with cells of 100.
class BrowserBridgeGui : public ::testing::Test {
protected:
    // A bridge whose cell lock a test can hold.
    class Bridge : public BrowserMainViewController {
    public:
        using BrowserMainViewController::BrowserMainViewController;
        XpSemaphore& CellLock() { return m_cs_uiObjects; }
    };

    void SetUp() override {
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
        ASSERT_NE(nil, zmtest::LoadMainLayout());
        zbtest::ClearBrowserSettings();
        ZbUIObjectLayout::Initialize();
        m_view = [[ZmRecordingMainView alloc] initWithFrame:NSMakeRect(0, 0, 600, 400)];
        m_text = [[NSTextField alloc] initWithFrame:NSMakeRect(0, 0, 200, 20)];
        m_bridge.reset(new Bridge(&m_core, m_view, m_text, nil));
        [m_view setController:m_bridge.get()];
        m_bridge->SetUIObjectSize(XpSize(100, 100));
        m_bridge->Clear();  // as before every enumeration: ascending by file name
    }

    void TearDown() override {
        [m_view clearController];
        m_bridge.reset();
        [m_view release];
        [m_text release];
    }

    XpRect Everything() const { return XpRect(0, 0, 100000, 100000); }

    zbtest::RecordingCore m_core;
    ZmRecordingMainView* m_view = nil;
    NSTextField* m_text = nil;
    std::unique_ptr<Bridge> m_bridge;
};

TEST_F(BrowserBridgeGui, HiddenCellsTakeNoRowIndexAndCellsOutsideTheAreaGetOnlyTheirBackground) {
    m_bridge->SetShowOnlyRawFiles(true);
    DeliverFolder(m_bridge.get(), {{"a.jpg", zbFileJpeg}, {"b.wjx", zbFileWjx}, {"c.wj2", zbFileWj2}});
    m_bridge->DrawUIObjects(Everything());
    const std::vector<std::pair<std::string, int>> shown = {{"b.wjx", 0}, {"c.wj2", 1}};
    EXPECT_EQ(shown, *m_view->backgrounds);
    EXPECT_EQ((std::vector<std::string>{"b.wjx", "c.wj2"}), *m_view->contentsDrawn);
    EXPECT_EQ(StatusFor(2), std::string([[m_text stringValue] UTF8String]));

    // Without the filter every cell counts; an area below the first row
    // draws the first cell's background only.
    m_view->backgrounds->clear();
    m_view->contentsDrawn->clear();
    m_bridge->SetShowOnlyRawFiles(false);
    const std::vector<XpPointTemplate<long>> centres = CellCentres(m_bridge.get());
    ASSERT_EQ(3u, centres.size());
    m_bridge->DrawUIObjects(XpRect(0, static_cast<int>(centres[0].y) + 60, 600, 100000));
    const std::vector<std::pair<std::string, int>> all = {{"a.jpg", 0}, {"b.wjx", 1}, {"c.wj2", 2}};
    EXPECT_EQ(all, *m_view->backgrounds);
    EXPECT_EQ((std::vector<std::string>{"b.wjx", "c.wj2"}), *m_view->contentsDrawn);
}

TEST_F(BrowserBridgeGui, ADrawThatCannotHaveTheCellLockDrawsNothingAndAsksForAnotherRedraw) {
    DeliverFolder(m_bridge.get(), {{"b.wjx", zbFileWjx}});
    std::promise<void> locked, drawn;
    std::future<void> lockedFuture = locked.get_future();
    std::shared_future<void> drawnFuture = drawn.get_future().share();
    std::thread holder([&] {
        XpSingleLock lock(&m_bridge->CellLock());
        locked.set_value();
        drawnFuture.wait_for(std::chrono::seconds(static_cast<int>(zmtest::kGuardSeconds)));
    });
    ASSERT_EQ(std::future_status::ready,
              lockedFuture.wait_for(std::chrono::seconds(static_cast<int>(zmtest::kGuardSeconds))));
    const int redrawsBefore = m_view->redraws;
    m_bridge->DrawUIObjects(Everything());
    drawn.set_value();
    holder.join();
    EXPECT_TRUE(m_view->backgrounds->empty());
    EXPECT_TRUE(zmtest::RunUntil([&] { return m_view->redraws > redrawsBefore; }));

    // With the lock free again the cell is drawn.
    m_bridge->DrawUIObjects(Everything());
    EXPECT_EQ(1u, m_view->backgrounds->size());
}

TEST_F(BrowserBridgeGui, EventModifiersBecomeTheViewModelsFlags) {
    struct Case {
        unsigned int event;
        ZbModifierFlags flags;
    } const cases[] = {
        {0, 0},
        {0x100000, zbModifierCommand},
        {0x20000, zbModifierShift},
        {0x120000, zbModifierCommand | zbModifierShift},
        {0x2, 0x4},
        {0x2000000, 0x8},
        {0x8, 0x10},
        {0x40000 | 0x80000, 0},  // control and option: nothing the view model uses
        {0xFFFFFFFFu, 0x1F},
    };
    for (const Case& c : cases) EXPECT_EQ(c.flags, m_bridge->ConvertModifierFlags(c.event)) << std::hex << c.event;
}

TEST_F(BrowserBridgeGui, ReportColumnsFollowTheTablesOrderAndWidths) {
    m_bridge->SetViewMode(zbViewModeReport);
    [m_view headerInitialize];
    const std::vector<int> ids = ZbUIObjectLayout::GetColumnIds(zbViewModeReport);
    ASSERT_GE(ids.size(), 4u);
    [m_view moveColumn:2 toColumn:0];
    [[[m_view tableColumns] objectAtIndex:0] setWidth:200];
    m_bridge->ApplyTableColumns();

    std::vector<int> moved = ids;
    moved.erase(moved.begin() + 2);
    moved.insert(moved.begin(), ids[2]);
    EXPECT_EQ(moved, ZbUIObjectLayout::GetColumnIds(zbViewModeReport));
    const std::vector<XpRect> rects = ZbUIObjectLayout::GetColumnRects(zbViewModeReport);
    ASSERT_EQ(ids.size(), rects.size());
    // Each value sits inside its column with a margin of 10 each side,
    // where the table places the column.
    for (size_t i = 0; i < rects.size(); ++i) {
        const NSRect column = [m_view rectOfColumn:static_cast<NSInteger>(i)];
        EXPECT_EQ(static_cast<int>(NSMinX(column)) + 10, rects[i].left) << i;
        EXPECT_EQ(static_cast<int>(NSMaxX(column)) - 10, rects[i].right) << i;
    }
    EXPECT_EQ(200 - 10, rects[0].right);
    EXPECT_EQ(static_cast<int>(NSMinX([m_view rectOfColumn:1])) + 10, rects[1].left);
    // The columns are wider than the pane: the pane and its view
    // rectangle end where the last column ends.
    const int columnsRight = static_cast<int>(NSMaxX([m_view rectOfColumn:[m_view numberOfColumns] - 1]));
    ASSERT_GT(columnsRight, 600);
    EXPECT_EQ(rects.back().right + 10, columnsRight);
    EXPECT_EQ(columnsRight, m_bridge->GetViewRect().right);
    EXPECT_EQ(columnsRight, static_cast<int>([m_view frame].size.width));
}

} // namespace
