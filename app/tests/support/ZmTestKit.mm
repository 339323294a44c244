// The application test kit: the application object as the program makes it,
// and the base of the GUI suites that open image files.
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>

#include "ZmTestKit.h"

#include <objc/runtime.h>

#include <cstring>

#include <algorithm>
#include <vector>

#include "ApplicationController.h"
#include "BrowserController.h"
#include "BrowserMainView.h"
#include "BrowserScrollView.h"
#include "TiffEmitter.h"
#include "WjxBuilder.h"
#include "XpAutoreleasePool.h"
#include "XpTestXServer.h"
#include "ZbUIObject.h"
#include "ZbUIView.h"
#include "ZfDocument.h"
#include "ZfFrameworkTestKit.h"
#include "ZfImage.h"
#include "ZfPixmap.h"
#include "ZfTile.h"
#include "ZmDocument.h"
#include "ZmApplication.h"
#include "ZmDocumentController.h"
#include "ZmLaunch.h"
#include "ZmPaletteTestKit.h"
#include "ZmWindowController.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The test kit's way to take the browser window's controller away from the
// application controller (handed over retained; nil when there is none).
@interface ApplicationController (ZmTestKit)
- (BrowserController*)_zmtestTakeBrowserController;
@end

@implementation ApplicationController (ZmTestKit)
- (BrowserController*)_zmtestTakeBrowserController {
    BrowserController* browser = m_browserController;
    m_browserController = nil;
    return browser;
}
@end

@implementation ZmApplication (ZmTestKit)
- (void)_zmtestRemoveCheckCommandObserver:(id)validator {
    if (m_pCheckCommandObservers == nullptr) return;
    std::vector<id>& list = *m_pCheckCommandObservers;
    list.erase(std::remove(list.begin(), list.end(), validator), list.end());
}
@end

namespace zmtest {

NSApplication* StartApplication(Class appClass, Desktop desktop) {
    if (NSApp == nil) {
        // The launch asks whether a window manager runs: the private
        // server (and on a user's desktop the window manager) runs before
        // the program starts.
        xptest::PrivateXServer& server = xptest::PrivateXServer::Shared();
        if (desktop == Desktop::kWindowManager) (void)server.StartWindowManager();
        ZmPrepareLaunch();
        // The program's main layout makes the shared document controller
        // before the application finishes launching; the test application
        // finishes launching at once and would make a plain one, whichever
        // suite of the process starts it, so ours is made first here. A
        // suite that loads the main layout tells it about the menu.
        [ZmDocumentController sharedDocumentController];
    }
    return xptest::StartApplication(appClass, desktop);
}

void CloseMainMenu() {
    // The program loads its main layout once and keeps the layout's objects
    // for its whole life; a test that loads it again keeps the application
    // controller the load replaces too, in this list, where the leak check at
    // the program's end sees it held and not lost (it stays as it was).
    static NSMutableArray* earlierControllers = [[NSMutableArray alloc] init];
    if ([NSApp delegate] != nil && ![earlierControllers containsObject:[NSApp delegate]]) {
        [earlierControllers addObject:[NSApp delegate]];
    }
    // Its palettes close as at the program's end and their manager goes:
    // kept, the manager would follow the next controller's image windows
    // (its histogram holding the last document closed), and its palettes
    // would keep their frame names, which the next controller's palettes
    // then could not take (nothing stored under them would be read or
    // written). It no longer answers for the commands' state either (the
    // palette commands' among them, from a manager it no longer has).
    if ([[NSApp delegate] isKindOfClass:[ApplicationController class]]) {
        ApplicationController* replaced = static_cast<ApplicationController*>([NSApp delegate]);
        XpAutoreleasePool pool;
        [[replaced paletteManager] _closePalettes];
        [replaced _zmtestReplacePaletteManager:nil];
        if ([NSApp isKindOfClass:[ZmApplication class]])
            [static_cast<ZmApplication*>(NSApp) _zmtestRemoveCheckCommandObserver:replaced];
    }
    // Closing orders the menu's panel out, and a window with hide on
    // deactivation that is ordered out while the application is inactive
    // leaves the application's list of windows to show again.
    [[NSApp mainMenu] close];
}

id LoadMainLayout() {
    [[NSUserDefaults standardUserDefaults] setBool:YES forKey:@"CheckPhotoshop"];
    CloseMainMenu();
    if (![NSBundle loadNibNamed:@"MainMenu" owner:NSApp]) return nil;
    // The test application finished launching before this layout made its
    // delegate, which would have declined the untitled document AppKit opens
    // for a document-based application: it goes again.
    NSArray* opened = [[[[NSDocumentController sharedDocumentController] documents] copy] autorelease];
    for (NSUInteger i = 0; i < [opened count]; ++i) [[opened objectAtIndex:i] close];
    return [NSApp delegate];
}

NSString* Ns(const std::string& text) { return [NSString stringWithUTF8String:text.c_str()]; }

std::vector<std::string> ScreenArgs(NSView* view, NSPoint point) {
    const NSPoint inWindow = [view convertPoint:point toView:nil];
    const NSPoint onScreen = [[view window] convertBaseToScreen:inWindow];
    const CGFloat height = [[NSScreen mainScreen] frame].size.height;
    return {std::to_string(static_cast<int>(onScreen.x)), std::to_string(static_cast<int>(height - onScreen.y))};
}

std::vector<XpSharedPtr<ZbUIObject>> CellsInOrder(ZbUIView* view) {
    const std::vector<XpSharedPtr<ZbUIObject>> selected = view->GetSelectedUIObjects();
    view->SelectAll();
    std::vector<XpSharedPtr<ZbUIObject>> cells = view->GetSelectedUIObjects();
    for (const XpSharedPtr<ZbUIObject>& cell : cells) cell->SetSelected(false);
    for (const XpSharedPtr<ZbUIObject>& cell : selected) cell->SetSelected(true);
    return cells;
}

bool ClickAt(NSView* view, NSPoint point, int button, int count) {
    const std::vector<std::string> at = ScreenArgs(view, point);
    return xptest::PrivateXServer::SendClicks(std::stoi(at[0]), std::stoi(at[1]), button, count);
}

NSControl* ControlWithAction(NSView* view, const char* action) {
    if ([view isKindOfClass:[NSControl class]]) {
        SEL selector = [static_cast<NSControl*>(view) action];
        if (selector != NULL && strcmp(sel_getName(selector), action) == 0) return static_cast<NSControl*>(view);
    }
    NSArray* subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) {
        NSControl* found = ControlWithAction([subviews objectAtIndex:i], action);
        if (found != nil) return found;
    }
    return nil;
}

