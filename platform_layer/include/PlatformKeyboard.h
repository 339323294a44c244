// Keyboard state the way the application asks for it: the modifier keys
// held now, as the classic modifier bits, and the Mac key code of a key
// event. GNUstep answers 0 for +[NSEvent modifierFlags] and gives X key codes
// (Tab 23, Delete 119, Backspace 22), so both are derived here from what
// GNUstep does provide: the flags and characters of the dispatched events.
#pragma once

#include "XpObjcForward.h"

XP_OBJC_CLASS(NSEvent);

namespace platform_layer {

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
