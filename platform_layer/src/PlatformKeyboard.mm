// Modifier bits from the last dispatched input event, and Mac key codes from
// key characters.
#import <AppKit/AppKit.h>

#include "PlatformKeyboard.h"

#include <atomic>

namespace platform_layer {

namespace {

std::atomic<unsigned> g_modifiers{0};

bool CarriesKeyState(NSEventType type) {
    switch (type) {
    case NSKeyDown:
    case NSKeyUp:
    case NSFlagsChanged:
    case NSLeftMouseDown:
    case NSLeftMouseUp:
    case NSLeftMouseDragged:
    case NSRightMouseDown:
    case NSRightMouseUp:
    case NSRightMouseDragged:
    case NSOtherMouseDown:
    case NSOtherMouseUp:
    case NSOtherMouseDragged:
    case NSMouseMoved:
    case NSScrollWheel:
        return true;
    default:
        return false;
    }
}

} // namespace

unsigned ModifierBitsOfFlags(unsigned long flags) {
    unsigned bits = 0;
    if (flags & NSCommandKeyMask) bits |= kModifierCommand;
    if (flags & NSShiftKeyMask) bits |= kModifierShift;
    if (flags & NSAlternateKeyMask) bits |= kModifierOption;
    if (flags & NSControlKeyMask) bits |= kModifierControl;
    return bits;
}

void NoteDispatchedEvent(NSEvent* event) {
    if (event == nil || !CarriesKeyState([event type])) return;
    g_modifiers.store(ModifierBitsOfFlags([event modifierFlags]), std::memory_order_relaxed);
}

unsigned KeyModifiers() { return g_modifiers.load(std::memory_order_relaxed); }

int MacKeyCodeOfCharacter(unsigned short character) {
    switch (character) {
    case 0x09:
    case 0x19:
        return 48;
    case 0xF728:
        return 117;
    case 0x7F:
    case 0x08:
        return 51;
    default:
        return kNoMacKeyCode;
    }
}

int MacKeyCodeOfEvent(NSEvent* event) {
    if (event == nil) return kNoMacKeyCode;
    const NSEventType type = [event type];
    if (type != NSKeyDown && type != NSKeyUp) return kNoMacKeyCode;
    NSString* characters = [event charactersIgnoringModifiers];
    if ([characters length] == 0) return kNoMacKeyCode;
    return MacKeyCodeOfCharacter([characters characterAtIndex:0]);
}

} // namespace platform_layer