NSButton* ButtonTitled(NSView* view, const char* title) {
    NSString* wanted = [NSString stringWithUTF8String:title];
    if ([view isKindOfClass:[NSButton class]] && [[static_cast<NSButton*>(view) title] isEqualToString:wanted]) {
        return static_cast<NSButton*>(view);
    }
    NSArray* subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) {
        NSButton* found = ButtonTitled([subviews objectAtIndex:i], title);
        if (found != nil) return found;
    }
    return nil;
}

std::vector<unsigned long> StackingOrder() {
    std::vector<unsigned long> order;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return order;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        order.assign(children, children + count);
        if (children != nullptr) XFree(children);
    }
    XCloseDisplay(display);
    return order;
}

long StackingIndex(const std::vector<unsigned long>& stacking, NSWindow* window) {
    if (window == nil || [window windowNumber] <= 0) return -1;
    const unsigned long id = reinterpret_cast<unsigned long>(
        [GSServerForWindow(window) windowDevice:static_cast<int>([window windowNumber])]);
    const auto found = std::find(stacking.begin(), stacking.end(), id);
    return found != stacking.end() ? static_cast<long>(found - stacking.begin()) : -1;
}

namespace {

// A window that has gone from the server is not shown: the error of the
// question is no fault (Xlib's own handler would end the process).
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

} // namespace

XConnection::~XConnection() {
    if (m_display == nullptr) return;
    XSync(m_display, False);
    XCloseDisplay(m_display);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previous));
}

Display* XConnection::Open() const {
    if (m_display == nullptr) {
        m_display = XOpenDisplay(nullptr);
        if (m_display != nullptr) m_previous = reinterpret_cast<void (*)()>(XSetErrorHandler(IgnoreXError));
    }
    return m_display;
}

