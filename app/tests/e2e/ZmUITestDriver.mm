// The end-to-end driver: its steps, the ways it finds the real controls on
// the screen and acts on them through the X server, and its checks.
#import <AppKit/AppKit.h>

#include "ZmUITestDriver.h"

#include <objc/runtime.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ApplicationController.h"
#include "BrowserController.h"
#include "BrowserMainView.h"
#include "BrowserMainViewController.h"
#include "DevPalettePanel.h"
#include "ImageInformationView.h"
#include "MyDocumentMembers.h"
#include "PaletteManager.h"
#include "SavePanelView.h"
#include "XpAutoreleasePool.h"
#include "XpImageIoJpeg.h"
#include "XpPixmap.h"
#include "XpSharedPtr.h"
#include "XpTestApplication.h"
#include "XpTestPrintServer.h"
#include "XpTestXServer.h"
#include "ZbContents.h"
#include "ZbUIObject.h"
#include "ZfApplication.h"
#include "ZfCommand.h"
#include "ZfCommandHistory.h"
#include "ZfDocument.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfImage.h"
#include "ZfPixmap.h"
#include "ZfViewInformation.h"
#include "ZfViewSettings.h"
#include "ZmDocument.h"
#include "ZmAppObjects.h"
#include "ZmApplication.h"
#include "ZmScreenProbe.h"
#include "ZmView.h"
#include "ZmWindowController.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#import <GNUstepGUI/GSDisplayServer.h>
#include <X11/Xlib.h>

namespace zme2e {

namespace {

using xptest::DeviceOf;
using xptest::Reaches;

// How long one step may wait for its condition before the run gives up on
// it (a sanitized build on a busy machine develops slowly).
constexpr double kStepGuardSeconds = 120.0;
// How long the checks after quit wait for the last document to go.
constexpr double kReleaseGuardSeconds = 30.0;

// The save panel's type pop-up items (SavePanelView's type tags).
constexpr NSInteger kSaveTypeWj2 = 1;
constexpr NSInteger kSaveTypeJpeg = 2;
// The framework's full-size image level.
constexpr int kFullSizeLevel = 3;

double Now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::string Join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file of the folder with its bytes.
using FolderContents = std::map<std::string, std::vector<unsigned char>>;
FolderContents ReadFolder(const std::string& folder) {
    FolderContents files;
    for (const std::string& name : ListFolder(folder)) files[name] = ReadAll(Join(folder, name));
    return files;
}

// The names of the files that differ between two readings of a folder
// (written, gone or new), for a check's detail.
std::string Changed(const FolderContents& before, const FolderContents& after) {
    std::string names;
    for (const auto& entry : after) {
        const auto old = before.find(entry.first);
        if (old == before.end() || old->second != entry.second) names += " " + entry.first;
    }
    for (const auto& entry : before)
        if (after.count(entry.first) == 0) names += " -" + entry.first;
    return names;
}

// ---- Finding the real controls ----

NSView* FindInView(NSView* view, Class cls, NSInteger tag, SEL action) {
    if ([view isKindOfClass:cls] && (tag < 0 || [view tag] == tag) &&
        (action == NULL || ([view respondsToSelector:@selector(action)] &&
                            sel_isEqual([static_cast<NSControl*>(view) action], action))))
        return view;
    NSArray* subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) {
        NSView* found = FindInView([subviews objectAtIndex:i], cls, tag, action);
        if (found != nil) return found;
    }
    return nil;
}

// The first view of the class (with the tag unless it is negative, with
// the action unless it is NULL) in a visible window (only `window` when
// given).
NSView* FindControl(Class cls, NSInteger tag, SEL action, NSWindow* window = nil) {
    NSArray* windows = window != nil ? [NSArray arrayWithObject:window] : [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* w = [windows objectAtIndex:i];
        if (![w isVisible]) continue;
        NSView* found = FindInView([w contentView], cls, tag, action);
        if (found != nil) return found;
    }
    return nil;
}

// The view's rectangle (a part of its bounds) on the X screen.
ScreenRect OnScreen(NSView* view, NSRect part) {
    ScreenRect r;
    NSWindow* window = [view window];
    if (window == nil) return r;
    NSRect inWindow = [view convertRect:part toView:nil];
    const NSPoint origin = [window convertBaseToScreen:inWindow.origin];
    const CGFloat screenHeight = NSHeight([[window screen] != nil ? [window screen] : [NSScreen mainScreen] frame]);
    r.x = static_cast<int>(origin.x + 0.5);
    r.y = static_cast<int>(screenHeight - (origin.y + NSHeight(inWindow)) + 0.5);
    r.width = static_cast<int>(NSWidth(inWindow) + 0.5);
    r.height = static_cast<int>(NSHeight(inWindow) + 0.5);
    return r;
}

ScreenRect OnScreen(NSView* view) { return OnScreen(view, [view bounds]); }

// The part of a rectangle of the window left of every other window in front
// of it that overlaps it (the palettes float over an image window's right
// side), as a rectangle that keeps the whole rectangle's middle in its
// middle: what lies right of the covered edge is left out on both sides.
ScreenRect UncoveredPart(const ScreenRect& rect, NSWindow* window) {
    int right = rect.x + rect.width;
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* other = [windows objectAtIndex:i];
        if (other == window || ![other isVisible] || [other level] <= [window level]) continue;
        const ScreenRect o = OnScreen([other contentView], [[other contentView] bounds]);
        if (o.y >= rect.y + rect.height || o.y + o.height <= rect.y) continue;
        if (o.x > rect.x + rect.width / 2 && o.x < right) right = o.x;
    }
    ScreenRect part = rect;
    const int half = right - (rect.x + rect.width / 2);
    part.x = rect.x + rect.width / 2 - half;
    part.width = 2 * half;
    return part;
}

std::string Describe(const ScreenRect& r) {
    std::ostringstream out;
    out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
    return out.str();
}

// ---- Input through the X server ----

bool Xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return xptest::RunProgram(argv) == 0;
}

// Several clicks reach the server in one batch: a double click stays one
// however loaded the machine is.
bool ClickAt(int x, int y, int clicks = 1) {
    std::printf("  click%s at %d,%d\n", clicks == 2 ? " twice" : "", x, y);
    std::fflush(stdout);
    return xptest::PrivateXServer::SendClicks(x, y, 1, clicks);
}


