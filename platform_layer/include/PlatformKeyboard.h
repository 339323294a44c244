// Keyboard state the way the application asks for it: the modifier keys
// held now, as the classic modifier bits, and the Mac key code of a key
// event. GNUstep answers 0 for +[NSEvent modifierFlags] and gives X key codes
// (Tab 23, Delete 119, Backspace 22), so both are derived here from what
// GNUstep does provide: the flags and characters of the dispatched events.
#pragma once

#include "XpObjcForward.h"

XP_OBJC_CLASS(NSEvent);

#include <string>

namespace platform_layer {

// ---- The desktop's modifier keys: every mapping of the application ----
//
// GNUstep gives each of its modifier masks (Command, Control, Alternate,
// Help) to X keys named by the defaults below; its X back end reads them
// from the standard user defaults once, at the first key event (or keymap
// notice) it handles. RegisterDesktopModifierKeys() puts this table into
// the registration domain, so a user's own GNUstep settings (NSGlobalDomain
// or the application's domain) still win:
//   Control_L / Control_R -> Command mask: the menus' key equivalents
//                            (Control-O, Shift-Control-S), as on the desktop;
//   Super_L / Super_R     -> Alternate mask (the design's Option key), which
//                            no click of the application needs; Alt is left
//                            to the window manager, which takes Alt with the
//                            mouse (openbox's stock bindings: move, resize,
//                            wheel to another desktop);
//   Hyper_L / Hyper_R     -> Control mask: no key of a usual keyboard, so
//                            the Control key is never also the Control mask;
//   Help                  -> Help mask (Super is no longer also Help).
struct ModifierKeyDefault {
    const char* name;    // the GNUstep default
    const char* keysym;  // its value, an X keysym name
};
extern const ModifierKeyDefault kDesktopModifierKeys[];
extern const unsigned kDesktopModifierKeyCount;

// Registers kDesktopModifierKeys in the registration domain of the standard
// user defaults. Call before the first key event is handled (before the
// application object is made).
void RegisterDesktopModifierKeys();

// Event modifier masks (AppKit's) of the keys as the user sees them, with
// the defaults above: the Control key arrives as the Command mask, the Super
// key as the Alternate mask.
constexpr unsigned long kControlKeyMask = 0x100000UL;  // NSCommandKeyMask
constexpr unsigned long kShiftKeyMask = 0x20000UL;     // NSShiftKeyMask
constexpr unsigned long kSuperKeyMask = 0x80000UL;     // NSAlternateKeyMask

// What each modifier does in the application (mouse and wheel; the menus'
// key equivalents take kControlKeyMask through the toolkit):
// - the browser pane: a click with Control toggles a cell in the selection,
//   with Shift extends it as a range; the right button (only) opens the
//   context menus; Control with the wheel changes the cell size; Control
//   with the up arrow goes to the parent folder;
constexpr unsigned long kToggleClickMask = kControlKeyMask;
constexpr unsigned long kExtendClickMask = kShiftKeyMask;
constexpr unsigned long kCellSizeWheelMask = kControlKeyMask;
constexpr unsigned long kParentFolderKeyMask = kControlKeyMask;
// - the image window: Control with the wheel zooms; the zoom tool zooms out
//   with Control held (the design's Option key: Alt with a click is the
//   window manager's, and GNOME's takes Super with a click; no stock window
//   manager takes Control or Shift with the mouse);
constexpr unsigned long kZoomWheelMask = kControlKeyMask;
constexpr unsigned long kZoomOutClickMask = kControlKeyMask;
// - text views: Control-C, -X, -V copy, cut and paste;
constexpr unsigned long kTextCommandMask = kControlKeyMask;
// - the parameter pool's table: Control with Backspace deletes the entry.
constexpr unsigned long kPoolDeleteKeyMask = kControlKeyMask;

// The text a menu shows for a key equivalent (UTF-8 key, AppKit modifier
// mask), in the desktop's form: the modifiers' key names joined by "+" in
// the order Shift, Ctrl, Alt, Super (an upper-case letter counts as Shift),
// then the key in upper case: "Ctrl+O", "Shift+Ctrl+S". A key is named after
// the keysym its mask is given in the standard user defaults (so the user's
// own mapping is shown as it is): Control_L/R "Ctrl", Alt_L/R "Alt",
// Super_L/R "Super", Meta_L/R "Meta", Hyper_L/R "Hyper", other keysyms by
// their name. Return and Escape read "Return" and "Esc"; an empty key gives
// an empty text.
std::string KeyEquivalentText(const std::string& key, unsigned long mask);

// Makes every menu item cell draw its key equivalent as KeyEquivalentText
// gives it (GNUstep draws "#o" for Command-O). Idempotent; call on the main
// thread before menus are drawn.
void InstallDesktopKeyEquivalentText();

// Modifier bits of KeyModifiers(): Command, Shift, Option, Control.
enum : unsigned {
    kModifierCommand = 0x0100,
    kModifierShift = 0x0200,
    kModifierOption = 0x0800,
    kModifierControl = 0x1000,
};

// The modifier bits of an event's modifier flags (AppKit's NSCommandKeyMask,
// NSShiftKeyMask, NSAlternateKeyMask, NSControlKeyMask); other flags are
// left out.
unsigned ModifierBitsOfFlags(unsigned long flags);

// Remembers the modifiers of an input event (keys, modifier changes, mouse
// and scroll events); other events (application-defined, periodic, ...)
// carry no key state and leave the last one in place. The application's
// sendEvent: calls this for every event before dispatching it. Null is
// ignored.
void NoteDispatchedEvent(NSEvent* event);

// The modifier keys held at the last input event noted (0 before any).
// Callable from any thread.
unsigned KeyModifiers();

// Mac key code answered for characters that have none here.
constexpr int kNoMacKeyCode = -1;

// The Mac key code of a character: Tab (0x09, and 0x19 as Shift-Tab gives
// it) 48, forward delete (0xF728) 117, delete (0x7F, and 0x08 as Backspace
// gives it) 51; kNoMacKeyCode for every other character.
int MacKeyCodeOfCharacter(unsigned short character);

// The Mac key code of a key-down or key-up event, from the first of its
// characters ignoring modifiers; kNoMacKeyCode for other events, events
// without characters, unmapped characters and null.
int MacKeyCodeOfEvent(NSEvent* event);

} // namespace platform_layer
