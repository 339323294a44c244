// MasterPalettePanel: its content (the palette buttons and the resize
// button), folding and the stored folded state.
#import <AppKit/AppKit.h>

#include "MasterPalettePanel.h"

#include <algorithm>

#include "PaletteManager.h"
#include "XpAutoreleasePool.h"
#include "ZfApplication.h"
#include "ZmControlKit.h"

namespace {

NSString* const kMaximizeImage = @"PaletteMaximize";
NSString* const kMinimizeImage = @"PaletteMinimize";

NSString* MinimizeKey(NSString* name) { return [NSString stringWithFormat:@"NSWindow Minimize %@", name]; }

// The buttons' titles: the palettes' menu titles, in tag order.
const char* const kButtonTitleKeys[] = {
    "Strings/Menu/Palette/Master",       "Strings/Menu/Palette/Navigator",     "Strings/Menu/Palette/Histogram",
    "Strings/Menu/Palette/Information",  "Strings/Menu/Palette/WhiteBalance",  "Strings/Menu/Palette/Exposure",
    "Strings/Menu/Palette/Sharpness",    "Strings/Menu/Palette/NoiseReduction", "Strings/Menu/Palette/Contrast",
    "Strings/Menu/Palette/Hue",          "Strings/Menu/Palette/Saturation",    "Strings/Menu/Palette/ColorMode",
    "Strings/Menu/Palette/SpecialEffect", "Strings/Menu/Palette/ToneCurve",    "Strings/Menu/Palette/ParameterPool",
};

constexpr CGFloat kMargin = 4.0;
constexpr CGFloat kButtonWidth = 132.0;
constexpr CGFloat kButtonHeight = 20.0;
constexpr CGFloat kButtonGap = 2.0;
constexpr CGFloat kResizeButtonSize = 16.0;

} // namespace

@implementation MasterPalettePanel

- (void)_buildPaletteContent:(ZmLayoutBuild*)build {
    (void)build;
    const int count = static_cast<int>(sizeof kButtonTitleKeys / sizeof kButtonTitleKeys[0]);
    const CGFloat height = kMargin * 3 + kResizeButtonSize + count * (kButtonHeight + kButtonGap) - kButtonGap;
    // Wide enough for the buttons and for the title in the title bar.
    const CGFloat frameExtra = NSWidth([self frameRectForContentRect:NSMakeRect(0, 0, 100, 100)]) - 100;
    const CGFloat width = std::max(kMargin * 2 + kButtonWidth, zmkit::TitleBarWidth([self title]) - frameExtra);
    const CGFloat buttonWidth = width - kMargin * 2;
    [self setContentSize:NSMakeSize(width, height)];
    m_originalSize = [self frame].size;
    NSView* content = [self contentView];

    // The resize button stays at the top-left corner, which a folded
    // palette keeps.
    m_buttonResize = [[[NSButton alloc] initWithFrame:NSMakeRect(kMargin, height - kMargin - kResizeButtonSize,
                                                                 kResizeButtonSize, kResizeButtonSize)] autorelease];
    [m_buttonResize setBordered:NO];
    [m_buttonResize setImagePosition:NSImageOnly];
    [m_buttonResize setImage:[NSImage imageNamed:kMinimizeImage]];
    [m_buttonResize setTarget:self];
    [m_buttonResize setAction:@selector(receiveResize:)];
    [content addSubview:m_buttonResize];

    NSFont* font = [NSFont systemFontOfSize:11.0];
    CGFloat top = height - kMargin * 2 - kResizeButtonSize;
    for (int i = 0; i < count; ++i) {
        const int tag = kPaletteTagMaster + i;
        NSButton* button =
            [[[NSButton alloc] initWithFrame:NSMakeRect(kMargin, top - kButtonHeight, buttonWidth, kButtonHeight)] autorelease];
        [button setButtonType:NSPushOnPushOffButton];
        [button setTitle:ZfGetString(kButtonTitleKeys[i]).GetNSString()];
        [button setFont:font];
        // Left-aligned, so that a folded palette still shows the first
        // letters.
        [button setAlignment:NSLeftTextAlignment];
        [button setTag:tag];
        // The application's delegate shows and hides palettes by tag.
        [button setAction:@selector(receivePalette:)];
        [button setTarget:nil];
        [content addSubview:button];
        if (tag == kPaletteTagHistogram) m_buttonHistogram = button;
        top -= kButtonHeight + kButtonGap;
    }
}

- (void)_initialize:(PaletteManager*)manager {
    [super _initialize:manager];
    // The layout's size; a frame restored from an earlier run may be the
    // folded one.
    if (m_originalSize.width <= 0 || m_originalSize.height <= 0) m_originalSize = [self frame].size;
    NSString* name = [self frameAutosaveName];
    m_minimize = [name length] > 0 && [[NSUserDefaults standardUserDefaults] boolForKey:MinimizeKey(name)];
    NSRect frame = [self frame];
    const CGFloat top = NSMaxY(frame);
    frame.size = m_originalSize;
    if (m_minimize) frame.size.width = kMasterPaletteMinimizedWidth;
    frame.origin.y = top - frame.size.height;
    [self setFrame:frame display:NO];
    [m_buttonResize setImage:[NSImage imageNamed:m_minimize ? kMaximizeImage : kMinimizeImage]];
    [self _setToolTip:m_minimize];
}

- (void)receiveResize:(id)sender {
    (void)sender;
    XpAutoreleasePool pool;
    m_minimize = !m_minimize;
    NSRect frame = [self frame];
    // The top edge stays where it is.
    const CGFloat top = NSMaxY(frame);
    if (m_minimize) {
        frame.size.width = kMasterPaletteMinimizedWidth;
        [m_buttonResize setImage:[NSImage imageNamed:kMaximizeImage]];
    } else {
        frame.size = m_originalSize;
        [m_buttonResize setImage:[NSImage imageNamed:kMinimizeImage]];
    }
    frame.origin.y = top - frame.size.height;
    [self setFrame:frame display:YES animate:YES];
    [self _setToolTip:m_minimize];
}

- (void)_setToolTip:(BOOL)flag {
    NSArray* subviews = [[self contentView] subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) {
        id view = [subviews objectAtIndex:i];
        if (![view isKindOfClass:[NSButton class]] || [view tag] == 0) continue;
        [view setToolTip:flag ? [view title] : nil];
    }
}

- (BOOL)isMinimized {
    return m_minimize;
}

- (void)close {
    NSString* name = [self frameAutosaveName];
    if ([name length] > 0) {
        NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
        [defaults setBool:m_minimize forKey:MinimizeKey(name)];
        [defaults synchronize];
    }
    [super close];
}

@end

@implementation MasterPalettePanel (Outlets)

- (NSButton*)buttonResize {
    return m_buttonResize;
}

@end