// A point of the window's content where a click reaches no control (the
// content view itself or a box), on the X screen; false when none is found.
bool NeutralPoint(NSWindow* window, int* x, int* y) {
    NSView* content = [window contentView];
    if (content == nil) return false;
    const NSRect bounds = [content bounds];
    for (CGFloat fy = 0.02; fy < 1; fy += 0.05) {
        for (CGFloat fx = 0.02; fx < 1; fx += 0.05) {
            const NSPoint local = NSMakePoint(NSMinX(bounds) + NSWidth(bounds) * fx, NSMinY(bounds) + NSHeight(bounds) * fy);
            NSView* hit = [content hitTest:[content convertPoint:local toView:[content superview]]];
            if (hit != content && ![hit isKindOfClass:[NSBox class]] && [hit class] != [NSView class]) continue;
            const ScreenRect r = OnScreen(content, NSMakeRect(local.x, local.y, 1, 1));
            *x = r.x;
            *y = r.y;
            return true;
        }
    }
    return false;
}

// An action that cannot be carried out yet (what it acts on is not on the
// screen the way a user would see it) says so here and answers false: the
// step tries it again at the next turn, up to its guard.
// What it waits for is printed once per step, for whoever reads a run.
bool g_deferred = false;
std::string g_deferredFor;

bool Defer(const char* what) {
    g_deferred = true;
    g_deferredFor = what;
    return false;
}

