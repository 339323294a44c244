// HistogramView: its place and controls in the histogram palette, set-up and
// ending of its view model, drawing the model's picture, and the channel
// controls.
#import <AppKit/AppKit.h>

#include "HistogramView.h"

#include "PlatformBitmapDrawing.h"
#include "PlatformMainThread.h"
#include "XpAutoreleasePool.h"
#include "ZfApplication.h"
#include "ZfNotificationManager.h"
#include "ZfPixmapCache.h"
#include "ZfViewHistogram.h"
#include "ZmControlKit.h"

namespace {

constexpr int kChannelCount = 4;
constexpr int kChannelRed = 0;
constexpr int kChannelGreen = 1;
constexpr int kChannelBlue = 2;
constexpr int kChannelLuminance = 3;

// The control row below the picture.
constexpr CGFloat kRowHeight = 28.0;
constexpr CGFloat kMargin = 4.0;
constexpr CGFloat kPopupWidth = 110.0;
constexpr CGFloat kButtonSize = 22.0;
constexpr CGFloat kSwatchSize = 10.0;

// The channel-set pop-up's items, in their order.
struct ColorTypeItem {
    const char* key;
    int tag;
};
const ColorTypeItem kColorTypes[] = {
    {"Strings/Histogram/ColorType/All", kHistogramChannelsAll},
    {"Strings/Histogram/ColorType/RGB", kHistogramChannelsRGB},
    {"Strings/Histogram/ColorType/Y", kHistogramChannelsY},
};

int Whole(CGFloat value) { return static_cast<int>(value); }

// A small square of the channel's colour: the picture of its button.
NSImage* SwatchImage(NSColor* color) {
    NSImage* image = [[[NSImage alloc] initWithSize:NSMakeSize(kSwatchSize, kSwatchSize)] autorelease];
    [image lockFocus];
    [color set];
    NSRectFill(NSMakeRect(0, 0, kSwatchSize, kSwatchSize));
    [[NSColor darkGrayColor] set];
    NSFrameRect(NSMakeRect(0, 0, kSwatchSize, kSwatchSize));
    [image unlockFocus];
    return image;
}

} // namespace

@interface HistogramView (Private)
- (NSButton*)_channelButton:(int)channel action:(SEL)action;
- (void)_bringToFront:(int)channel;
- (void)_update:(id)ignored;
@end

@implementation HistogramView

- (id)initWithFrame:(NSRect)frame {
    return [super initWithFrame:frame];
}

- (void)dealloc {
    if (m_pViewHistogram != nullptr) m_pViewHistogram->Dispose();
    m_pViewHistogram = nullptr;
    [m_popupColorType release];
    [m_buttonR release];
    [m_buttonG release];
    [m_buttonB release];
    [m_buttonY release];
    [super dealloc];
}

- (ZfViewHistogram*)viewHistogram {
    return m_pViewHistogram;
}

// ---- Place in the palette ----