NSRect ShownWindows::FrameOnScreen(NSWindow* window) const {
    const Window device = xptest::DeviceOf(window);
    Display* const display = Open();
    if (display == nullptr || device == 0) return NSZeroRect;
    const Window frame = xptest::TopLevelFrameOf(display, device);
    XWindowAttributes attributes;
    if (frame == 0 || XGetWindowAttributes(display, frame, &attributes) == 0 || attributes.map_state != IsViewable) {
        return NSZeroRect;
    }
    const int border = attributes.border_width;
    const CGFloat height = DisplayHeight(display, DefaultScreen(display));
    const CGFloat w = attributes.width + 2 * border;
    const CGFloat h = attributes.height + 2 * border;
    return NSMakeRect(attributes.x, height - attributes.y - h, w, h);
}

NSSize ShownWindows::ContentSizeOnScreen(NSWindow* window) const {
    const Window device = xptest::DeviceOf(window);
    Display* const display = Open();
    XWindowAttributes attributes;
    if (display == nullptr || device == 0 || XGetWindowAttributes(display, device, &attributes) == 0) return NSZeroSize;
    return NSMakeSize(attributes.width, attributes.height);
}

bool ShownWindows::Maximise(NSWindow* window) const {
    const Window device = xptest::DeviceOf(window);
    Display* const display = Open();
    if (display == nullptr || device == 0) return false;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = device;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // add
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 1; // a normal application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    return true;
}

bool DeviceMapped(unsigned long device) {
    if (device == 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    XWindowAttributes attributes;
    const bool viewable = XGetWindowAttributes(display, device, &attributes) != 0 && attributes.map_state == IsViewable;
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return viewable;
}

bool MappedOnServer(NSWindow* window) { return DeviceMapped(xptest::DeviceOf(window)); }

long XConnection::DesktopOf(NSWindow* window) const {
    if (Open() == nullptr) return -1;
    const std::vector<long> desktop =
        xptest::PropertyItems32(Open(), xptest::DeviceOf(window), "_NET_WM_DESKTOP", XA_CARDINAL);
    return desktop.size() == 1 ? static_cast<long>(static_cast<unsigned long>(desktop[0]) & 0xFFFFFFFFul) : -1;
}

long XConnection::CurrentDesktop() const {
    if (Open() == nullptr) return -1;
    const std::vector<long> desktop =
        xptest::PropertyItems32(Open(), DefaultRootWindow(Open()), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
    return desktop.size() == 1 ? desktop[0] : -1;
}

bool InFrontOf(NSWindow* window, NSWindow* other) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    const Window front = xptest::TopLevelFrameOf(display, xptest::DeviceOf(window));
    const Window back = xptest::TopLevelFrameOf(display, xptest::DeviceOf(other));
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int frontPlace = -1, backPlace = -1;
    if (front != 0 && back != 0 &&
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        // Bottom first.
        for (unsigned int i = 0; i < count; ++i) {
            if (children[i] == front) frontPlace = static_cast<int>(i);
            if (children[i] == back) backPlace = static_cast<int>(i);
        }
    }
    if (children != nullptr) XFree(children);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return frontPlace >= 0 && backPlace >= 0 && frontPlace > backPlace;
}

WindowManagerCatchUp::WindowManagerCatchUp() : m_display(XOpenDisplay(nullptr)) {
    if (m_display == nullptr) return;
    const Window root = DefaultRootWindow(m_display);
    m_window = XCreateSimpleWindow(m_display, root, 0, 0, 1, 1, 0, 0, 0);
    m_extents = XInternAtom(m_display, "_NET_FRAME_EXTENTS", False);
    XSelectInput(m_display, m_window, PropertyChangeMask);
    XEvent request = {};
    request.xclient.type = ClientMessage;
    request.xclient.window = m_window;
    request.xclient.message_type = XInternAtom(m_display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(m_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XSync(m_display, False);
}

WindowManagerCatchUp::~WindowManagerCatchUp() {
    if (m_display == nullptr) return;
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

bool WindowManagerCatchUp::Done() {
    while (m_display != nullptr && !m_done && XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == PropertyNotify && event.xproperty.atom == m_extents) m_done = true;
    }
    return m_done;
}

OtherProgramWindow::OtherProgramWindow(int x, int y, int width, int height, const char* title)
    : m_display(XOpenDisplay(nullptr)) {
    if (m_display == nullptr) return;
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), x, y, width, height, 0, 0,
                                   WhitePixel(m_display, DefaultScreen(m_display)));
    XStoreName(m_display, m_window, title);
    XClassHint klass = {const_cast<char*>("other"), const_cast<char*>("Other")};
    XSetClassHint(m_display, m_window, &klass);
    XWMHints hints = {};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(m_display, m_window, &hints);
    // Placed where the user put it, not where the window manager would.
    XSizeHints size = {};
    size.flags = USPosition | USSize;
    size.x = x;
    size.y = y;
    size.width = width;
    size.height = height;
    XSetWMNormalHints(m_display, m_window, &size);
    XSelectInput(m_display, m_window, KeyPressMask);
    XMapWindow(m_display, m_window);
    XSync(m_display, False);
}

OtherProgramWindow::~OtherProgramWindow() { Close(); }

void OtherProgramWindow::Close() {
    if (m_display == nullptr) return;
    if (m_window != 0) XDestroyWindow(m_display, m_window);
    XSync(m_display, False);
    XCloseDisplay(m_display);
    m_display = nullptr;
    m_window = 0;
}

bool OtherProgramWindow::HasInputFocus() const {
    if (m_display == nullptr) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus == m_window;
}

int OtherProgramWindow::Keys() {
    while (m_display != nullptr && XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == KeyPress) ++m_keys;
    }
    return m_keys;
}

