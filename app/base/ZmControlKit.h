// The control kit: the controls every window, view and menu of the
// application is built of (labels, buttons, check boxes, radio buttons and
// matrices, text fields, pop-ups and their items, tables inside a scroll
// view, tab items, menu items and submenus), each made autoreleased and
// added to its parent (a label or button given a nil parent is left for
// the caller to add), and the form in which the dialogs show a path. Main
// thread.
#pragma once

#ifndef __OBJC__
#error "ZmControlKit.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include <optional>

#include "XpString.h"
#include "ZmLayoutLoader.h"

namespace zmkit {

// The text of a strings key.
NSString* Text(const char* key);
// A string's text.
NSString* Text(const XpString& text);

// The text cut to at most `maxLength` characters, never inside a composed
// character (the text itself when it is short enough).
NSString* LimitedText(NSString* text, NSUInteger maxLength);

// The height of one line of text in the default attributes, in whole
// points.
int TextLineHeight();

// An existing file or folder as a dialog's field shows it: its path as this
// platform writes it (XpPathFromUserPath's one form, "/home/pat/a:b.app", a
// ':' in a name kept); "" when nothing is there.
NSString* PathText(const XpString& path);

// A titled, closable panel of the layout being built (one of its top-level
// objects), kept when closed, centred, with the key's title.
template <class Panel>
Panel* NewPanel(ZmLayoutBuild* build, NSRect content, const char* titleKey) {
    Panel* panel = [build addTopLevelObject:[[Panel alloc] initWithContentRect:content
                                                                      styleMask:NSTitledWindowMask |
                                                                                NSClosableWindowMask
                                                                        backing:NSBackingStoreBuffered
                                                                          defer:YES]];
    [panel setReleasedWhenClosed:NO];
    [panel setTitle:Text(titleKey)];
    [panel center];
    return panel;
}

// How a label differs from the plain one; what is left empty keeps the
// text field's own.
struct LabelStyle {
    NSFont* font = nil;
    std::optional<NSTextAlignment> alignment;
    // Whether its text can be selected (and copied).
    bool selectable = false;

    LabelStyle& WithFont(NSFont* value) {
        font = value;
        return *this;
    }
    LabelStyle& WithAlignment(NSTextAlignment value) {
        alignment = value;
        return *this;
    }
    LabelStyle& Selectable() {
        selectable = true;
        return *this;
    }
};

// A label (not editable, no border) with the key's text, right-aligned when
// asked.
NSTextField* NewLabel(NSView* parent, NSRect frame, const char* key, bool alignRight = false);
// A label (not editable, no border) with the text (nil: the text field's
// own empty text) in the style.
NSTextField* NewLabel(NSView* parent, NSRect frame, NSString* text, const LabelStyle& style);
// A bordered text field: editable, or only selectable.
NSTextField* NewField(NSView* parent, NSRect frame, bool editable);

// What a button sets besides its frame, title, target and action; what is
// left empty keeps what a new NSButton has.
struct ButtonStyle {
    std::optional<NSButtonType> type;
    std::optional<NSBezelStyle> bezel;
    NSFont* font = nil;
    std::optional<NSInteger> tag;
    // The cell's class, when not NSButton's own; the cell is made with the
    // title.
    Class cellClass = Nil;

