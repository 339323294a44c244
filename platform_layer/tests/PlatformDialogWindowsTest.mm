// Windows run modally announced to the window manager as dialogs, on the
// private X server without a window manager (the announcement every window
// manager but Openbox gets): the window type the window has as it is
// mapped, against a window of the same style shown without a modal run;
// and the window a panel run inside another run belongs to.
// (Without a window manager the kit draws the title bars itself and its
// Motif hints ask for no decorations and no functions at all; the tests
// under a window manager look at them.)
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlatformDialogWindows.h"
#include "XpTestApplication.h"
#include "XpTestXServer.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// What a connection of the test's own sees of a window: its window type,
// and whether the type was written again after the window was mapped (a
// window manager reads it as it maps the window).
class WindowLook {
public:
    explicit WindowLook(NSWindow* window) : m_display(XOpenDisplay(nullptr)) {
        if (m_display == nullptr) return;
        m_window = xptest::DeviceOf(window);
        m_type = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False);
        if (m_window != 0) XSelectInput(m_display, m_window, StructureNotifyMask | PropertyChangeMask);
        XSync(m_display, False);
    }
    ~WindowLook() {
        if (m_display != nullptr) XCloseDisplay(m_display);
    }
    WindowLook(const WindowLook&) = delete;
    WindowLook& operator=(const WindowLook&) = delete;

    // Reads the reports of the mapping and of the type's writing so far.
    void Read() {
        while (m_display != nullptr && XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == MapNotify) m_mapped = true;
            if (event.type == PropertyNotify && event.xproperty.atom == m_type && m_mapped) m_typedAfterMap = true;
        }
    }
    bool Mapped() const { return m_mapped; }
    bool TypedAfterMap() const { return m_typedAfterMap; }

    // The first of the window's types.
    std::string Type() {
        const std::vector<std::string> types = xptest::AtomNamesOf(m_display, m_window, "_NET_WM_WINDOW_TYPE");
        return types.empty() ? std::string() : types[0];
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
    Atom m_type = 0;
    bool m_mapped = false;
    bool m_typedAfterMap = false;
};

class PlatformDialogWindowsGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, xptest::StartApplication());
        platform_layer::AnnounceModalWindowsAsDialogs();
    }
};

// A panel run modally is a dialog from its mapping on, whatever its style;
// the same panel shown without a modal run is none (without a window
// manager the kit gives it no type).
TEST_F(PlatformDialogWindowsGui, AWindowRunModallyIsADialogAsItIsMapped) {
    const struct {
        const char* what;
        NSUInteger style;
        bool modal;
    } cases[] = {
        {"a fixed dialog", NSTitledWindowMask | NSClosableWindowMask, true},
        {"a resizable dialog with every button",
         NSTitledWindowMask | NSClosableWindowMask | NSMiniaturizableWindowMask | NSResizableWindowMask, true},
        {"the same window shown without a run",
         NSTitledWindowMask | NSClosableWindowMask | NSMiniaturizableWindowMask | NSResizableWindowMask, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NSPanel* panel = [[NSPanel alloc] initWithContentRect:NSMakeRect(200, 200, 300, 120)
                                                    styleMask:c.style
                                                      backing:NSBackingStoreBuffered
                                                        defer:NO];
        [panel setReleasedWhenClosed:NO];
        WindowLook look(panel);
        std::string type;
        const auto lookAt = [&] {
            look.Read();
            type = look.Type();
        };
        if (c.modal) {
            xptest::ModalGuard guard;
            xptest::PerformWhen when(
                [&] {
                    look.Read();
                    return [NSApp modalWindow] == panel && look.Mapped();
                },
                [&] {
                    lookAt();
                    xptest::StopModal(NSRunStoppedResponse);
                });
            (void)[NSApp runModalForWindow:panel];
            EXPECT_TRUE(when.Acted());
            EXPECT_FALSE(guard.Fired());
        } else {
            [panel orderFront:nil];
            ASSERT_TRUE(xptest::RunUntil([&] {
                look.Read();
                return look.Mapped();
            }));
            lookAt();
        }
        [panel close];
        [panel release];

        if (c.modal) {
            EXPECT_EQ("_NET_WM_WINDOW_TYPE_DIALOG", type);
        } else {
            EXPECT_NE("_NET_WM_WINDOW_TYPE_DIALOG", type);
        }
        EXPECT_FALSE(look.TypedAfterMap()) << "the type came after the window manager looked";
    }
}

// The window a panel's X window is transient for (WM_TRANSIENT_FOR); 0 for
// none.
unsigned long TransientFor(NSWindow* window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    Window owner = 0;
    if (XGetTransientForHint(display, xptest::DeviceOf(window), &owner) == 0) owner = 0;
    XCloseDisplay(display);
    return owner;
}

NSPanel* NewPanel(NSRect frame) {
    NSPanel* panel = [[NSPanel alloc] initWithContentRect:frame
                                                styleMask:NSTitledWindowMask | NSClosableWindowMask
                                                  backing:NSBackingStoreBuffered
                                                    defer:NO];
    [panel setReleasedWhenClosed:NO];
    return panel;
}

// A panel run modally while another panel runs modally (a dialog's page
// set-up) belongs to that panel from its showing on: transient for it. The
// same panel run on its own afterwards belongs to no window.
TEST_F(PlatformDialogWindowsGui, APanelRunInsideAnotherRunBelongsToIt) {
    NSPanel* outer = NewPanel(NSMakeRect(100, 100, 400, 300));
    NSPanel* inner = NewPanel(NSMakeRect(200, 200, 200, 100));
    unsigned long inside = 0, alone = 1;
    {
        xptest::ModalGuard guard;
        xptest::PerformWhen innerShown([&] { return [NSApp modalWindow] == inner && [inner isVisible]; },
                                       [&] {
                                           inside = TransientFor(inner);
                                           xptest::StopModal(NSRunStoppedResponse);
                                       });
        xptest::PerformWhen outerShown([&] { return [NSApp modalWindow] == outer && [outer isVisible]; },
                                       [&] {
                                           (void)[NSApp runModalForWindow:inner];
                                           [inner orderOut:nil];
                                           xptest::StopModal(NSRunStoppedResponse);
                                       });
        (void)[NSApp runModalForWindow:outer];
        EXPECT_TRUE(innerShown.Acted());
        EXPECT_TRUE(outerShown.Acted());
        EXPECT_FALSE(guard.Fired());
    }
    EXPECT_NE(0u, xptest::DeviceOf(outer));
    EXPECT_EQ(xptest::DeviceOf(outer), inside) << "inside the other's run";
    {
        xptest::ModalGuard guard;
        xptest::PerformWhen shown([&] { return [NSApp modalWindow] == inner && [inner isVisible]; },
                                  [&] {
                                      alone = TransientFor(inner);
                                      xptest::StopModal(NSRunStoppedResponse);
                                  });
        (void)[NSApp runModalForWindow:inner];
        EXPECT_TRUE(shown.Acted());
        EXPECT_FALSE(guard.Fired());
    }
    EXPECT_EQ(0u, alone) << "run on its own";
    [inner close];
    [outer close];
    [inner release];
    [outer release];
}

} // namespace