bool OtherProgramWindow::PointAbove(int y, xptest::ScreenPoint* point) const {
    int mine[4] = {};
    if (!Shown(mine) || mine[1] >= y - 2) return false;
    point->x = mine[0] + mine[2] / 2;
    point->y = (mine[1] + y) / 2;
    return true;
}

bool OtherProgramWindow::Middle(xptest::ScreenPoint* point) const {
    int mine[4] = {};
    if (!Shown(mine)) return false;
    point->x = mine[0] + mine[2] / 2;
    point->y = mine[1] + mine[3] / 2;
    return true;
}

bool OtherProgramWindow::Overlaps(NSWindow* window) const {
    int mine[4] = {}, theirs[4] = {};
    return Place(m_window, mine) && Place(xptest::DeviceOf(window), theirs) && mine[0] < theirs[0] + theirs[2] &&
           theirs[0] < mine[0] + mine[2] && mine[1] < theirs[1] + theirs[3] && theirs[1] < mine[1] + mine[3];
}

bool OtherProgramWindow::Shown(int place[4]) const {
    XWindowAttributes attributes;
    return Place(m_window, place) && XGetWindowAttributes(m_display, m_window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

bool OtherProgramWindow::Place(unsigned long window, int place[4]) const {
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child = 0;
    if (m_display == nullptr || window == 0 || XGetWindowAttributes(m_display, window, &attributes) == 0 ||
        !XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child)) {
        return false;
    }
    place[0] = x;
    place[1] = y;
    place[2] = attributes.width;
    place[3] = attributes.height;
    return true;
}

bool HasInputFocus(NSWindow* window) {
    const Window device = xptest::DeviceOf(window);
    if (device == 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    XCloseDisplay(display);
    return focus == device;
}

std::string InputFocusText() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return "no X server";
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    XCloseDisplay(display);
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; focus > PointerRoot && i < [windows count]; ++i) {
        NSWindow* window = [windows objectAtIndex:i];
        if (xptest::DeviceOf(window) == focus) {
            const char* title = [[window title] UTF8String];
            return std::string("\"") + (title != nullptr ? title : "") + "\" (" +
                   [NSStringFromClass([window class]) UTF8String] + ")";
        }
    }
    return "X window " + std::to_string(focus) + ", none of the application's";
}

bool ShownWithKeyboard(NSWindow* window) {
    return window != nil && [window isKeyWindow] && MappedOnServer(window) && HasInputFocus(window);
}