// A window that has gone from the server is not shown: the error of the
// question is no fault (Xlib's own handler would end the process).
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Whether the application has the window where the server has it: the X
// window's place on the screen is the frame's, within the window manager's
// decoration (the back end's offsets for the window's style, which the
// frame includes). A window manager moves a
// window it frames (below its title bar) and the application hears of the
// move later; a click aimed from the application's place meanwhile meets
// another control of the window.
bool PlacedAsShown(NSWindow* window) {
    const Window device = DeviceOf(window);
    if (device == 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    int x = 0, y = 0;
    Window child = 0;
    const bool known = XTranslateCoordinates(display, device, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    const NSRect frame = [window frame];
    const CGFloat screenHeight = NSHeight([[window screen] != nil ? [window screen] : [NSScreen mainScreen] frame]);
    float left = 0, right = 0, top = 0, bottom = 0;
    [GSServerForWindow(window) styleoffsets:&left:&right:&top:&bottom:static_cast<unsigned int>([window styleMask])];
    const int fx = static_cast<int>(NSMinX(frame) + left + 0.5);
    const int fy = static_cast<int>(screenHeight - NSMaxY(frame) + top + 0.5);
    return known && std::abs(x - fx) <= 1 && std::abs(y - fy) <= 1;
}

// Whether the X server shows the window (viewable) with its input focus, as
// the user sees a dialog before clicking into it. The application takes a
// window it orders in for shown and key at once; a window manager frames
// and maps it some time later, and a click sent before then meets the window
// behind it.
bool ShownWithKeyboard(NSWindow* window) {
    const Window device = DeviceOf(window);
    if (device == 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    XWindowAttributes attributes;
    const bool viewable = XGetWindowAttributes(display, device, &attributes) != 0 && attributes.map_state == IsViewable;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return viewable && focus == device;
}

// Whether keys typed now go to the window: it is the application's key
// window and the server gives it the keyboard. Keys reach the X window with
// the input focus; a window manager hands the focus over some time after
// the click or the request that asked for it.
bool HasKeyboard(NSWindow* window) { return window != nil && [window isKeyWindow] && ShownWithKeyboard(window); }

// A click (or several) at a screen point of the window, once the window is
// where the application has it and a press there reaches it. Without a window manager GNUstep lets the first press that
// reaches a window after another window's go no further than the window, so
// a press on a place of the window that holds no control goes first.
bool ClickIn(NSWindow* window, int x, int y, int clicks = 1) {
    int nx = 0, ny = 0;
    if (window == nil || !NeutralPoint(window, &nx, &ny)) return false;
    // Not for the modal window, which the steps wait for until the server
    // shows it with the keyboard: under a window manager a prompt's frame
    // at times never agrees with its X window's place and the back end's
    // offsets, while a click aimed from the frame reaches its buttons.
    if (window != [NSApp modalWindow] && !PlacedAsShown(window)) return Defer("the window where the server shows it");
    if (!Reaches(window, {nx, ny}) || !Reaches(window, {x, y})) return Defer("the window at the points clicked");
    return ClickAt(nx, ny) && ClickAt(x, y, clicks);
}

// A click at a place of the view (fractions of its size from its top-left
// corner).
bool ClickView(NSView* view, double fx = 0.5, double fy = 0.5) {
    if (view == nil) return false;
    const ScreenRect r = OnScreen(view);
    return ClickIn([view window], r.x + static_cast<int>(r.width * fx), r.y + static_cast<int>(r.height * fy));
}

// Keys as the application maps them (Command is Control_L), once the window has the
// keyboard.
bool KeysTo(NSWindow* window, const std::string& keys) {
    if (!HasKeyboard(window)) return Defer("the window with the keyboard");
    return Xdotool({"key", "--clearmodifiers", keys});
}

// Keys to a document's window, made key first (the menu's key equivalents
// go to the key window's document).
bool KeysToWindow(NSWindow* window, const std::string& keys) {
    if (window == nil) return false;
    if (![window isKeyWindow]) [window makeKeyAndOrderFront:nil];
    return KeysTo(window, keys);
}

// The text field editor editing the field (a text field, a combo box, a
// form) in its window; nil when the field is not being edited.
NSText* EditorOf(NSView* field) {
    id responder = [[field window] firstResponder];
    if (field == nil || ![responder isKindOfClass:[NSText class]] || [static_cast<NSText*>(responder) delegate] != field)
        return nil;
    return static_cast<NSText*>(responder);
}

// Whether the field's editor holds the text.
bool EditorHolds(NSView* field, const std::string& text) {
    NSText* editor = EditorOf(field);
    return editor != nil && [[editor string] isEqualToString:[NSString stringWithUTF8String:text.c_str()]];
}

// A click into the field, to edit it; none when it is being edited already.
// A window manager holds a press in its grab until it has handled it, while
// keys go straight to the window with the focus: keys typed after the click
// may arrive before it. The field's editor appearing is the sign that the
// click has arrived.
bool ClickIntoField(NSView* field, double fx = 0.5) {
    if (field == nil) return false;
    if (EditorOf(field) != nil) return true;
    return ClickView(field, fx);
}

// Replaces the text of the field being edited: the whole line selected,
// then typed over; once the field's window has the keyboard and the field
// is being edited.
bool TypeOver(NSView* field, const std::string& text) {
    NSWindow* window = [field window];
    if (EditorOf(field) == nil) return false;
    if (!HasKeyboard(window)) return Defer("the field's window with the keyboard");
    return Xdotool({"key", "--clearmodifiers", "End"}) && Xdotool({"key", "--clearmodifiers", "shift+Home"}) &&
           Xdotool({"type", "--delay", "15", text});
}

// ---- The application's objects ----

using zmdrive::Browser;
using zmdrive::Cells;
using zmdrive::Controller;
using zmdrive::DisplayDeveloped;
using zmdrive::Framework;
using zmdrive::RawDocument;
using zmdrive::WindowController;

std::string TitleOf(ZmDocument* document) {
    NSWindow* window = [WindowController(document) window];
    return window != nil ? std::string([[window title] UTF8String]) : std::string();
}

// The browser's folder field.
NSView* FolderField() {
    return FindControl([NSComboBox class], -1, @selector(selectFolderPath:), [Browser() window]);
}

bool Edited(ZmDocument* document) { return document != nil && [document isDocumentEdited]; }

// The file the document stands for, as the platform's document and as the
// framework's: "<platform> | <framework>".
std::string DocumentFiles(ZmDocument* document) {
    const XpSharedPtr<ZfDocument> framework = Framework(document);
    NSString* platform = document != nil ? [document fileName] : nil;
    return std::string(platform != nil ? [platform UTF8String] : "(none)") + " | " +
           (framework.get() != nullptr ? framework->GetPath().c_str() : "(none)");
}

// The information palette's rows 0 and 1 (the file's name and type) as it
// shows them, "<name> | <type>".
std::string InformationNameAndType() {
    PaletteManager* palettes = [Controller() paletteManager];
    id view = palettes != nil ? [palettes imageInformation] : nil;
    if (![view isKindOfClass:[ImageInformationView class]]) return "(no information palette)";
    ImageInformationView* table = view;
    if ([table numberOfRowsInTableView:table] < 2) return "(no rows)";
    NSTableColumn* value = [table tableColumnWithIdentifier:@"Value"];
    NSString* name = [table tableView:table objectValueForTableColumn:value row:0];
    NSString* type = [table tableView:table objectValueForTableColumn:value row:1];
    return std::string(name != nil ? [name UTF8String] : "") + " | " + (type != nil ? [type UTF8String] : "");
}

int UndoCount(const XpSharedPtr<ZfDocument>& document) {
    return document.get() != nullptr ? document->GetCommandHistory()->GetUndoCount() : -1;
}

int TopUndoKind(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return 0;
    XpSharedPtr<ZfCommand> top = document->GetCommandHistory()->GetTopUndoCommand();
    return top.get() != nullptr ? top->GetKind() : 0;
}

// The image as the main pane draws it, on the X screen: the full-size
// picture's size at the document's zoom, from the pane's top-left corner,
// cut to the part the scroll view shows. Empty without a pane or a picture.
ScreenRect DrawnImage(ZmWindowController* controller, const XpSharedPtr<ZfDocument>& document) {
    ScreenRect none;
    ZmView* pane = controller != nil ? [[controller imageViewMain] view] : nil;
    if (pane == nil || [pane window] == nil || document.get() == nullptr || document->LockRead() != 0) return none;
    const double zoom = document->GetViewSettings()->GetZoom();
    const XpRect picture = document->GetImage(kZfWorkingImage)->GetImageRect(ZF_PIXMAP_DISPLAY, kFullSizeLevel);
    (void)document->UnlockRead();
    const CGFloat width = static_cast<CGFloat>(static_cast<int>(picture.Width() * zoom + 0.5));
    const CGFloat height = static_cast<CGFloat>(static_cast<int>(picture.Height() * zoom + 0.5));
    if (width <= 0 || height <= 0) return none;
    // The pane counts from its bottom-left corner.
    const NSRect bounds = [pane bounds];
    const ScreenRect drawn = OnScreen(pane, NSMakeRect(NSMinX(bounds), NSMaxY(bounds) - height, width, height));
    const ScreenRect shown = OnScreen(pane, [pane visibleRect]);
    ScreenRect r;
    r.x = std::max(drawn.x, shown.x);
    r.y = std::max(drawn.y, shown.y);
    r.width = std::min(drawn.x + drawn.width, shown.x + shown.width) - r.x;
    r.height = std::min(drawn.y + drawn.height, shown.y + shown.height) - r.y;
    return r.width > 0 && r.height > 0 ? r : none;
}

// The visible button of the title in the modal window's views; nil when
// there is no modal window, the server does not show it with the keyboard
// yet, or it has no such button. The buttons the run meets
// there are listed once per window, for whoever reads a failed run.
NSButton* ButtonOfModal(NSString* title) {
    static NSWindow* listed = nil;
    NSWindow* window = [NSApp modalWindow];
    if (window == nil || ![window isVisible] || !ShownWithKeyboard(window)) return nil;
    NSMutableArray* stack = [NSMutableArray arrayWithObject:[window contentView]];
    NSButton* found = nil;
    std::string titles;
    while ([stack count] > 0) {
        NSView* view = [stack lastObject];
        [stack removeLastObject];
        [stack addObjectsFromArray:[view subviews]];
        if (![view isKindOfClass:[NSButton class]] || [view isHiddenOrHasHiddenAncestor]) continue;
        NSString* own = [static_cast<NSButton*>(view) title];
        if (own == nil) continue;
        titles += std::string(" \"") + [own UTF8String] + "\"";
        if ([own isEqualToString:title]) found = static_cast<NSButton*>(view);
    }
    if (window != listed) {
        listed = window;
        std::printf("  modal window \"%s\", buttons%s\n", [[window title] UTF8String], titles.c_str());
        std::fflush(stdout);
    }
    return found;
}

// Whether a window of the class is on screen.
bool WindowOfClassVisible(Class cls) {
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* w = [windows objectAtIndex:i];
        if ([w isVisible] && ([w isKindOfClass:cls] || [[w delegate] isKindOfClass:cls] ||
                              [[w windowController] isKindOfClass:cls]))
            return true;
    }
    return false;
}

// The save panel's name field (the modal panel's first editable text field
// or form outside the accessory view); nil without a save panel.
NSView* SavePanelNameField() {
    NSWindow* panel = [NSApp modalWindow];
    SavePanelView* accessory = [RawDocument() _saveAccessory];
    if (![panel isKindOfClass:[NSSavePanel class]] || accessory == nil) return nil;
    NSView* field = nil;
    NSArray* stack = [NSArray arrayWithObject:[panel contentView]];
    while (field == nil && [stack count] > 0) {
        NSMutableArray* next = [NSMutableArray array];
        for (NSUInteger i = 0; i < [stack count] && field == nil; ++i) {
            NSView* v = [stack objectAtIndex:i];
            if (([v isKindOfClass:[NSForm class]] ||
                 ([v isKindOfClass:[NSTextField class]] && [static_cast<NSTextField*>(v) isEditable])) &&
                ![v isDescendantOf:accessory])
                field = v;
            [next addObjectsFromArray:[v subviews]];
        }
        stack = next;
    }
    return field;
}

// The mean Rec. 601 luma of a decoded JPEG; the size goes to the pointers.
// -1 when it does not decode.
double JpegMeanLuminance(const std::string& path, int* width, int* height) {
    *width = *height = 0;
    XpImageIoJpeg io;
    std::unique_ptr<XpPixmapBase> image(io.ReadImage(XpString(path.c_str()), 1));
    if (image == nullptr || image->GetPlane(0) == nullptr) return -1;
    const XpPlaneBase* plane = image->GetPlane(0);
    *width = image->GetWidth();
    *height = image->GetHeight();
    if (*width <= 0 || *height <= 0 || plane->GetChannelMask() == 0) return -1;
    const int bytesPerPixel = plane->GetRowBytes() / *width;
    if (bytesPerPixel < 3) return -1;
    double sum = 0;
    for (int y = 0; y < *height; ++y) {
        const unsigned char* row = image->GetBuffer() + static_cast<size_t>(y) * plane->GetRowBytes();
        for (int x = 0; x < *width; ++x) {
            const unsigned char* p = row + static_cast<size_t>(x) * bytesPerPixel;
            sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        }
    }
    return sum / (static_cast<double>(*width) * *height);
}

} // namespace

// The steps and checks of one run.
class Run {
public:
    explicit Run(const RunSetup& setup);

    // One turn of the driver's timer: acts for the current step once, then
    // moves on when its condition holds or gives up when its guard passed.
    void Tick();
    // After the application ended (at exit): the last checks and the
    // summary. Answers the process's status.
    int AfterQuit();

private:
    struct Step {
        std::string name;
        // Done once when the step starts; false when the action could not
        // be carried out (the step fails), unless it deferred itself (then
        // it is tried again at the next turn).
        std::function<bool()> act;
        // The condition the step waits for.
        std::function<bool()> ready;
    };

    void Check(const std::string& what, bool ok, const std::string& detail = std::string());
    void Fail(const std::string& step, const std::string& why);
    void AddSteps();
    // The steps of the program started with the folder as its argument.
    void AddFolderStartSteps();
    // The toolbar's save as with the type and the name (without its
    // extension) given in the panel, up to the file written.
    void AddSaveAs(const std::string& label, const std::string& name, NSInteger type);
    // The exposure palette's plus button, up to the image developed again
    // with `steps` steps in the history.
    void AddExposureStep(const std::string& label, int steps);
    void AddPrint();
    // The PDF files the private printer wrote.
    std::vector<std::string> PrintedFiles() const;
    void CheckPrintedPage();
    bool Shoot(int number, Screenshot* shot);
    // A screenshot that is no artefact of the run (for waiting on the screen).
    bool ProbeScreen(Screenshot* shot);
    // How much of the first cell's thumbnail on the screenshot is not white.
    double FirstThumbnailNonWhite(const Screenshot& shot);
    void Summary();

    RunSetup m_setup;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    // The current step has begun (its guard runs from then), and its action
    // has been carried out.
    bool m_started = false;
    bool m_acted = false;
    // The step's wait before its action has been printed.
    bool m_waitNoted = false;
    double m_since = 0;
    bool m_busy = false;
    // Index of the first quit step: a failed step jumps there.
    size_t m_quitStep = 0;
    bool m_quitting = false;
    bool m_done = false;
    int m_passed = 0;
    int m_failed = 0;

    std::vector<unsigned char> m_rawBytes;
    // The folder as it was before the last save of the run.
    FolderContents m_beforeSave;
    XpWeakPtr<ZfDocument> m_weakDocument;
    ScreenRect m_imageRect;
    double m_luminance2 = -1;
    double m_luminance3 = -1;
    int m_shotsTaken = 0;
    // A dialog ran at some turn of the driver.
    bool m_dialogSeen = false;
};

Run::Run(const RunSetup& setup) : m_setup(setup) {
    m_rawBytes = ReadAll(Join(m_setup.folder, m_setup.rawName));
    if (m_setup.startedWithFolder) {
        AddFolderStartSteps();
    } else {
        AddSteps();
    }
}

void Run::Check(const std::string& what, bool ok, const std::string& detail) {
    if (ok) ++m_passed;
    else ++m_failed;
    std::printf("%s: %s%s%s\n", ok ? "passed" : "FAILED", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stdout);
}

void Run::Fail(const std::string& step, const std::string& why) {
    Check("step \"" + step + "\"", false, why);
    // The screen as the step left it, for whoever looks into the failure.
    Screenshot shot;
    const std::string path = Join(m_setup.artefacts, "failed-step-" + std::to_string(m_next + 1) + ".ppm");
    if (shot.Take(path)) std::printf("  the screen: %s\n", path.c_str());
}

// What the windows have still to draw reaches the X server first.
void DisplayWindows() {
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i)
        if ([[windows objectAtIndex:i] isVisible]) [[windows objectAtIndex:i] displayIfNeeded];
}