    ButtonStyle& WithType(NSButtonType value) {
        type = value;
        return *this;
    }
    ButtonStyle& WithBezel(NSBezelStyle value) {
        bezel = value;
        return *this;
    }
    ButtonStyle& WithFont(NSFont* value) {
        font = value;
        return *this;
    }
    ButtonStyle& WithTag(NSInteger value) {
        tag = value;
        return *this;
    }
    ButtonStyle& WithCell(Class value) {
        cellClass = value;
        return *this;
    }
};

// The push button's style: momentary push-in with the rounded bezel.
ButtonStyle PushStyle();

// A push button with the key's text, sending `action` to `target`.
NSButton* NewButton(NSView* parent, NSRect frame, const char* key, id target, SEL action);
// A button with the title in the style, sending `action` to `target`.
NSButton* NewButton(NSView* parent, NSRect frame, NSString* title, id target, SEL action, const ButtonStyle& style);
// OK at the bottom right of `parent` (Return its key), wired to receiveOk:
// of `target`.
NSButton* NewOk(NSView* parent, id target);
// Cancel and OK at the bottom right of `parent` (Escape and Return their
// keys), wired to receiveCancel: and receiveOk: of `target`.
void NewCancelAndOk(NSView* parent, id target, NSButton** cancel, NSButton** ok);
// A check box (switch button) with the key's text.
NSButton* NewCheckBox(NSView* parent, NSRect frame, const char* key, id target, SEL action);
// Radios: every radio the kit makes (those below, and a button given the
// radio type in its style) shows its chosen state with a filled dot.
//
// A radio button of its own (not in a matrix) with the key's text.
NSButton* NewRadioButton(NSView* parent, NSRect frame, const char* key, id target, SEL action);
// A radio matrix of one column with a row per key (rows of 22 points,
// top to bottom, in the order given), row 0 selected.
NSMatrix* NewRadioColumn(NSView* parent, NSPoint origin, CGFloat width, const char* const* keys, int count, id target,
                         SEL action);
// A radio pair in one row filling `frame`: column 0 titled from `key0`,
// column 1 from `key1`; which one is selected is the caller's to set.
NSMatrix* NewRadioRow(NSView* parent, NSRect frame, const char* key0, const char* key1, id target, SEL action);
// The bit-depth pair of the export choices: one row, column 0 "8 bit",
// column 1 "16 bit", column 0 selected.
NSMatrix* NewBitCountRadio(NSView* parent, NSRect frame, id target, SEL action);
// From now on the toolkit's own radios (those of its panels: the print
// panel, the page set-up) show their chosen state with the same dot: the
// toolkit's chosen-radio picture is replaced by the dotted one under its
// name. Radios made before keep their picture. Main thread; the application
// calls it once as it finishes launching (again changes nothing).
void ShowToolkitRadiosDotted();
// An empty pop-up button.
NSPopUpButton* NewPopup(NSView* parent, NSRect frame, id target, SEL action);
// The width the pop-up needs to show each of its items whole in its font,
// with its borders and arrow (its cell's size over all items), in whole
// points.
CGFloat PopupFittingWidth(NSPopUpButton* popup);
// Widens the pop-up to its fitting width, its left edge kept; a pop-up
// wide enough already is left as it is. Returns its width.
CGFloat FitPopupToItems(NSPopUpButton* popup);
// Widens the label (or any control with a text cell) so that its text
// shows whole in its font, its left edge kept (its right edge for a
// right-aligned one); wide enough already, it is left as it is. Returns its
// width.
CGFloat FitLabelToText(NSControl* label);
// The width a titled window needs so that its title bar shows the title
// whole in the title bar's font beside the bar's icon and buttons (a window
// manager's close, maximise and iconify, or the toolkit's own).
CGFloat TitleBarWidth(NSString* title);
// A table of one selectable row at a time inside a bordered scroll view
// filling `frame`; the columns are added by the caller.
NSTableView* NewTable(NSView* parent, NSRect frame);
// Adds a column with the identifier, header text and width; not editable.
NSTableColumn* AddColumn(NSTableView* table, NSString* identifier, const char* headerKey, CGFloat width);
// Appends an item with the key's text and tag to the pop-up (an item of
// the same text already there is dropped, as the pop-up's own adding does).
void AddPopupItem(NSPopUpButton* popup, const char* key, NSInteger tag);
// Appends an item with the title and tag to the pop-up's menu: titles may
// repeat. The first item added is selected.
void AddPopupItem(NSPopUpButton* popup, NSString* title, NSInteger tag);

// A tab item with the identifier and the key's label appended to `tabs`;
// returns its view, empty, of the tab view's content size.
NSView* AddTab(NSTabView* tabs, NSString* identifier, const char* labelKey);

// `view` kept at its parent's top right as the parent grows.
template <class View>
View* PinTopRight(View* view) {
    [view setAutoresizingMask:NSViewMinXMargin | NSViewMinYMargin];
    return view;
}

// A submenu titled `title` appended to `parent`, its item tagged `tag`.
NSMenu* AddSubmenu(NSMenu* parent, NSString* title, int tag = 0);
// An item with Command + key (a capital letter adds Shift); a nil target
// sends the action along the responder chain.
NSMenuItem* AddMenuItem(NSMenu* menu, NSString* title, SEL action, id target, int tag, NSString* key = @"");
// A separator item.
void AddSeparator(NSMenu* menu);

// `control` enabled or disabled, touched only when it is not so already:
// the platform redraws a control at every setEnabled:, changed or not, and
// the palettes refresh their controls at every development step.
void SetEnabled(NSControl* control, BOOL enabled);

} // namespace zmkit