namespace {

// A connection of the kit's own for one question.
class OwnXConnection : public XConnection {
public:
    Display* Get() const { return Open(); }
};

// The window's place on the screen (its content's top-left corner and
// width) and the height of the window manager's title bar above it.
bool TitleBarOf(NSWindow* window, int* x, int* y, int* width, int* title) {
    const Window device = xptest::DeviceOf(window);
    OwnXConnection connection;
    Display* display = connection.Get();
    if (display == nullptr || device == 0) return false;
    const std::vector<long> extents = xptest::PropertyItems32(display, device, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (extents.size() != 4 || extents[2] <= 0) return false;
    Window child = 0;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, device, &attributes) == 0 ||
        !XTranslateCoordinates(display, device, DefaultRootWindow(display), 0, 0, x, y, &child)) {
        return false;
    }
    *width = attributes.width;
    *title = static_cast<int>(extents[2]);
    return true;
}

} // namespace

bool CloseButtonPoint(NSWindow* window, xptest::ScreenPoint* point) {
    int x = 0, y = 0, width = 0, title = 0;
    if (!TitleBarOf(window, &x, &y, &width, &title)) return false;
    point->x = x + width - title / 2 - 1;
    point->y = y - title / 2;
    return true;
}

bool TitleBarPoint(NSWindow* window, xptest::ScreenPoint* point) {
    int x = 0, y = 0, width = 0, title = 0;
    if (!TitleBarOf(window, &x, &y, &width, &title)) return false;
    point->x = x + width / 2;
    point->y = y - title / 2;
    return true;
}

void MarkApplicationRunning(BOOL running) {
    Ivar ivar = class_getInstanceVariable([NSApplication class], "_app_is_running");
    ASSERT_NE(nullptr, ivar);
    *reinterpret_cast<BOOL*>(reinterpret_cast<char*>(NSApp) + ivar_getOffset(ivar)) = running;
    ASSERT_EQ(running, [NSApp isRunning]);
}

bool MakeKey(NSWindow* window, bool (*shown)(NSWindow*)) {
    [window makeKeyAndOrderFront:nil];
    [window makeMainWindow];
    return RunUntil(
        [&] { return [window isKeyWindow] && [window isMainWindow] && (shown == nullptr || shown(window)); });
}

bool DisplayDeveloped(const XpSharedPtr<ZfDocument>& document) {
    if (document->LockRead() != 0) return false;
    bool valid = true;
    for (int level : {1, 3}) {
        XpSharedPtr<ZfPixmap> display = document->GetImage(kZfWorkingImage)->GetPixmap(ZF_PIXMAP_DISPLAY, level);
        valid = valid && display.get() != nullptr && display->GetTileArray().AreAllTilesValid();
    }
    (void)document->UnlockRead();
    return valid;
}

void CloseAllDocuments() {
    XpAutoreleasePool pool;
    NSArray* open = [[[[NSDocumentController sharedDocumentController] documents] copy] autorelease];
    for (NSUInteger i = 0; i < [open count]; ++i) [[open objectAtIndex:i] close];
    DrainEvents();
}

NSEvent* MouseEvent(NSEventType type, NSView* view, NSPoint point, NSUInteger flags) {
    return [NSEvent mouseEventWithType:type
                              location:[view convertPoint:point toView:nil]
                         modifierFlags:flags
                             timestamp:0
                          windowNumber:[[view window] windowNumber]
                               context:nil
                           eventNumber:0
                            clickCount:1
                              pressure:1.0];
}