bool Run::ProbeScreen(Screenshot* shot) {
    DisplayWindows();
    const char* temporary = std::getenv("TMPDIR");
    return shot->Take(Join(temporary != nullptr && *temporary ? temporary : "/tmp", "e2e-probe.ppm"));
}

double Run::FirstThumbnailNonWhite(const Screenshot& shot) {
    BrowserController* browser = Browser();
    BrowserMainViewController* bridge = [browser mainViewController];
    const std::vector<XpSharedPtr<ZbUIObject>> cells = Cells(bridge);
    if (cells.empty()) return 0;
    const XpRect image = bridge->GetUIObjectImageRect(cells[0]);
    const ScreenRect r = OnScreen([browser mainView], NSMakeRect(image.left, image.top, image.Width(), image.Height()));
    return shot.NonWhiteFraction(r);
}

bool Run::Shoot(int number, Screenshot* shot) {
    DisplayWindows();
    const std::string path = Join(m_setup.artefacts, "screenshot-" + std::to_string(number) + ".ppm");
    const bool taken = shot->Take(path);
    Check("screenshot " + std::to_string(number) + " taken", taken, path);
    ++m_shotsTaken;
    return taken;
}

void Run::AddSaveAs(const std::string& label, const std::string& name, NSInteger type) {
    const std::string path = Join(m_setup.folder, name + (type == kSaveTypeWj2 ? ".wj2" : ".jpg"));
    m_steps.push_back({label + ": the toolbar's save-as button opens the save panel",
                       [] {
                           NSView* button = FindControl([NSButton class], kTagSaveAs, @selector(saveDocumentAs:));
                           return button != nil && [static_cast<NSButton*>(button) isEnabled] && ClickView(button);
                       },
                       [] { return [[NSApp modalWindow] isKindOfClass:[NSSavePanel class]] &&
                                   [[NSApp modalWindow] isKeyWindow] && ShownWithKeyboard([NSApp modalWindow]); }});
    m_steps.push_back({label + (type == kSaveTypeWj2 ? ": WJ2" : ": JPEG") + " chosen and the name field clicked",
                       [=] {
                           SavePanelView* accessory = [RawDocument() _saveAccessory];
                           if (accessory == nil) return false;
                           // A pop-up's menu inside the modal panel: the item
                           // is selected and its action sent here.
                           const NSInteger index = [[accessory popupType] indexOfItemWithTag:type];
                           if (index < 0) return false;
                           [[accessory popupType] selectItemAtIndex:index];
                           [accessory receivePopupType:[accessory popupType]];
                           // sRGB, unless the image named its colour space.
                           if ([accessory _colorSpace] == 0) {
                               const NSInteger srgb = [[accessory popupColorSpace] indexOfItemWithTag:1];
                               if (srgb < 0) return false;
                               [[accessory popupColorSpace] selectItemAtIndex:srgb];
                               [accessory receivePopupColorSpace:[accessory popupColorSpace]];
                           }
                           return ClickIntoField(SavePanelNameField());
                       },
                       [=] {
                           NSView* field = SavePanelNameField();
                           return [[RawDocument() _saveAccessory] _documentType] == type && EditorOf(field) != nil &&
                                  HasKeyboard([field window]);
                       }});
    m_steps.push_back({label + ": the name typed",
                       [=] { return TypeOver(SavePanelNameField(), name); },
                       [=] {
                           SavePanelView* accessory = [RawDocument() _saveAccessory];
                           NSView* form = FindControl([NSForm class], -1, NULL, [NSApp modalWindow]);
                           return accessory != nil && [accessory _documentType] == type && form != nil &&
                                  [[[static_cast<NSForm*>(form) cellAtIndex:0] stringValue]
                                      isEqualToString:[NSString stringWithUTF8String:name.c_str()]];
                       }});
    m_steps.push_back({label + ": Return saves and the progress dialog closes",
                       [] { return KeysTo([NSApp modalWindow], "Return"); },
                       [path] {
                           return FileExists(path) && [NSApp modalWindow] == nil &&
                                  !WindowOfClassVisible(NSClassFromString(@"ProgressDialogController"));
                       }});
}

