// ToolbarPanel: its buttons (the toolbar's layout), tooltips, registration
// and send-to buttons; ToolbarContentView: placing and dragging the toolbar.
#import <AppKit/AppKit.h>

#include "ToolbarPanel.h"

#include <algorithm>

#include "PlatformScreenStrip.h"
#include "PlatformWindowMapping.h"
#include "XpAutoreleasePool.h"
#include "ZfApplication.h"
#include "ZfConfiguration.h"
#include "ZmApplication.h"
#include "ZmCommandTags.h"
#include "ZmControlKit.h"

// The grip: a button that only shows where the toolbar is held; clicks on
// it belong to the content view, which drags the toolbar.
@interface ToolbarGripButton : NSButton
@end

@implementation ToolbarGripButton
- (NSView*)hitTest:(NSPoint)point {
    (void)point;
    return nil;
}
@end

// The narrow button beside Undo (Redo): it sends its action at the press
// itself, so that the list of steps it pops up is on the screen while the
// button is still held, and the release that follows belongs to the list
// (which stays open until a choice or a click outside it). An ordinary
// button sends its action only after its own tracking has seen the release.
@interface ToolbarMenuButton : NSButton
@end

@implementation ToolbarMenuButton
- (void)mouseDown:(NSEvent*)event {
    (void)event;
    if (![self isEnabled]) return;
    [self retain];
    [self highlight:YES];
    [self sendAction:[self action] to:[self target]];
    [self highlight:NO];
    [self release];
}
@end

namespace {

// The buttons of the toolbar, left to right: tag, action (nil-targeted, so
// it reaches the front document or the application's delegate), tooltip
// key under "Strings/ToolTips" (also its label's key under
// "Strings/Toolbar"), whether it shows a checked state, and whether a gap
// comes before it. The narrow button right of Undo (and of Redo) pops up
// the list of the last steps to undo (redo) several at once; it shares the
// tag of its neighbour, so it is enabled while there is a step to undo
// (redo), and the list opens beside the pair.
struct ToolButton {
    int tag;
    const char* action;
    const char* key;
    bool checkable;
    bool groupStart;
    bool narrow = false;  // an arrow beside its neighbour
};

const ToolButton kToolButtons[] = {
    {kTagFileOpen, "openDocument:", "FileOpen", false, false},
    {kTagSaveAs, "saveDocumentAs:", "FileSaveAs", false, false},
    {kTagUndo, "receiveEditUndo:", "EditUndo", false, true},
    {kTagUndo, "receiveEditMultiUndo:", "EditMultiUndo", false, false, true},
    {kTagRedo, "receiveEditRedo:", "EditRedo", false, false},
    {kTagRedo, "receiveEditMultiRedo:", "EditMultiRedo", false, false, true},
    {kTagRotateLeft, "receiveEditRotateLeft:", "EditRotateLeft90", false, true},
    {kTagRotateRight, "receiveEditRotateRight:", "EditRotateRight90", false, false},
    {kTagZoomIn, "receiveViewZoomIn:", "ViewZoomIn", false, true},
    {kTagZoomOut, "receiveViewZoomOut:", "ViewZoomOut", false, false},
    {kTagZoomFit, "receiveViewZoomFit:", "ViewZoomFit", true, false},
    {kTagZoom100, "receiveViewZoom100:", "ViewZoom100", true, false},
    {kTagToolHand, "receiveToolHand:", "ToolHand", true, true},
    {kTagToolZoom, "receiveToolZoom:", "ToolZoom", true, false},
    {kTagToolSelectArea, "receiveToolSelectArea:", "ToolSelectArea", true, false},
};

// The send-to buttons, tagged from kTagSendToFirst on.
constexpr int kSendToButtons = 3;
constexpr CGFloat kButtonHeight = 28.0;
constexpr CGFloat kSendToSize = 36.0;
constexpr CGFloat kButtonPadding = 12.0;
constexpr CGFloat kNarrowButtonWidth = 20.0;
constexpr CGFloat kGap = 2.0;
constexpr CGFloat kGroupGap = 12.0;
// Above and below the two rows of a toolbar wrapped on a narrow screen.
constexpr CGFloat kRowMargin = 2.0;

using zmkit::Text;

} // namespace

@implementation ToolbarPanel

