// Modifier bits and Mac key codes: the tables, and real key presses sent to
// the application on a private X server with xdotool.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlatformKeyboard.h"
#include "XpTestApplication.h"

using platform_layer::kModifierCommand;
using platform_layer::kModifierControl;
using platform_layer::kModifierOption;
using platform_layer::kModifierShift;
using platform_layer::kNoMacKeyCode;

// Notes every event before dispatching it, as the application's own
// sendEvent: does, and keeps the Mac key codes of the key-down events and
// the application-defined events it saw.
@interface PlatformKeyTestApplication : NSApplication {
@public
    std::vector<int>* keyCodes;
    int appDefined;
}
@end

@implementation PlatformKeyTestApplication
- (void)sendEvent:(NSEvent*)event {
    platform_layer::NoteDispatchedEvent(event);
    if ([event type] == NSKeyDown && keyCodes != nullptr) {
        keyCodes->push_back(platform_layer::MacKeyCodeOfEvent(event));
    }
    if ([event type] == NSApplicationDefined) {
        ++appDefined;
        return;
    }
    [super sendEvent:event];
}
@end

// A view that takes the keys (so key-downs are not beeped away).
@interface PlatformKeyTestView : NSView
@end

@implementation PlatformKeyTestView
- (BOOL)acceptsFirstResponder {
    return YES;
}
- (void)keyDown:(NSEvent*)event {
    (void)event;
}
@end