void Run::AddExposureStep(const std::string& label, int steps) {
    m_steps.push_back({label,
                       [] {
                           PaletteManager* palettes = [Controller() paletteManager];
                           NSWindow* exposure = palettes != nil ? [palettes devExposurePanel] : nil;
                           NSView* plus = FindControl([NSButton class], kDevTagExposure, @selector(receivePlus:), exposure);
                           return plus != nil && [static_cast<NSButton*>(plus) isEnabled] && ClickView(plus);
                       },
                       [steps] {
                           const XpSharedPtr<ZfDocument> d = Framework(RawDocument());
                           return UndoCount(d) == steps && DisplayDeveloped(d);
                       }});
}

std::vector<std::string> Run::PrintedFiles() const {
    std::vector<std::string> files;
    for (const std::string& name : ListFolder(m_setup.printOutput))
        if (name.size() > 4 && name[0] != '.' && name.compare(name.size() - 4, 4, ".pdf") == 0)
            files.push_back(Join(m_setup.printOutput, name));
    return files;
}

void Run::AddPrint() {
    m_steps.push_back({"File > Print (Command-P) opens the print dialog",
                       [] {
                           return KeysToWindow([WindowController(RawDocument()) window], "Control_L+p");
                       },
                       [] {
                           NSWindow* modal = [NSApp modalWindow];
                           return modal != nil && [modal isKeyWindow] && ShownWithKeyboard(modal) &&
                                  [[modal delegate] isKindOfClass:NSClassFromString(@"PrintDialogController")];
                       }});
    m_steps.push_back({"the dialog's Print button: the print panel once the print image is rendered",
                       [] {
                           NSView* print = FindControl([NSButton class], -1, @selector(onPrint:), [NSApp modalWindow]);
                           return print != nil && ClickView(print);
                       },
                       [] {
                           return [[NSApp modalWindow] isKindOfClass:[NSPrintPanel class]] &&
                                  [[NSApp modalWindow] isKeyWindow] && ShownWithKeyboard([NSApp modalWindow]);
                       }});
    m_steps.push_back({"the print panel's Print button: the page comes out and the dialog closes",
                       [] {
                           NSView* ok = [[[NSApp modalWindow] contentView] viewWithTag:NSOKButton];
                           return ok != nil && ClickView(ok);
                       },
                       [this] {
                           return [NSApp modalWindow] == nil &&
                                  !WindowOfClassVisible(NSClassFromString(@"PrintDialogController")) &&
                                  !PrintedFiles().empty();
                       }});
}

void Run::CheckPrintedPage() {
    const std::vector<std::string> files = PrintedFiles();
    Check("the printer wrote one PDF file", files.size() == 1, std::to_string(files.size()) + " files");
    if (files.empty()) return;
    xptest::PdfPage page;
    const bool rendered = xptest::RenderPdfPage(files[0], 36, &page);
    Check("the PDF file has one page", rendered && page.pages == 1, std::to_string(page.pages) + " pages");
    if (!rendered) return;
    // The raw's picture: bright left half, dark right half, on white paper.
    int picture = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const unsigned char* p = page.At(x, y);
            if (p[0] < 250 || p[1] < 250 || p[2] < 250) ++picture;
        }
    const double share = page.width > 0 && page.height > 0 ? picture / double(page.width * page.height) : 0;
    Check("the page shows the picture", share > 0.2, "share of the page " + std::to_string(share));
}

