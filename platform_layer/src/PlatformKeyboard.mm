// Modifier bits from the last dispatched input event, and Mac key codes from
// key characters.
#import <AppKit/AppKit.h>

#include "PlatformKeyboard.h"

#include "PlatformMethodReplacement.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <utility>
#include <vector>

#include "XpAutoreleasePool.h"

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

// The name a menu shows for a modifier key given by its keysym, and its
// place in the shown order.
std::pair<std::string, int> ModifierKeyName(NSString* keysym) {
    static const struct {
        const char* prefix;
        const char* name;
    } kNames[] = {
        {"Shift_", "Shift"}, {"Control_", "Ctrl"}, {"Alt_", "Alt"},
        {"Super_", "Super"}, {"Meta_", "Meta"},    {"Hyper_", "Hyper"},
    };
    const std::string text = keysym != nil ? std::string([keysym UTF8String]) : std::string();
    int rank = 0;
    for (const auto& entry : kNames) {
        if (text.compare(0, std::string(entry.prefix).size(), entry.prefix) == 0) return {entry.name, rank};
        ++rank;
    }
    return {text, rank};
}

// The keysym GNUstep gives a modifier mask: the first key's default, or
// the back end's own default when it is not set.
NSString* KeysymOfDefault(const char* name, NSString* fallback) {
    NSString* value = [[NSUserDefaults standardUserDefaults] stringForKey:[NSString stringWithUTF8String:name]];
    return [value length] > 0 ? value : fallback;
}

NSString* DesktopKeyEquivalentString(id self, SEL selector) {
    (void)selector;
    NSMenuItem* item = [static_cast<NSMenuItemCell*>(self) menuItem];
    NSString* key = [item keyEquivalent];
    if ([key length] == 0) return key;
    const std::string text =
        KeyEquivalentText([key UTF8String], static_cast<unsigned long>([item keyEquivalentModifierMask]));
    return [NSString stringWithUTF8String:text.c_str()];
}

} // namespace

const ModifierKeyDefault kDesktopModifierKeys[] = {
    {"GSFirstCommandKey", "Control_L"}, {"GSSecondCommandKey", "Control_R"},
    {"GSFirstAlternateKey", "Super_L"}, {"GSSecondAlternateKey", "Super_R"},
    {"GSFirstControlKey", "Hyper_L"},   {"GSSecondControlKey", "Hyper_R"},
    {"GSFirstHelpKey", "Help"},         {"GSSecondHelpKey", "Help"},
};
const unsigned kDesktopModifierKeyCount = sizeof kDesktopModifierKeys / sizeof kDesktopModifierKeys[0];

void RegisterDesktopModifierKeys() {
    XpAutoreleasePool pool;
    NSMutableDictionary* defaults = [NSMutableDictionary dictionary];
    for (unsigned i = 0; i < kDesktopModifierKeyCount; ++i) {
        [defaults setObject:[NSString stringWithUTF8String:kDesktopModifierKeys[i].keysym]
                     forKey:[NSString stringWithUTF8String:kDesktopModifierKeys[i].name]];
    }
    [[NSUserDefaults standardUserDefaults] registerDefaults:defaults];
}

std::string KeyEquivalentText(const std::string& key, unsigned long mask) {
    if (key.empty()) return std::string();
    XpAutoreleasePool pool;
    std::vector<std::pair<std::string, int>> names;
    std::string shown = key;
    if (key == "\r" || key == "\\r") shown = "Return";
    else if (key == "\x1b" || key == "\\e") shown = "Esc";
    else if (key == "\x7f" || key == "\\d") shown = "Delete";
    else if (key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0]))) {
        if (std::isupper(static_cast<unsigned char>(key[0]))) mask |= kShiftKeyMask;
        shown = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
    }
    if (mask & NSShiftKeyMask) names.push_back({"Shift", 0});
    if (mask & NSCommandKeyMask) names.push_back(ModifierKeyName(KeysymOfDefault("GSFirstCommandKey", @"Alt_L")));
    if (mask & NSControlKeyMask) names.push_back(ModifierKeyName(KeysymOfDefault("GSFirstControlKey", @"Control_L")));
    if (mask & NSAlternateKeyMask) names.push_back(ModifierKeyName(KeysymOfDefault("GSFirstAlternateKey", @"Alt_R")));
    std::stable_sort(names.begin(), names.end(),
                     [](const std::pair<std::string, int>& a, const std::pair<std::string, int>& b) {
                         return a.second < b.second;
                     });
    std::string text;
    for (const auto& name : names) text += name.first + "+";
    return text + shown;
}

void InstallDesktopKeyEquivalentText() {
    static bool installed = false;
    if (installed) return;
    if (ReplaceInstanceMethod([NSMenuItemCell class], "_keyEquivalentString", &DesktopKeyEquivalentString) ==
        nullptr) {
        return;
    }
    installed = true;
}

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