::testing::AssertionResult SameRect(NSRect expected, NSRect actual) {
    if (NSEqualRects(expected, actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected {" << expected.origin.x << ", " << expected.origin.y << ", "
                                         << expected.size.width << ", " << expected.size.height << "} got {"
                                         << actual.origin.x << ", " << actual.origin.y << ", " << actual.size.width
                                         << ", " << actual.size.height << "}";
}

::testing::AssertionResult SameXpRect(const XpRect& expected, const XpRect& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected {" << expected.left << ", " << expected.top << ", "
                                         << expected.right << ", " << expected.bottom << "} got {" << actual.left
                                         << ", " << actual.top << ", " << actual.right << ", " << actual.bottom << "}";
}

BrowserMainView* AddBrowserPane(NSWindow* window, NSRect frame, Class paneClass) {
    BrowserScrollView* scroll = [[[BrowserScrollView alloc] initWithFrame:frame] autorelease];
    [scroll setHasVerticalScroller:YES];
    const NSSize inside = [scroll contentSize];
    id pane = [[paneClass alloc] initWithFrame:NSMakeRect(0, 0, inside.width, inside.height)];
    if (![pane isKindOfClass:[BrowserMainView class]]) {
        [pane release];
        return nil;
    }
    BrowserMainView* view = static_cast<BrowserMainView*>(pane);
    [scroll setDocumentView:view];
    [scroll _setMainView:view];
    [[window contentView] addSubview:scroll];
    [view awakeFromNib];
    return view;
}

namespace {

id g_delegate = nil;

} // namespace

void DocumentGuiTest::SetUp() {
    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
    [defaults setBool:YES forKey:@"CheckFlags OpenJPEGFileAtFirst"];
    [defaults setBool:YES forKey:@"CheckFlags OpenTIFFFileAtFirst"];
    ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class], TestDesktop()));
    // Loaded once; again when a suite of another kind loaded it in between:
    // the controller that load made is the application's delegate, the one
    // the windows and palettes work with, and the one the tests must reach.
    if (g_delegate == nil || [NSApp delegate] != g_delegate) {
        g_delegate = LoadMainLayout();
        ASSERT_NE(nil, g_delegate);
        [[NSDocumentController sharedDocumentController] awakeFromNib];
    }
    ASSERT_TRUE([[NSDocumentController sharedDocumentController] isKindOfClass:[ZmDocumentController class]]);
    // Whatever an earlier test or the launch opened goes.
    CloseAllDocuments();
    ASSERT_EQ(0u, [[[NSDocumentController sharedDocumentController] documents] count]);
}

void DocumentGuiTest::TearDown() { CloseAllDocuments(); }

void DocumentGuiTest::TearDownTestSuite() {
    // The application keeps its browser window (and the browser core with
    // its threads) until the process ends; the threads of a test process
    // are joined before it ends, so the window goes here.
    if (![g_delegate isKindOfClass:[ApplicationController class]]) return;
    // The palettes a launch made close as at the program's end and their
    // manager goes: its histogram would keep the last document a later
    // suite closes. A suite that works with the palettes launches again.
    ApplicationController* controller = static_cast<ApplicationController*>(g_delegate);
    if ([controller paletteManager] != nil) {
        XpAutoreleasePool pool;
        [[controller paletteManager] _closePalettes];
        [controller _zmtestReplacePaletteManager:nil];
        DrainEvents();
    }
    CloseBrowser(g_delegate);
}

void CloseBrowser(id applicationController) {
    if (![applicationController isKindOfClass:[ApplicationController class]]) return;
    BrowserController* browser =
        [static_cast<ApplicationController*>(applicationController) _zmtestTakeBrowserController];
    if (browser == nil) return;
    XpAutoreleasePool pool;
    [[browser window] orderOut:nil];
    [ZmGetApplication() _zmtestRemoveCheckCommandObserver:browser];
    [browser release];
    DrainEvents();
}

id DocumentGuiTest::ApplicationDelegate() { return g_delegate; }

std::string DocumentGuiTest::Jpeg(const std::string& name, int width, int height) {
    zftest::JpegFixture fixture;
    fixture.width = width;
    fixture.height = height;
    const std::string path = m_dir.file(name);
    EXPECT_TRUE(zftest::WriteJpeg(path, fixture)) << path;
    return path;
}

bool WriteWjx(const std::string& path, int width, int height) {
    rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
    plan.modelIndex = 7;
    plan.width = width;
    plan.height = height;
    return rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes);
}

std::string DocumentGuiTest::Wjx(const std::string& name, int width, int height) {
    const std::string path = m_dir.file(name);
    EXPECT_TRUE(WriteWjx(path, width, height)) << path;
    return path;
}

ZmDocument* DocumentGuiTest::Open(const std::string& path) {
    id document = [[NSDocumentController sharedDocumentController] openDocumentWithContentsOfFile:Ns(path)
                                                                                          display:YES];
    if (![document isKindOfClass:[ZmDocument class]]) return nil;
    ZmWindowController* controller = Controller(document);
    if (controller == nil || [controller window] == nil) return nil;
    DrainEvents();
    return document;
}

ZmWindowController* DocumentGuiTest::Controller(ZmDocument* document) {
    NSArray* controllers = [document windowControllers];
    return [controllers count] == 1 ? [controllers objectAtIndex:0] : nil;
}

NSWindow* DocumentGuiTest::WindowOf(ZmDocument* document) { return [Controller(document) window]; }

} // namespace zmtest