void Run::AddFolderStartSteps() {
    const std::string folder = m_setup.folder;
    const std::string rawName = m_setup.rawName;
    m_steps.push_back({"the browser shows the folder named at start", [] { return true; },
                       [=] {
                           BrowserController* browser = Browser();
                           if (browser == nil || ![[browser window] isVisible]) return false;
                           if (std::string([browser getCurrentFolderPath].c_str()) != folder) return false;
                           // The raw file's cell (only raw files are shown at
                           // first), with its picture.
                           for (const XpSharedPtr<ZbUIObject>& cell : Cells([browser mainViewController])) {
                               const std::string url = cell->GetUrl().c_str();
                               if (url.size() < rawName.size() ||
                                   url.compare(url.size() - rawName.size(), std::string::npos, rawName) != 0)
                                   continue;
                               XpSharedPtr<ZbContents> contents = cell->GetContents();
                               return contents.get() != nullptr &&
                                      ![browser mainViewController]->GetUIObjectBounds(cell).IsEmpty() &&
                                      (contents->GetThumbnail().get() != nullptr ||
                                       contents->GetLargeImage().get() != nullptr);
                           }
                           return false;
                       }});
    m_steps.push_back({"the folder field and the history",
                       [=] {
                           NSComboBox* field = static_cast<NSComboBox*>(FolderField());
                           const std::string shown = field != nil ? [[field stringValue] UTF8String] : "";
                           Check("the folder field shows the folder", shown == folder, shown);
                           int listed = 0;
                           for (NSInteger i = 0; i < [field numberOfItems]; ++i)
                               listed += [[[field itemObjectValueAtIndex:i] description] UTF8String] == folder ? 1 : 0;
                           Check("the history lists the folder at most once", listed <= 1, std::to_string(listed));
                           Check("the browser window is key", [[Browser() window] isKeyWindow] == YES);
                           if (!m_dialogSeen) Check("no dialog ran at start", true);
                           return true;
                       },
                       [] { return true; }});
    m_steps.push_back({"screenshot: the browser on the folder named at start",
                       [] { return true; },
                       [this] {
                           Screenshot probe;
                           if (!ProbeScreen(&probe) || FirstThumbnailNonWhite(probe) <= 0.5) return false;
                           DisplayWindows();
                           Screenshot shot;
                           const std::string path = Join(m_setup.artefacts, "started-with-folder.ppm");
                           Check("screenshot taken", shot.Take(path), path);
                           return true;
                       }});
    m_quitStep = m_steps.size();
    m_steps.push_back({"the application quits",
                       [this] {
                           m_quitting = true;
                           [NSApp performSelector:@selector(terminate:) withObject:nil afterDelay:0];
                           return true;
                       },
                       [] { return false; }});
}