namespace {

TEST(PlatformKeyboard, ModifierFlagsBecomeModifierBits) {
    struct Case {
        unsigned long flags;
        unsigned bits;
    } const cases[] = {
        {0, 0},
        {NSCommandKeyMask, kModifierCommand},
        {NSShiftKeyMask, kModifierShift},
        {NSAlternateKeyMask, kModifierOption},
        {NSControlKeyMask, kModifierControl},
        {NSCommandKeyMask | NSShiftKeyMask | NSAlternateKeyMask | NSControlKeyMask,
         kModifierCommand | kModifierShift | kModifierOption | kModifierControl},
        {NSAlphaShiftKeyMask | NSNumericPadKeyMask | NSFunctionKeyMask | NSHelpKeyMask, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.bits, platform_layer::ModifierBitsOfFlags(c.flags)) << c.flags;
    EXPECT_EQ(0x0100u, kModifierCommand);
    EXPECT_EQ(0x0200u, kModifierShift);
    EXPECT_EQ(0x0800u, kModifierOption);
    EXPECT_EQ(0x1000u, kModifierControl);
}

TEST(PlatformKeyboard, CharactersGiveMacKeyCodes) {
    struct Case {
        unsigned short character;
        int code;
    } const cases[] = {
        {0x09, 48},  {0x19, 48},           {0xF728, 117},          {0x7F, 51},  {0x08, 51},
        {'a', kNoMacKeyCode}, {0x0D, kNoMacKeyCode}, {0xF702, kNoMacKeyCode}, {0, kNoMacKeyCode},
    };
    for (const Case& c : cases) EXPECT_EQ(c.code, platform_layer::MacKeyCodeOfCharacter(c.character)) << c.character;
    EXPECT_EQ(kNoMacKeyCode, platform_layer::MacKeyCodeOfEvent(nil));
}

// The key equivalents as the menus show them, with the application's keys
// registered, and with a user's own choice of Command key, which wins.
TEST(PlatformKeyboard, KeyEquivalentsReadInTheDesktopsForm) {
    platform_layer::RegisterDesktopModifierKeys();
    struct Case {
        const char* key;
        unsigned long mask;
        const char* shown;
    } const cases[] = {
        {"o", NSCommandKeyMask, "Ctrl+O"},
        {"S", NSCommandKeyMask, "Shift+Ctrl+S"},
        {"z", NSCommandKeyMask | NSShiftKeyMask, "Shift+Ctrl+Z"},
        {"x", NSCommandKeyMask | NSAlternateKeyMask, "Ctrl+Super+X"},
        {"+", NSCommandKeyMask, "Ctrl++"},
        {"\r", 0, "Return"},
        {"\x1b", NSCommandKeyMask, "Ctrl+Esc"},
        {"", NSCommandKeyMask, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown, platform_layer::KeyEquivalentText(c.key, c.mask)) << c.key;

    // A setting of the user's (as -GSFirstCommandKey Alt_L on the command
    // line gives it) is shown as it is; the arguments come back after.
    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
    NSDictionary* arguments = [[defaults volatileDomainForName:NSArgumentDomain] retain];
    NSMutableDictionary* own = [NSMutableDictionary dictionaryWithDictionary:arguments];
    [own setObject:@"Alt_L" forKey:@"GSFirstCommandKey"];
    [defaults removeVolatileDomainForName:NSArgumentDomain];
    [defaults setVolatileDomain:own forName:NSArgumentDomain];
    EXPECT_EQ("Alt+O", platform_layer::KeyEquivalentText("o", NSCommandKeyMask));
    [defaults removeVolatileDomainForName:NSArgumentDomain];
    [defaults setVolatileDomain:(arguments != nil ? arguments : [NSDictionary dictionary]) forName:NSArgumentDomain];
    [arguments release];
    EXPECT_EQ("Ctrl+O", platform_layer::KeyEquivalentText("o", NSCommandKeyMask));
}

class PlatformKeyboardGui : public ::testing::Test {
protected:
    void SetUp() override {
        // The application's own modifier keys, before GNUstep reads them
        // (at the first key event).
        platform_layer::RegisterDesktopModifierKeys();
        ASSERT_NE(nil, xptest::StartApplication([PlatformKeyTestApplication class]));
        m_app = static_cast<PlatformKeyTestApplication*>(NSApp);
        m_app->keyCodes = &m_keyCodes;
        m_window = [[NSWindow alloc] initWithContentRect:NSMakeRect(100, 100, 300, 200)
                                               styleMask:NSTitledWindowMask
                                                 backing:NSBackingStoreBuffered
                                                   defer:NO];
        [m_window setReleasedWhenClosed:NO];
        PlatformKeyTestView* view = [[[PlatformKeyTestView alloc] initWithFrame:NSMakeRect(0, 0, 300, 200)] autorelease];
        [m_window setContentView:view];
        [m_window makeKeyAndOrderFront:nil];
        [m_window makeFirstResponder:view];
        ASSERT_TRUE(xptest::RunUntil([&] { return [m_window isKeyWindow] && [m_window isVisible]; }));
    }
    void TearDown() override {
        m_app->keyCodes = nullptr;
        [m_window close];
        [m_window release];
    }

    bool Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return xptest::RunProgram(argv) == 0;
    }

    PlatformKeyTestApplication* m_app = nil;
    NSWindow* m_window = nil;
    std::vector<int> m_keyCodes;
};

TEST_F(PlatformKeyboardGui, HeldModifierKeysAreReported) {
    // Command is the Control key, Option the Super key, as registered.
    struct Case {
        const char* key;
        unsigned bits;
    } const cases[] = {
        {"Shift_L", kModifierShift},
        {"Control_L", kModifierCommand},
        {"Control_R", kModifierCommand},
        {"Super_L", kModifierOption},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Xdotool({"keydown", c.key})) << c.key;
        EXPECT_TRUE(xptest::RunUntil([&] { return platform_layer::KeyModifiers() == c.bits; }))
            << c.key << " gave " << platform_layer::KeyModifiers();
        ASSERT_TRUE(Xdotool({"keyup", c.key})) << c.key;
        EXPECT_TRUE(xptest::RunUntil([&] { return platform_layer::KeyModifiers() == 0; })) << c.key;
    }

    // Alt is no modifier of the application's (the window manager takes it
    // with the mouse): with Shift it reports Shift alone.
    ASSERT_TRUE(Xdotool({"keydown", "Alt_L", "keydown", "Shift_L"}));
    EXPECT_TRUE(xptest::RunUntil([&] { return platform_layer::KeyModifiers() == kModifierShift; }))
        << platform_layer::KeyModifiers();
    ASSERT_TRUE(Xdotool({"keyup", "Shift_L", "keyup", "Alt_L"}));
    EXPECT_TRUE(xptest::RunUntil([&] { return platform_layer::KeyModifiers() == 0; }));

    // Two at once, and an event without key state between (a prompt event)
    // changes nothing.
    ASSERT_TRUE(Xdotool({"keydown", "Shift_L", "keydown", "Control_L"}));
    EXPECT_TRUE(xptest::RunUntil(
        [&] { return platform_layer::KeyModifiers() == (kModifierShift | kModifierCommand); }));
    const int seen = m_app->appDefined;
    [NSApp postEvent:[NSEvent otherEventWithType:NSApplicationDefined
                                        location:NSZeroPoint
                                   modifierFlags:0
                                       timestamp:0
                                    windowNumber:[m_window windowNumber]
                                         context:nil
                                         subtype:0
                                           data1:0
                                           data2:0]
             atStart:NO];
    EXPECT_TRUE(xptest::RunUntil([&] { return m_app->appDefined == seen + 1; }));
    EXPECT_EQ(kModifierShift | kModifierCommand, platform_layer::KeyModifiers());
    ASSERT_TRUE(Xdotool({"keyup", "Control_L", "keyup", "Shift_L"}));
    EXPECT_TRUE(xptest::RunUntil([&] { return platform_layer::KeyModifiers() == 0; }));
}

TEST_F(PlatformKeyboardGui, KeysGiveTheirMacKeyCodes) {
    // Tab, Shift-Tab, forward delete, delete (Backspace) and a letter.
    ASSERT_TRUE(Xdotool({"key", "Tab", "key", "shift+Tab", "key", "Delete", "key", "BackSpace", "key", "a"}));
    EXPECT_TRUE(xptest::RunUntil([&] { return m_keyCodes.size() >= 5; }));
    EXPECT_EQ((std::vector<int>{48, 48, 117, 51, kNoMacKeyCode}), m_keyCodes);
}

} // namespace