+ (ToolbarPanel*)_newToolbarPanel {
    XpAutoreleasePool pool;
    ToolbarContentView* content =
        [[[ToolbarContentView alloc] initWithFrame:NSMakeRect(0, 0, 100, kToolbarHeight)] autorelease];
    const CGFloat middle = kToolbarHeight / 2;

    ToolbarGripButton* grip = [[[ToolbarGripButton alloc]
        initWithFrame:NSMakeRect(2, 4, kToolbarGripWidth - 4, kToolbarHeight - 8)] autorelease];
    [grip setTitle:@""];
    [grip setEnabled:NO];
    [content addSubview:grip];

    // The buttons, each as wide as its title needs.
    NSFont* font = [NSFont systemFontOfSize:11.0];
    constexpr size_t kCount = sizeof kToolButtons / sizeof kToolButtons[0];
    NSButton* buttons[kCount];
    for (size_t i = 0; i < kCount; ++i) {
        const ToolButton& spec = kToolButtons[i];
        Class buttonClass = spec.narrow ? [ToolbarMenuButton class] : [NSButton class];
        NSButton* button = [[[buttonClass alloc] initWithFrame:NSMakeRect(0, 0, 40, kButtonHeight)] autorelease];
        [button setButtonType:spec.checkable ? NSPushOnPushOffButton : NSMomentaryPushInButton];
        [button setFont:font];
        [button setTitle:Text(ZfGetString("Strings/Toolbar", spec.key))];
        NSRect frame = [button frame];
        frame.size.width = spec.narrow ? kNarrowButtonWidth : [[button cell] cellSize].width + kButtonPadding;
        [button setFrame:frame];
        [button setTag:spec.tag];
        [button setAction:NSSelectorFromString([NSString stringWithUTF8String:spec.action])];
        [button setTarget:nil];
        [content addSubview:button];
        buttons[i] = button;
    }

    // Where each button starts along its row, and each row's width.
    CGFloat lefts[kCount];
    const auto layOut = [&](size_t from, size_t to) {
        CGFloat x = 0;
        for (size_t i = from; i < to; ++i) {
            if (kToolButtons[i].groupStart && i != from) x += kGroupGap - kGap;
            lefts[i] = x;
            x += NSWidth([buttons[i] frame]) + kGap;
        }
        return x > 0 ? x - kGap : 0;
    };
    const CGFloat start = kToolbarGripWidth + kGroupGap;
    const CGFloat sendToWidth = kGroupGap + kSendToButtons * (kSendToSize + kGap);
    // One row as wide as the first screen's visible area allows; on a
    // narrower screen two lower rows, split between groups where the wider
    // row is narrowest, so that every button stays on the screen.
    size_t split = kCount;
    CGFloat rowsWidth = layOut(0, kCount);
    NSArray* screens = [NSScreen screens];
    const CGFloat room = [screens count] > 0 ? NSWidth([[screens objectAtIndex:0] visibleFrame]) : 0;
    if (room > 0 && start + rowsWidth + sendToWidth + kGroupGap > room) {
        for (size_t i = 1; i < kCount; ++i) {
            if (!kToolButtons[i].groupStart) continue;
            const CGFloat wider = std::max(layOut(0, i), layOut(i, kCount));
            if (split == kCount || wider < rowsWidth) {
                split = i;
                rowsWidth = wider;
            }
        }
    }
    if (split == kCount) {
        (void)layOut(0, kCount);
        for (size_t i = 0; i < kCount; ++i)
            [buttons[i] setFrame:NSMakeRect(start + lefts[i], middle - kButtonHeight / 2, NSWidth([buttons[i] frame]),
                                            kButtonHeight)];
    } else {
        const CGFloat height = (kToolbarHeight - 2 * kRowMargin - kGap) / 2;
        (void)layOut(0, split);
        (void)layOut(split, kCount);
        for (size_t i = 0; i < kCount; ++i) {
            const CGFloat y = i < split ? middle + kGap / 2 : middle - kGap / 2 - height;
            [buttons[i] setFrame:NSMakeRect(start + lefts[i], y, NSWidth([buttons[i] frame]), height)];
        }
    }

    CGFloat x = start + rowsWidth + kGap;
    x += kGroupGap - kGap;
    NSButton* sendTo[kSendToButtons] = {nil, nil, nil};
    for (int i = 0; i < kSendToButtons; ++i) {
        NSButton* button =
            [[[NSButton alloc] initWithFrame:NSMakeRect(x, middle - kSendToSize / 2, kSendToSize, kSendToSize)] autorelease];
        [button setTitle:@""];
        [button setImagePosition:NSImageOnly];
        [[button cell] setImageScaling:NSImageScaleProportionallyDown];
        [button setTag:kTagSendToFirst + i];
        [button setAction:@selector(receiveToolSendToRegisteredApplication:)];
        [button setTarget:nil];
        [button setHidden:YES];
        [content addSubview:button];
        sendTo[i] = button;
        x += kSendToSize + kGap;
    }

    // No title bar and no frame: a window manager decorates every other
    // style.
    ToolbarPanel* panel = [[ToolbarPanel alloc] initWithContentRect:NSMakeRect(0, 0, x + kGroupGap, kToolbarHeight)
                                                          styleMask:NSBorderlessWindowMask
                                                            backing:NSBackingStoreBuffered
                                                              defer:YES];
    [panel setContentView:content];
    panel->m_baseButton = grip;
    panel->m_regApp1 = sendTo[0];
    panel->m_regApp2 = sendTo[1];
    panel->m_regApp3 = sendTo[2];
    return panel;
}