void Run::AddSteps() {
    const std::string folder = m_setup.folder;
    m_steps.push_back({"the browser window is on screen",
                       [this] {
                           Check("the program started with the folder as its argument shows it in its browser",
                                 m_setup.folderStartStatus == 0,
                                 "its status " + std::to_string(m_setup.folderStartStatus));
                           return true;
                       },
                       [] { return [[Browser() window] isVisible] == YES; }});
    m_steps.push_back({"the raw-only filter is off",
                       [] {
                           NSView* box = FindControl([NSButton class], -1, @selector(displayOnlyRawFiles:),
                                                     [Browser() window]);
                           if (box == nil) return false;
                           if ([static_cast<NSButton*>(box) state] == NSOffState) return true;
                           // On the box itself, at the left end of the button.
                           const ScreenRect r = OnScreen(box);
                           return ClickIn([box window], r.x + r.height / 2, r.y + r.height / 2);
                       },
                       [] {
                           NSView* box = FindControl([NSButton class], -1, @selector(displayOnlyRawFiles:),
                                                     [Browser() window]);
                           return box != nil && [static_cast<NSButton*>(box) state] == NSOffState;
                       }});
    m_steps.push_back({"a click into the folder field",
                       [] { return ClickIntoField(FolderField(), 0.3); },
                       [] {
                           NSView* combo = FolderField();
                           return EditorOf(combo) != nil && HasKeyboard([combo window]);
                       }});
    m_steps.push_back({"the folder typed into the folder field",
                       [folder] { return TypeOver(FolderField(), folder); },
                       [folder] { return EditorHolds(FolderField(), folder); }});
    m_steps.push_back({"Return shows the folder",
                       [] { return KeysTo([Browser() window], "Return"); },
                       [] {
                           const std::vector<XpSharedPtr<ZbUIObject>> cells = Cells([Browser() mainViewController]);
                           if (cells.size() != 2) return false;
                           for (const XpSharedPtr<ZbUIObject>& cell : cells) {
                               XpSharedPtr<ZbContents> contents = cell->GetContents();
                               if (contents.get() == nullptr || contents->GetThumbnail().get() == nullptr) return false;
                               if ([Browser() mainViewController]->GetUIObjectBounds(cell).IsEmpty()) return false;
                           }
                           return true;
                       }});
    // The pane hears of the thumbnails after the cells hold them: the step
    // waits until the first one is on the screen (a probe of its own each
    // time), then takes the screenshot.
    m_steps.push_back({"screenshot 1: the cells show thumbnails",
                       [] { return true; },
                       [this] {
                           Screenshot probe;
                           if (!ProbeScreen(&probe) || FirstThumbnailNonWhite(probe) <= 0.5) return false;
                           Screenshot shot;
                           if (!Shoot(1, &shot)) return true;
                           const double nonWhite = FirstThumbnailNonWhite(shot);
                           Check("the first cell's thumbnail is drawn (not white)", nonWhite > 0.5,
                                 "non-white " + std::to_string(nonWhite));
                           return true;
                       }});
    m_steps.push_back({"a double click on the WJX cell opens it",
                       [this] {
                           BrowserController* browser = Browser();
                           for (const XpSharedPtr<ZbUIObject>& cell : Cells([browser mainViewController])) {
                               const std::string url = cell->GetUrl().c_str();
                               if (url.size() < m_setup.rawName.size() ||
                                   url.compare(url.size() - m_setup.rawName.size(), std::string::npos, m_setup.rawName) != 0)
                                   continue;
                               const XpRect b = [browser mainViewController]->GetUIObjectImageRect(cell);
                               const ScreenRect r = OnScreen([browser mainView],
                                                             NSMakeRect(b.left, b.top, b.Width(), b.Height()));
                               return ClickIn([browser window], r.x + r.width / 2, r.y + r.height / 2, 2);
                           }
                           return false;
                       },
                       [this] {
                           ZmDocument* document = RawDocument();
                           if (document == nil) return false;
                           const XpSharedPtr<ZfDocument> d = Framework(document);
                           if (m_weakDocument.Promote().get() == nullptr && d.get() != nullptr)
                               m_weakDocument = XpWeakPtr<ZfDocument>(d);
                           return [[WindowController(document) window] isVisible] && DisplayDeveloped(d);
                       }});
    m_steps.push_back({"screenshot 2: the raw developed as shot",
                       [this] {
                           ZmWindowController* controller = WindowController(RawDocument());
                           if (controller == nil) return false;
                           Screenshot shot;
                           if (!Shoot(2, &shot)) return true;
                           m_imageRect = DrawnImage(controller, Framework(RawDocument()));
                           m_luminance2 = shot.MeanLuminance(m_imageRect);
                           const double contrast = shot.LeftRightContrast(UncoveredPart(m_imageRect, [controller window]));
                           Check("the image window shows the bright left and dark right halves", contrast > 20,
                                 Describe(m_imageRect) + " left - right " + std::to_string(contrast));
                           return true;
                       },
                       [] { return true; }});
    AddSaveAs("reference A", "reference-a", kSaveTypeJpeg);
    // A raw document does not read a JPEG as its own: the export leaves the
    // window and the document on the WJX.
    const std::string rawPath = Join(folder, m_setup.rawName);
    const std::string rawName = m_setup.rawName;
    m_steps.push_back({"after the JPEG export the window stays on the WJX",
                       [=] {
                           ZmDocument* document = RawDocument();
                           const std::string title = TitleOf(document);
                           Check("the window is titled with the WJX's name",
                                 title.find(rawName) != std::string::npos &&
                                     title.find("reference-a") == std::string::npos,
                                 title);
                           Check("the document's file is the WJX", DocumentFiles(document) == rawPath + " | " + rawPath,
                                 DocumentFiles(document));
                           return true;
                       },
                       [] { return true; }});
    AddExposureStep("the exposure palette's plus button develops one step brighter", 1);
    m_steps.push_back({"screenshot 3: one step brighter",
                       [this] {
                           Screenshot shot;
                           if (!Shoot(3, &shot)) return true;
                           m_luminance3 = shot.MeanLuminance(m_imageRect);
                           Check("screenshot 3 is brighter than screenshot 2", m_luminance3 > m_luminance2 + 3,
                                 std::to_string(m_luminance2) + " -> " + std::to_string(m_luminance3));
                           return true;
                       },
                       [] { return true; }});
    AddSaveAs("B", "developed-b", kSaveTypeJpeg);
    m_steps.push_back({"after the second JPEG export the change is still unsaved",
                       [=] {
                           ZmDocument* document = RawDocument();
                           const std::string title = TitleOf(document);
                           Check("the window is still titled with the WJX's name",
                                 title.find(rawName) != std::string::npos &&
                                     title.find("developed-b") == std::string::npos,
                                 title);
                           Check("the exposure step is still unsaved", Edited(document));
                           return true;
                       },
                       [] { return true; }});

    AddPrint();

    // Saved as a WJ2, which the raw document reads as its own: from here the
    // window, the document, the information palette and the next save are
    // the WJ2's.
    AddSaveAs("C", "developed-c", kSaveTypeWj2);
    const std::string wj2 = "developed-c.wj2";
    const std::string wj2Path = Join(folder, wj2);
    // The strings load with the application: looked up when a step runs.
    const auto shownWj2 = [wj2] { return wj2 + " | " + ZfGetString("Strings/FileFilter/Wj2/Type").c_str(); };
    m_steps.push_back({"after the WJ2 save as the window, the document and the palette are the WJ2's",
                       [=] {
                           ZmDocument* document = RawDocument();
                           const std::string title = TitleOf(document);
                           Check("the window is titled with the WJ2's name", title.find(wj2) != std::string::npos,
                                 title);
                           Check("the document's file is the WJ2", DocumentFiles(document) == wj2Path + " | " + wj2Path,
                                 DocumentFiles(document));
                           Check("the document is saved", document != nil && !Edited(document));
                           return true;
                       },
                       [shownWj2] { return InformationNameAndType() == shownWj2(); }});
    AddExposureStep("the exposure palette's plus button develops a second step", 2);
    m_steps.push_back({"File > Save (Command-S) writes the WJ2 in place and nothing else",
                       [this] {
                           m_beforeSave = ReadFolder(m_setup.folder);
                           return KeysToWindow([WindowController(RawDocument()) window], "Control_L+s");
                       },
                       [=] {
                           // A question (the WJX's conversion) would keep a
                           // modal window up: the step then times out.
                           const FolderContents now = ReadFolder(m_setup.folder);
                           return [NSApp modalWindow] == nil &&
                                  !WindowOfClassVisible(NSClassFromString(@"ProgressDialogController")) &&
                                  !Edited(RawDocument()) && Changed(m_beforeSave, now) == " developed-c.wj2" &&
                                  FileExists(wj2Path);
                       }});
    m_steps.push_back({"after the save the WJ2 is the document's file",
                       [=] {
                           const std::string title = TitleOf(RawDocument());
                           Check("the window is still titled with the WJ2's name", title.find(wj2) != std::string::npos,
                                 title);
                           Check("the information palette shows the WJ2's name and type",
                                 InformationNameAndType() == shownWj2(), InformationNameAndType());
                           return true;
                       },
                       [] { return true; }});
    // One more change, left unsaved for the quit to ask about.
    AddExposureStep("the exposure palette's plus button develops a third step", 3);

    m_quitStep = m_steps.size();
    m_steps.push_back({"the files checked",
                       [this] {
                           m_quitting = true;
                           const XpSharedPtr<ZfDocument> d = Framework(RawDocument());
                           Check("exactly three exposure steps in the history",
                                 UndoCount(d) == 3 && TopUndoKind(d) == zfCommandKindExposure,
                                 std::to_string(UndoCount(d)) + " steps, top kind " + std::to_string(TopUndoKind(d)));
                           int wa = 0, ha = 0, wb = 0, hb = 0;
                           const double a = JpegMeanLuminance(Join(m_setup.folder, "reference-a.jpg"), &wa, &ha);
                           const double b = JpegMeanLuminance(Join(m_setup.folder, "developed-b.jpg"), &wb, &hb);
                           Check("A decodes at the raw's size", a >= 0 && wa == m_setup.rawWidth && ha == m_setup.rawHeight,
                                 std::to_string(wa) + "x" + std::to_string(ha));
                           Check("B decodes at the raw's size", b >= 0 && wb == m_setup.rawWidth && hb == m_setup.rawHeight,
                                 std::to_string(wb) + "x" + std::to_string(hb));
                           Check("B is brighter than A", a >= 0 && b > a + 3, std::to_string(a) + " -> " + std::to_string(b));
                           Check("the WJX file is byte for byte as before",
                                 !m_rawBytes.empty() && ReadAll(Join(m_setup.folder, m_setup.rawName)) == m_rawBytes);
                           const FolderContents now = ReadFolder(m_setup.folder);
                           Check("the save changed the WJ2 and no other file",
                                 Changed(m_beforeSave, now) == " developed-c.wj2", Changed(m_beforeSave, now));
                           std::string names, expected;
                           for (const auto& entry : now) names += " " + entry.first;
                           const std::set<std::string> kept = {m_setup.rawName, m_setup.jpegName, "reference-a.jpg",
                                                               "developed-b.jpg", "developed-c.wj2"};
                           for (const std::string& name : kept) expected += " " + name;
                           Check("the folder holds the two originals and the three files saved", names == expected,
                                 names);
                           std::string temporary;
                           for (const std::string& n : ListFolder(m_setup.folder))
                               if (n[0] == '.' || n.find(".tmp") != std::string::npos) temporary += " " + n;
                           Check("no temporary file left in the folder", temporary.empty(), temporary);
                           CheckPrintedPage();
                           return true;
                       },
                       [] { return true; }});
    m_steps.push_back({"Command-Q asks about the unsaved document",
                       [] {
                           return KeysToWindow([WindowController(RawDocument()) window], "Control_L+q");
                       },
                       [] { return ButtonOfModal(@"Review Unsaved") != nil; }});
    // The platform's quit prompt, then its prompt for the one document: the
    // document is closed without saving, and the application quits.
    m_steps.push_back({"the quit prompt: review the unsaved document",
                       [] { return ClickView(ButtonOfModal(@"Review Unsaved")); },
                       [] { return ButtonOfModal(@"Don't Save") != nil; }});
    m_steps.push_back({"the document's prompt answered: do not save",
                       [] { return ClickView(ButtonOfModal(@"Don't Save")); },
                       [] { return false; }});
}

