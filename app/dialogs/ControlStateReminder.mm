// The control-state reminder: keys made from a control's window, class and
// frame, and the state of each kind of control written to and read from the
// user defaults.
#import <AppKit/AppKit.h>

#include "ControlStateReminder.h"

namespace {

// A matrix without a selected cell.
constexpr NSInteger kNoCell = -1;
// A matrix's row and column share one integer: row + 256 x column.
constexpr NSInteger kColumnFactor = 256;
constexpr NSInteger kFieldMask = 0xff;

// The control that shows a cell; the object itself otherwise.
id ControlOf(id control) {
    if ([control isKindOfClass:[NSCell class]]) return [static_cast<NSCell*>(control) controlView];
    return control;
}

unsigned Hex(CGFloat value) { return static_cast<unsigned>(static_cast<int>(value)); }

} // namespace

@implementation ControlStateReminder

+ (NSString*)_craeteUniqueName:(id)control {
    NSView* view = ControlOf(control);
    if (view == nil || ![view isKindOfClass:[NSView class]]) return nil;
    NSString* title = [[view window] title];
    const NSRect frame = [view frame];
    return [NSString stringWithFormat:@"%@-%@-%03x%03x%03x%03x", title != nil ? title : @"",
                                      NSStringFromClass([view class]), Hex(frame.origin.x), Hex(frame.origin.y),
                                      Hex(frame.size.width), Hex(frame.size.height)];
}

+ (void)_store:(id)control {
    id view = ControlOf(control);
    NSString* key = [self _craeteUniqueName:view];
    if (key == nil) return;
    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
    // A pop-up is a button too: the more special kind is asked first.
    if ([view isKindOfClass:[NSPopUpButton class]]) {
        NSString* title = [static_cast<NSPopUpButton*>(view) titleOfSelectedItem];
        if ([static_cast<NSPopUpButton*>(view) selectedItem] != nil && title != nil)
            [defaults setObject:title forKey:key];
    } else if ([view isKindOfClass:[NSButton class]]) {
        [defaults setInteger:[static_cast<NSButton*>(view) state] forKey:key];
    } else if ([view isKindOfClass:[NSTextField class]]) {
        [defaults setObject:[static_cast<NSTextField*>(view) stringValue] forKey:key];
    } else if ([view isKindOfClass:[NSMatrix class]]) {
        NSMatrix* matrix = static_cast<NSMatrix*>(view);
        const NSInteger row = [matrix selectedRow];
        const NSInteger column = [matrix selectedColumn];
        [defaults setInteger:row < 0 || column < 0 ? kNoCell : row + kColumnFactor * column forKey:key];
    }
}

+ (void)_load:(id)control {
    id view = ControlOf(control);
    NSString* key = [self _craeteUniqueName:view];
    if (key == nil) return;
    id stored = [[NSUserDefaults standardUserDefaults] objectForKey:key];
    if (stored == nil) return;
    const BOOL isText = [stored isKindOfClass:[NSString class]];
    const BOOL isNumber = [stored isKindOfClass:[NSNumber class]];

    if ([view isKindOfClass:[NSPopUpButton class]]) {
        NSPopUpButton* popup = static_cast<NSPopUpButton*>(view);
        if (!isText || [popup numberOfItems] == 0) return;
        const NSInteger index = [popup indexOfItemWithTitle:stored];
        [popup selectItemAtIndex:index >= 0 ? index : 0];
    } else if ([view isKindOfClass:[NSButton class]]) {
        if (isNumber) [static_cast<NSButton*>(view) setState:[stored integerValue]];
    } else if ([view isKindOfClass:[NSTextField class]]) {
        if (isText) [static_cast<NSTextField*>(view) setStringValue:stored];
    } else if ([view isKindOfClass:[NSMatrix class]]) {
        if (!isNumber) return;
        NSMatrix* matrix = static_cast<NSMatrix*>(view);
        const NSInteger value = [stored integerValue];
        const NSInteger row = value & kFieldMask;
        const NSInteger column = (value >> 8) & kFieldMask;
        // A cell the matrix does not have (a matrix stored without a
        // selection, or one laid out smaller since) would raise.
        if (value < 0 || row >= [matrix numberOfRows] || column >= [matrix numberOfColumns]) return;
        [matrix selectCellAtRow:row column:column];
    }
}

@end