// The picture above, the pop-up and the four buttons in a row below it.
- (void)_placeInPalette:(NSView*)content {
    const NSRect bounds = [content bounds];
    [self setFrame:NSMakeRect(0, kRowHeight, bounds.size.width, bounds.size.height - kRowHeight)];
    [self setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    [content addSubview:self];

    const CGFloat y = (kRowHeight - kButtonSize) * 0.5;
    [m_popupColorType release];
    m_popupColorType = [[NSPopUpButton alloc] initWithFrame:NSMakeRect(kMargin, y, kPopupWidth, kButtonSize)
                                                  pullsDown:NO];
    [m_popupColorType setTarget:self];
    [m_popupColorType setAction:@selector(onPopupColorType:)];
    [m_popupColorType setAutoresizingMask:NSViewMaxXMargin | NSViewMaxYMargin];
    [content addSubview:m_popupColorType];

    struct {
        NSButton** outlet;
        int channel;
        SEL action;
    } const buttons[] = {
        {&m_buttonR, kChannelRed, @selector(onButtonR:)},
        {&m_buttonG, kChannelGreen, @selector(onButtonG:)},
        {&m_buttonB, kChannelBlue, @selector(onButtonB:)},
        {&m_buttonY, kChannelLuminance, @selector(onButtonY:)},
    };
    CGFloat x = bounds.size.width - kMargin - kChannelCount * kButtonSize;
    for (const auto& button : buttons) {
        NSButton* made = [self _channelButton:button.channel action:button.action];
        [made setFrame:NSMakeRect(x, y, kButtonSize, kButtonSize)];
        [content addSubview:made];
        [*button.outlet release];
        *button.outlet = [made retain];
        x += kButtonSize;
    }
}

- (NSButton*)_channelButton:(int)channel action:(SEL)action {
    NSColor* colors[kChannelCount] = {[NSColor redColor], [NSColor greenColor], [NSColor blueColor],
                                      [NSColor grayColor]};
    NSButton* button = [[[NSButton alloc] initWithFrame:NSMakeRect(0, 0, kButtonSize, kButtonSize)] autorelease];
    [button setButtonType:NSMomentaryPushInButton];
    [button setBezelStyle:NSRegularSquareBezelStyle];
    [button setImagePosition:NSImageOnly];
    [button setImage:SwatchImage(colors[channel])];
    [button setTarget:self];
    [button setAction:action];
    [button setAutoresizingMask:NSViewMinXMargin | NSViewMaxYMargin];
    return button;
}

// ---- Set-up ----

- (void)_initialize {
    if (m_pViewHistogram != nullptr || m_closed) return;
    XpAutoreleasePool pool;
    m_pViewHistogram = new ZfViewHistogram();
    m_pViewHistogram->Connect(ZmPostNotificationCallback, ZmUpdateUICallback, self);
    const NSRect bounds = [self bounds];
    if (m_pViewHistogram->ResizeHistogram(Whole(bounds.size.width), Whole(bounds.size.height)) != 0)
        NSLog(@"The histogram picture of %dx%d could not be made", Whole(bounds.size.width),
              Whole(bounds.size.height));

    [m_popupColorType removeAllItems];
    for (const ColorTypeItem& item : kColorTypes) {
        [m_popupColorType addItemWithTitle:ZfGetString(item.key).GetNSString()];
        [[m_popupColorType lastItem] setTag:item.tag];
    }
    if ([m_popupColorType numberOfItems] > 0) [m_popupColorType selectItemAtIndex:0];
    [self _updateControls];
    // Observing once the view is complete.
    m_pViewHistogram->StartObserving();
}

- (void)_closeViewModel {
    m_closed = YES;
    ZfViewHistogram* model = m_pViewHistogram;
    if (model == nullptr) return;
    m_pViewHistogram = nullptr;
    // Removed from the main thread, the model is no longer asked once the
    // removal returns (it waits for a delivery under way), so it can go at
    // once instead of at the dispatcher's next turn, which need not come
    // before the process ends.
    model->Connect(nullptr, nullptr, nullptr);
    if (ZfNotificationManager* manager = ZfGetNotificationManager()) (void)manager->RemoveObserver(model);
    delete model;
}

// ---- Drawing ----

- (void)drawRect:(NSRect)rect {
    (void)rect;
    if (m_pViewHistogram == nullptr || !m_pViewHistogram->HasHistogramSurface()) return;
    // The dispatcher redraws the picture in place: read it under its lock.
    std::unique_lock<std::mutex> lock = m_pViewHistogram->GetHistogramImage().LockSurface();
    ZfPixmapCache* pixmap = m_pViewHistogram->GetHistogramPixmap();
    const XpPixmapBase* store = pixmap != nullptr ? pixmap->GetPixelStore() : nullptr;
    const XpPlaneBase* plane = store != nullptr ? store->GetPlane(0) : nullptr;
    if (plane == nullptr) return;
    (void)platform_layer::DrawBitmapRect(pixmap->GetBuffer(), pixmap->GetWidth(), pixmap->GetHeight(),
                                         plane->GetRowBytes(),
                                         NSMakeRect(0, 0, pixmap->GetWidth(), pixmap->GetHeight()), [self bounds]);
}

// ---- Controls ----

- (void)_bringToFront:(int)channel {
    if (m_pViewHistogram == nullptr) return;
    m_pViewHistogram->BringChannelToFront(channel);
    m_pViewHistogram->Redraw();
    [self setNeedsDisplay:YES];
}

- (void)onButtonR:(id)sender {
    (void)sender;
    [self _bringToFront:kChannelRed];
}

- (void)onButtonG:(id)sender {
    (void)sender;
    [self _bringToFront:kChannelGreen];
}

- (void)onButtonB:(id)sender {
    (void)sender;
    [self _bringToFront:kChannelBlue];
}

- (void)onButtonY:(id)sender {
    (void)sender;
    [self _bringToFront:kChannelLuminance];
}

- (void)onPopupColorType:(id)sender {
    (void)sender;
    NSMenuItem* item = [m_popupColorType selectedItem];
    if (item == nil || m_pViewHistogram == nullptr) return;
    const NSInteger tag = [item tag];
    for (int channel = 0; channel < kChannelCount; ++channel)
        m_pViewHistogram->SetChannelEnabled(channel, ((tag >> channel) & 1) != 0);
    m_pViewHistogram->Redraw();
    [self setNeedsDisplay:YES];
    [self _updateControls];
}

- (void)_updateControls {
    NSMenuItem* item = [m_popupColorType selectedItem];
    if (item == nil) return;
    const NSInteger tag = [item tag];
    NSButton* buttons[kChannelCount] = {m_buttonR, m_buttonG, m_buttonB, m_buttonY};
    for (int channel = 0; channel < kChannelCount; ++channel)
        zmkit::SetEnabled(buttons[channel], ((tag >> channel) & 1) != 0 ? YES : NO);
}

// ---- The view model's plug ----

- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification {
    (void)notification;
    return NO;
}

- (void)UpdateUI {
    XpAutoreleasePool pool;
    platform_layer::PerformOnMainThread(self, @selector(_update:), nil, false);
}

- (void)_update:(id)ignored {
    (void)ignored;
    [self _updateControls];
    [self setNeedsDisplay:YES];
}

@end