void Run::Tick() {
    if (m_busy || m_done || m_next >= m_steps.size()) return;
    m_busy = true;
    XpAutoreleasePool pool;
    if (m_setup.startedWithFolder && [NSApp modalWindow] != nil) {
        // A dialog the start ran (the ticks begin as the launch begins): it
        // is reported and ended, and the run goes on.
        std::string texts;
        NSArray* views = [[[NSApp modalWindow] contentView] subviews];
        for (NSUInteger i = 0; i < [views count]; ++i) {
            id view = [views objectAtIndex:i];
            if ([view isKindOfClass:[NSTextField class]] && [[view stringValue] length] > 0)
                texts += std::string(texts.empty() ? "" : " | ") + [[view stringValue] UTF8String];
        }
        m_dialogSeen = true;
        Check("no dialog ran at start", false, texts);
        ZmStopModal(NSAlertDefaultReturn);
    }
    Step& step = m_steps[m_next];
    if (!m_started) {
        m_started = true;
        m_waitNoted = false;
        m_since = Now();
        std::printf("step: %s\n", step.name.c_str());
        std::fflush(stdout);
    }
    if (!m_acted) {
        g_deferred = false;
        if (step.act()) {
            m_acted = true;
        } else if (!g_deferred) {
            Fail(step.name, "its action could not be carried out");
            m_next = m_next < m_quitStep ? m_quitStep : m_steps.size();
            m_started = false;
        } else if (!m_waitNoted) {
            m_waitNoted = true;
            std::printf("  waiting for %s\n", g_deferredFor.c_str());
            std::fflush(stdout);
        } else if (Now() - m_since > kStepGuardSeconds) {
            Fail(step.name, "what it acts on never reached the screen with the input");
            m_next = m_next < m_quitStep ? m_quitStep : m_steps.size();
            m_started = false;
        }
        g_deferred = false;
    } else if (step.ready()) {
        m_next += 1;
        m_started = false;
        m_acted = false;
    } else if (Now() - m_since > kStepGuardSeconds) {
        Fail(step.name, "its condition timed out");
        m_next = m_next < m_quitStep ? m_quitStep : m_steps.size();
        m_started = false;
        m_acted = false;
    }
    if (m_next >= m_steps.size()) {
        // Only a run that could not quit ends here.
        m_done = true;
        Check("the application quits", false, "it did not");
        Summary();
        std::exit(1);
    }
    m_busy = false;
}

void Run::Summary() {
    std::printf("%d passed, %d failed\n", m_passed, m_failed);
    std::fflush(stdout);
}

int Run::AfterQuit() {
    if (m_done) return 1;
    m_done = true;
    Check("the application quit", m_quitting);
    // The close path lets go of the framework documents; what still
    // finishes on the framework's threads may hold one a little longer.
    const double deadline = Now() + kReleaseGuardSeconds;
    while (m_weakDocument.Promote().get() != nullptr && Now() < deadline) {
        struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    ZfDocumentManager* manager = ZfGetDocumentManager();
    const int listed = manager != nullptr ? manager->GetDocumentCount() : 0;
    int holders = 0;
    {
        const XpSharedPtr<ZfDocument> still = m_weakDocument.Promote();
        if (still.get() != nullptr) holders = still.UseCount() - 1;
    }
    Check("after quit no document is held", holders == 0 && listed == 0,
          std::to_string(listed) + " documents listed, the raw document held " + std::to_string(holders) + " times");
    Summary();
    return m_failed == 0 ? 0 : 1;
}

} // namespace zme2e

namespace {

ZmUITestDriver* g_driver = nil;
// The driver's run (owned by the driver, which lives until the process
// ends).
zme2e::Run* g_run = nullptr;

// At exit, after the application's own end: the last checks. A failed run
// ends with status 1 here (the leak check of a sanitized build is then
// left out: the run has failed already).
void AfterQuit() {
    if (g_run == nullptr) return;
    if (g_run->AfterQuit() != 0) _exit(1);
}

} // namespace

@implementation ZmUITestDriver

+ (void)attachOnLaunch:(const zme2e::RunSetup&)setup {
    if (g_driver != nil) return;
    g_driver = [[ZmUITestDriver alloc] init];
    g_driver->m_pRun = new zme2e::Run(setup);
    g_run = g_driver->m_pRun;
    [[NSNotificationCenter defaultCenter] addObserver:g_driver
                                             selector:@selector(applicationDidFinishLaunching:)
                                                 name:NSApplicationDidFinishLaunchingNotification
                                               object:nil];
    std::atexit(&AfterQuit);
    zmdrive::ExitOnUncaughtException(3);
    // The program started with a folder looks from the launch's start on:
    // a dialog the launch runs would keep it from finishing.
    if (setup.startedWithFolder) {
        [[NSNotificationCenter defaultCenter] addObserver:g_driver
                                                 selector:@selector(applicationDidFinishLaunching:)
                                                     name:NSApplicationWillFinishLaunchingNotification
                                                   object:nil];
    }
}

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
    (void)notification;
    if (m_timer != nil) return;
    m_timer = zmdrive::NewTicker(self, @selector(tick:), 0.05);
}

- (void)tick:(NSTimer*)timer {
    (void)timer;
    m_pRun->Tick();
}

@end
