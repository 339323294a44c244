// The control kit: each control made the one way every builder uses.
#import <AppKit/AppKit.h>

#include <algorithm>
#include <cmath>

#include "ZmControlKit.h"

#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "ZfApplication.h"

namespace zmkit {

namespace {

constexpr CGFloat kRadioRowHeight = 22;
// A title bar's icon and three buttons, each about the bar's height with
// the space around it, and its margins (a stock window manager's theme
// takes about 110 points beside the title).
constexpr CGFloat kTitleBarButtonsWidth = 4 * 24 + 16;

// The chosen radio's picture: the theme's own, with a filled dot in its
// middle, made from the pixels of each of its bitmaps (every resolution it
// comes in). Nil when the theme has no chosen radio in bitmaps; the radio
// then keeps the theme's picture.
//
// The toolkit's default theme draws a chosen radio as a ring filled with
// white and the others as the same ring left open on the window's light
// grey: hardly told apart, on a palette not at all.
NSImage* NewChosenRadioImage() {
    NSImage* theme = [NSImage imageNamed:@"NSHighlightedRadioButton"];
    if (theme == nil) return nil;
    NSColor* dot = [[NSColor controlTextColor] colorUsingColorSpaceName:NSCalibratedRGBColorSpace];
    CGFloat dotRed = 0, dotGreen = 0, dotBlue = 0, dotAlpha = 1;
    if (dot != nil) [dot getRed:&dotRed green:&dotGreen blue:&dotBlue alpha:&dotAlpha];
    NSImage* image = [[[NSImage alloc] initWithSize:[theme size]] autorelease];
    NSArray* reps = [theme representations];
    for (NSUInteger i = 0; i < [reps count]; ++i) {
        NSBitmapImageRep* source = [reps objectAtIndex:i];
        if (![source isKindOfClass:[NSBitmapImageRep class]]) continue;
        const NSInteger width = [source pixelsWide];
        const NSInteger height = [source pixelsHigh];
        if (width <= 0 || height <= 0) continue;
        NSBitmapImageRep* dotted = [[[NSBitmapImageRep alloc] initWithBitmapDataPlanes:NULL
                                                                            pixelsWide:width
                                                                            pixelsHigh:height
                                                                         bitsPerSample:8
                                                                       samplesPerPixel:4
                                                                              hasAlpha:YES
                                                                              isPlanar:NO
                                                                        colorSpaceName:NSCalibratedRGBColorSpace
                                                                           bytesPerRow:width * 4
                                                                          bitsPerPixel:32] autorelease];
        unsigned char* pixels = [dotted bitmapData];
        if (pixels == nullptr) continue;
        [dotted setSize:[source size]];
        // A dot of about a fifth of the picture's width across each side of
        // the middle, its edge smoothed over one pixel.
        const double centerX = width / 2.0;
        const double centerY = height / 2.0;
        const double radius = 0.22 * std::min(width, height);
        for (NSInteger y = 0; y < height; ++y) {
            for (NSInteger x = 0; x < width; ++x) {
                CGFloat red = 0, green = 0, blue = 0, alpha = 0;
                NSColor* color =
                    [[source colorAtX:x y:y] colorUsingColorSpaceName:NSCalibratedRGBColorSpace];
                if (color != nil) [color getRed:&red green:&green blue:&blue alpha:&alpha];
                // A clear pixel has no colour (premultiplied data reads back
                // as 0 / 0 there).
                if (!(alpha > 0)) red = green = blue = alpha = 0;
                const double distance = std::hypot(x + 0.5 - centerX, y + 0.5 - centerY);
                const double cover = std::clamp(radius + 0.5 - distance, 0.0, 1.0);
                // Premultiplied, the dot laid over the ring.
                const double outAlpha = cover * dotAlpha + alpha * (1 - cover * dotAlpha);
                const double outRed = cover * dotAlpha * dotRed + red * alpha * (1 - cover * dotAlpha);
                const double outGreen = cover * dotAlpha * dotGreen + green * alpha * (1 - cover * dotAlpha);
                const double outBlue = cover * dotAlpha * dotBlue + blue * alpha * (1 - cover * dotAlpha);
                unsigned char* pixel = pixels + y * width * 4 + x * 4;
                pixel[0] = static_cast<unsigned char>(std::lround(255 * std::clamp(outRed, 0.0, 1.0)));
                pixel[1] = static_cast<unsigned char>(std::lround(255 * std::clamp(outGreen, 0.0, 1.0)));
                pixel[2] = static_cast<unsigned char>(std::lround(255 * std::clamp(outBlue, 0.0, 1.0)));
                pixel[3] = static_cast<unsigned char>(std::lround(255 * std::clamp(outAlpha, 0.0, 1.0)));
            }
        }
        [image addRepresentation:dotted];
    }
    return [[image representations] count] > 0 ? image : nil;
}

// The dotted picture, made once (from the theme's picture, before it is
// replaced by this one under its name).
NSImage* ChosenRadioImage() {
    static NSImage* const chosen = [NewChosenRadioImage() retain];
    return chosen;
}

// The button cell's chosen state shows the dotted picture.
void ShowRadioChoice(NSButtonCell* cell) {
    NSImage* chosen = ChosenRadioImage();
    if (chosen != nil) [cell setAlternateImage:chosen];
}

} // namespace

NSString* Text(const char* key) { return ZfGetString(key).GetNSString(); }

NSString* Text(const XpString& text) { return text.GetNSString(); }

// An empty string measures 0 high, so a single space is measured instead.
int TextLineHeight() {
    NSAttributedString* empty = [[[NSAttributedString alloc] initWithString:@""] autorelease];
    int height = static_cast<int>([empty size].height);
    if (height <= 0) {
        NSAttributedString* space = [[[NSAttributedString alloc] initWithString:@" "] autorelease];
        height = static_cast<int>([space size].height);
    }
    return height;
}

NSString* PathText(const XpString& path) {
    if (path.IsEmpty() || !XpFileExists(path)) return @"";
    return XpPathFromUserPath(path).GetNSString();
}

NSString* LimitedText(NSString* text, NSUInteger maxLength) {
    if ([text length] <= maxLength) return text;
    const NSRange last = [text rangeOfComposedCharacterSequenceAtIndex:maxLength];
    return [text substringToIndex:last.location];
}

NSTextField* NewLabel(NSView* parent, NSRect frame, NSString* text, const LabelStyle& style) {
    NSTextField* label = [[[NSTextField alloc] initWithFrame:frame] autorelease];
    [label setEditable:NO];
    [label setSelectable:style.selectable];
    [label setBezeled:NO];
    [label setBordered:NO];
    [label setDrawsBackground:NO];
    if (style.font != nil) [label setFont:style.font];
    if (style.alignment) [label setAlignment:*style.alignment];
    if (text != nil) [label setStringValue:text];
    [parent addSubview:label];
    return label;
}

NSTextField* NewLabel(NSView* parent, NSRect frame, const char* key, bool alignRight) {
    LabelStyle style;
    if (alignRight) style.WithAlignment(NSRightTextAlignment);
    return NewLabel(parent, frame, Text(key), style);
}

NSTextField* NewField(NSView* parent, NSRect frame, bool editable) {
    NSTextField* field = [[[NSTextField alloc] initWithFrame:frame] autorelease];
    [field setEditable:editable];
    [field setSelectable:YES];
    [field setBezeled:YES];
    [field setDrawsBackground:YES];
    [[field cell] setScrollable:YES];
    [parent addSubview:field];
    return field;
}

ButtonStyle PushStyle() { return ButtonStyle().WithType(NSMomentaryPushInButton).WithBezel(NSRoundedBezelStyle); }

NSButton* NewButton(NSView* parent, NSRect frame, NSString* title, id target, SEL action, const ButtonStyle& style) {
    NSButton* button = [[[NSButton alloc] initWithFrame:frame] autorelease];
    if (style.cellClass != Nil) [button setCell:[[[style.cellClass alloc] initTextCell:title] autorelease]];
    if (style.type) {
        [button setButtonType:*style.type];
        if (*style.type == NSRadioButton) ShowRadioChoice([button cell]);
    }
    if (style.bezel) [button setBezelStyle:*style.bezel];
    if (style.cellClass == Nil) [button setTitle:title];
    if (style.font != nil) [button setFont:style.font];
    if (style.tag) [button setTag:*style.tag];
    [button setTarget:target];
    [button setAction:action];
    [parent addSubview:button];
    return button;
}

NSButton* NewButton(NSView* parent, NSRect frame, const char* key, id target, SEL action) {
    return NewButton(parent, frame, Text(key), target, action, PushStyle());
}

NSButton* NewOk(NSView* parent, id target) {
    const CGFloat right = NSMaxX([parent bounds]);
    NSButton* ok = NewButton(parent, NSMakeRect(right - 116, 12, 96, 28), "Strings/OK", target, @selector(receiveOk:));
    [ok setKeyEquivalent:@"\r"];
    return ok;
}

void NewCancelAndOk(NSView* parent, id target, NSButton** cancel, NSButton** ok) {
    const CGFloat right = NSMaxX([parent bounds]);
    *cancel = NewButton(parent, NSMakeRect(right - 220, 12, 96, 28), "Strings/Cancel", target,
                        @selector(receiveCancel:));
    [*cancel setKeyEquivalent:@"\e"];
    *ok = NewOk(parent, target);
}

NSButton* NewCheckBox(NSView* parent, NSRect frame, const char* key, id target, SEL action) {
    NSButton* box = NewButton(parent, frame, key, target, action);
    [box setButtonType:NSSwitchButton];
    [box setBordered:NO];
    return box;
}

NSButton* NewRadioButton(NSView* parent, NSRect frame, const char* key, id target, SEL action) {
    NSButton* radio = NewButton(parent, frame, key, target, action);
    [radio setButtonType:NSRadioButton];
    ShowRadioChoice([radio cell]);
    [radio setBordered:NO];
    return radio;
}

void ShowToolkitRadiosDotted() {
    NSImage* chosen = ChosenRadioImage();
    NSImage* theme = [NSImage imageNamed:@"NSHighlightedRadioButton"];
    if (chosen == nil || theme == nil || theme == chosen) return;
    // The name the toolkit files the picture under (its radio cells, and
    // the panels it loads, ask for it by that name).
    NSString* name = [[[theme name] copy] autorelease];
    if (name == nil) return;
    [theme setName:nil];
    if (![chosen setName:name]) [theme setName:name];
}

NSMatrix* NewRadioColumn(NSView* parent, NSPoint origin, CGFloat width, const char* const* keys, int count, id target,
                         SEL action) {
    NSButtonCell* prototype = [[[NSButtonCell alloc] init] autorelease];
    [prototype setButtonType:NSRadioButton];
    ShowRadioChoice(prototype);
    NSMatrix* matrix = [[[NSMatrix alloc] initWithFrame:NSMakeRect(origin.x, origin.y, width, kRadioRowHeight * count)
                                                   mode:NSRadioModeMatrix
                                              prototype:prototype
                                           numberOfRows:count
                                        numberOfColumns:1] autorelease];
    [matrix setCellSize:NSMakeSize(width, kRadioRowHeight)];
    for (int row = 0; row < count; ++row) [[matrix cellAtRow:row column:0] setTitle:Text(keys[row])];
    [matrix selectCellAtRow:0 column:0];
    [matrix setTarget:target];
    [matrix setAction:action];
    [parent addSubview:matrix];
    return matrix;
}

NSMatrix* NewRadioRow(NSView* parent, NSRect frame, const char* key0, const char* key1, id target, SEL action) {
    NSButtonCell* prototype = [[[NSButtonCell alloc] init] autorelease];
    [prototype setButtonType:NSRadioButton];
    ShowRadioChoice(prototype);
    NSMatrix* matrix = [[[NSMatrix alloc] initWithFrame:frame
                                                   mode:NSRadioModeMatrix
                                              prototype:prototype
                                           numberOfRows:1
                                        numberOfColumns:2] autorelease];
    [matrix setCellSize:NSMakeSize(frame.size.width / 2, frame.size.height)];
    [[matrix cellAtRow:0 column:0] setTitle:Text(key0)];
    [[matrix cellAtRow:0 column:1] setTitle:Text(key1)];
    [matrix setTarget:target];
    [matrix setAction:action];
    [parent addSubview:matrix];
    return matrix;
}

NSMatrix* NewBitCountRadio(NSView* parent, NSRect frame, id target, SEL action) {
    NSMatrix* matrix = NewRadioRow(parent, frame, "Strings/SavePanel/Bits8", "Strings/SavePanel/Bits16", target, action);
    [matrix selectCellAtRow:0 column:0];
    return matrix;
}

NSPopUpButton* NewPopup(NSView* parent, NSRect frame, id target, SEL action) {
    NSPopUpButton* popup = [[[NSPopUpButton alloc] initWithFrame:frame pullsDown:NO] autorelease];
    [popup setTarget:target];
    [popup setAction:action];
    [parent addSubview:popup];
    return popup;
}

CGFloat PopupFittingWidth(NSPopUpButton* popup) {
    if (popup == nil) return 0;
    return std::ceil([[popup cell] cellSize].width);
}

CGFloat FitPopupToItems(NSPopUpButton* popup) {
    if (popup == nil) return 0;
    NSRect frame = [popup frame];
    const CGFloat needed = PopupFittingWidth(popup);
    if (frame.size.width < needed) {
        frame.size.width = needed;
        [popup setFrame:frame];
        [popup setNeedsDisplay:YES];
    }
    return frame.size.width;
}

CGFloat FitLabelToText(NSControl* label) {
    if (label == nil) return 0;
    NSRect frame = [label frame];
    const CGFloat needed = std::ceil([[label cell] cellSize].width);
    if (frame.size.width < needed) {
        if ([label alignment] == NSRightTextAlignment) frame.origin.x -= needed - frame.size.width;
        frame.size.width = needed;
        [label setFrame:frame];
        [label setNeedsDisplay:YES];
    }
    return frame.size.width;
}

CGFloat TitleBarWidth(NSString* title) {
    NSFont* font = [NSFont titleBarFontOfSize:0];
    if (title == nil || font == nil) return kTitleBarButtonsWidth;
    NSDictionary* attributes = [NSDictionary dictionaryWithObject:font forKey:NSFontAttributeName];
    return std::ceil([title sizeWithAttributes:attributes].width) + kTitleBarButtonsWidth;
}

NSTableView* NewTable(NSView* parent, NSRect frame) {
    NSScrollView* scroll = [[[NSScrollView alloc] initWithFrame:frame] autorelease];
    [scroll setHasVerticalScroller:YES];
    [scroll setHasHorizontalScroller:NO];
    [scroll setBorderType:NSBezelBorder];
    const NSSize size = [NSScrollView contentSizeForFrameSize:frame.size
                                        hasHorizontalScroller:NO
                                          hasVerticalScroller:YES
                                                   borderType:NSBezelBorder];
    NSTableView* table = [[[NSTableView alloc] initWithFrame:NSMakeRect(0, 0, size.width, size.height)] autorelease];
    [table setAllowsEmptySelection:YES];
    [table setAllowsMultipleSelection:NO];
    [table setAllowsColumnReordering:NO];
    [scroll setDocumentView:table];
    [parent addSubview:scroll];
    return table;
}

NSTableColumn* AddColumn(NSTableView* table, NSString* identifier, const char* headerKey, CGFloat width) {
    NSTableColumn* column = [[[NSTableColumn alloc] initWithIdentifier:identifier] autorelease];
    [column setEditable:NO];
    [column setWidth:width];
    [[column headerCell] setStringValue:Text(headerKey)];
    [table addTableColumn:column];
    return column;
}

void AddPopupItem(NSPopUpButton* popup, const char* key, NSInteger tag) {
    [popup addItemWithTitle:Text(key)];
    [[popup lastItem] setTag:tag];
}

void AddPopupItem(NSPopUpButton* popup, NSString* title, NSInteger tag) {
    // Through the menu: the pop-up's own adding drops an item of the same
    // title.
    NSMenuItem* item = [[popup menu] addItemWithTitle:title action:NULL keyEquivalent:@""];
    [item setTag:tag];
    // The first item shows until another is selected.
    if ([popup numberOfItems] == 1) [popup selectItemAtIndex:0];
}

NSView* AddTab(NSTabView* tabs, NSString* identifier, const char* labelKey) {
    NSTabViewItem* item = [[[NSTabViewItem alloc] initWithIdentifier:identifier] autorelease];
    [item setLabel:Text(labelKey)];
    const NSRect inside = [tabs contentRect];
    NSView* view =
        [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, inside.size.width, inside.size.height)] autorelease];
    [item setView:view];
    [tabs addTabViewItem:item];
    return view;
}

NSMenu* AddSubmenu(NSMenu* parent, NSString* title, int tag) {
    NSMenu* menu = [[[NSMenu alloc] initWithTitle:title] autorelease];
    NSMenuItem* item = [parent addItemWithTitle:title action:NULL keyEquivalent:@""];
    [item setTag:tag];
    [parent setSubmenu:menu forItem:item];
    return menu;
}

NSMenuItem* AddMenuItem(NSMenu* menu, NSString* title, SEL action, id target, int tag, NSString* key) {
    NSMenuItem* item = [menu addItemWithTitle:title action:action keyEquivalent:key];
    [item setTarget:target];
    [item setTag:tag];
    return item;
}

void AddSeparator(NSMenu* menu) { [menu addItem:[NSMenuItem separatorItem]]; }

void SetEnabled(NSControl* control, BOOL enabled) {
    if (control != nil && [control isEnabled] != enabled) [control setEnabled:enabled];
}

} // namespace zmkit