- (NSButton*)baseButton {
    return m_baseButton;
}

- (NSButton*)sendToButton:(NSInteger)index {
    switch (index) {
    case 0:
        return m_regApp1;
    case 1:
        return m_regApp2;
    case 2:
        return m_regApp3;
    default:
        return nil;
    }
}

- (id)initWithContentRect:(NSRect)rect
                styleMask:(NSUInteger)style
                  backing:(NSBackingStoreType)backing
                    defer:(BOOL)defer {
    NSRect frame = NSMakeRect(0, 0, rect.size.width, kToolbarHeight);
    NSArray* screens = [NSScreen screens];
    if ([screens count] > 0) {
        const NSRect visible = [[screens objectAtIndex:0] visibleFrame];
        frame.origin = NSMakePoint(NSMinX(visible), NSMaxY(visible) - kToolbarHeight);
    }
    self = [super initWithContentRect:frame styleMask:style & ~NSTitledWindowMask backing:backing defer:defer];
    if (self != nil) {
        [self setReleasedWhenClosed:NO];
        [self setFloatingPanel:YES];
        [self setHidesOnDeactivate:NO];
        [self setBecomesKeyOnlyIfNeeded:YES];
        // Without a title bar the title still names the window in the
        // window manager's lists (the toolkit's default is "Window").
        [self setTitle:Text(ZfGetString("Strings/ApplicationName"))];
        platform_layer::ShowOnEveryDesktop(self, true);
    }
    return self;
}

// Buttons only: the toolbar never takes the keyboard. As the key window it
// kept the keys and the commands sent to the key window (Close Window among
// them) from the image window, after a click on a button or when the window
// system offered it the focus at launch.
- (BOOL)canBecomeKeyWindow {
    return NO;
}

- (void)_initialize {
    XpAutoreleasePool pool;
    NSArray* subviews = [[self contentView] subviews];
    ZmApplication* application = ZmGetApplication();
    for (NSUInteger i = 0; i < [subviews count]; ++i) {
        NSView* view = [subviews objectAtIndex:i];
        const int tag = static_cast<int>([view tag]);
        const SEL action = [view respondsToSelector:@selector(action)] ? [static_cast<NSControl*>(view) action] : nullptr;
        for (const ToolButton& spec : kToolButtons) {
            if (spec.tag == tag && action != nullptr && sel_isEqual(action, NSSelectorFromString([NSString stringWithUTF8String:spec.action])))
                [view setToolTip:Text(ZfGetString("Strings/ToolTips", spec.key))];
        }
        [application _addCommandObserver:view];
    }
}

- (void)_updateToolbar {
    XpAutoreleasePool pool;
    NSButton* buttons[kSendToButtons] = {m_regApp1, m_regApp2, m_regApp3};
    ZfApplication* application = ZfGetApplication();
    ZfConfiguration* configuration = application != nullptr ? application->GetConfiguration() : nullptr;
    const int count = configuration != nullptr ? std::min(configuration->GetRegisteredApplicationCount(), kSendToButtons) : 0;
    for (int i = 0; i < kSendToButtons; ++i) {
        NSButton* button = buttons[i];
        if (i < count) {
            const ZfExportParameters* registered = configuration->GetRegisteredApplication(i);
            NSImage* icon = [[NSWorkspace sharedWorkspace] iconForFile:registered->GetPath().GetNSString()];
            if (icon != nil) [button setImage:icon];
            [button setHidden:NO];
            [button setToolTip:registered->GetName().GetNSString()];
        } else {
            [button setHidden:YES];
            [button setToolTip:nil];
        }
    }
}

// Docked at the top of the screen's visible area (under the menu bar) and
// not put away, the toolbar holds its strip of the screen: the window
// manager maximises and places windows below it, and so does the
// application (ZmVisibleFrame). Held from its making, so that the palettes
// laid out before it is first shown leave its room free.
- (void)_holdStrip {
    platform_layer::HoldTopStrip(self, !m_putAway);
}

- (void)setFrame:(NSRect)frame display:(BOOL)flag {
    [super setFrame:frame display:flag];
    [self _holdStrip];
}

- (void)orderWindow:(NSWindowOrderingMode)place relativeTo:(NSInteger)otherWindow {
    [super orderWindow:place relativeTo:otherWindow];
    m_putAway = place == NSWindowOut ? YES : NO;
    [self _holdStrip];
}

- (void)dealloc {
    platform_layer::HoldTopStrip(self, false);
    platform_layer::ShowOnEveryDesktop(self, false);
    [super dealloc];
}

@end

@implementation ToolbarContentView

+ (NSRect)frameForOrigin:(NSPoint)origin
                  height:(CGFloat)height
             layoutWidth:(CGFloat)layoutWidth
                 visible:(NSRect)visible {
    NSRect frame = NSMakeRect(origin.x, origin.y, layoutWidth, height);
    if (frame.origin.y < NSMinY(visible)) frame.origin.y = NSMinY(visible);
    if (NSMaxY(frame) >= NSMaxY(visible)) {
        frame.origin.y = NSMaxY(visible) - height;
        frame.size.width = std::max(layoutWidth, NSMaxX(visible) - frame.origin.x);
    }
    return frame;
}

- (void)drawRect:(NSRect)rect {
    (void)rect;
}

- (void)awakeFromNib {
    NSWindow* window = [self window];
    if (window == nil) return;
    m_originalFrame = [window frame];
    NSScreen* screen = [NSScreen mainScreen];
    if (screen == nil) return;
    const NSRect visible = [screen visibleFrame];
    NSRect frame = m_originalFrame;
    if (NSMaxX(frame) > NSMaxX(visible)) frame.origin.x = NSMaxX(visible) - frame.size.width;
    if (frame.origin.x < NSMinX(visible)) frame.origin.x = NSMinX(visible);
    if (NSMaxY(frame) >= NSMaxY(visible)) {
        frame.size.width = std::max(m_originalFrame.size.width, NSMaxX(visible) - frame.origin.x);
    }
    [window setFrame:frame display:YES];
}

// The toolbar is never key: its grip answers the first click.
- (BOOL)acceptsFirstMouse:(NSEvent*)event {
    (void)event;
    return YES;
}

- (void)mouseDown:(NSEvent*)event {
    m_offset = [event locationInWindow];
    m_dragging = m_offset.x < kToolbarGripWidth ? YES : NO;
}

- (void)mouseDragged:(NSEvent*)event {
    if (!m_dragging) return;
    NSWindow* window = [self window];
    NSScreen* screen = [window screen] != nil ? [window screen] : [NSScreen mainScreen];
    if (window == nil || screen == nil) return;
    const NSPoint location = [event locationInWindow];
    NSPoint origin = [window frame].origin;
    origin.x += location.x - m_offset.x;
    origin.y += location.y - m_offset.y;
    const NSRect frame = [ToolbarContentView frameForOrigin:origin
                                                     height:[window frame].size.height
                                                layoutWidth:m_originalFrame.size.width
                                                    visible:[screen visibleFrame]];
    [window setFrame:frame display:YES];
}

- (void)mouseUp:(NSEvent*)event {
    (void)event;
    m_dragging = NO;
}

@end
