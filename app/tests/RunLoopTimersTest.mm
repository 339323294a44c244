// The run loop's timer lists while the key window is on another virtual
// desktop, under a window manager (openbox on the private X server), after
// the print dialog ran its page set-up and print panels: the application
// goes on looking whether the window it made key has the X input focus
// while it cannot be shown, and each look left a timer in the lists of the
// modes that did not run (the dialog's while the main loop ran, the main
// loop's while a dialog ran): GNUstep warned of a thousand timers in the
// dialogs' mode, then two and three thousand, and every turn of the run
// loop walked them all.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>
#include <objc/runtime.h>

#include <string>

#include "MessageDialogController.h"
#include "PrintDialogController.h"
#include "XpAutoreleasePool.h"
#include "XpTestApplication.h"
#include "XpTestPrintServer.h"
#include "ZfNotification.h"
#include "ZmDocument.h"
#include "ZmPaletteTestKit.h"
#include "ZmPrintTestKit.h"
#include "ZmTestKit.h"

namespace run_loop_timers_test {

using xptest::Xdotool;

// At most this many timers in a mode's list: the application's own few
// (one a kind), GNUstep's, and what a test step leaves.
constexpr int kFewTimers = 12;

// Looks at the key window's input focus to wait for: a second of them.
constexpr int kLooks = 20;

// The looks at the key window's input focus the application has left to
// make (it counts them down as it makes them, and starts again at each
// change of the key window); -1 when it cannot be read.
int FocusLooksLeft() {
    Ivar ivar = class_getInstanceVariable(object_getClass(NSApp), "m_focusLooksLeft");
    if (ivar == nullptr) return -1;
    return *reinterpret_cast<int*>(reinterpret_cast<char*>(NSApp) + ivar_getOffset(ivar));
}

// Whether the application has made `looks` more looks since `*from` was
// taken (taken again when the count started over), or has no more to make:
// the key window has the X input focus.
bool LooksMade(int* from, int looks) {
    const int left = FocusLooksLeft();
    if (left > *from) *from = left;
    return left >= 0 && (*from - left >= looks || zmtest::HasInputFocus([NSApp keyWindow]));
}

std::string Lists() {
    return "dialogs' mode " + std::to_string(xptest::TimersScheduled(NSModalPanelRunLoopMode)) + " (" +
           xptest::ScheduledTimersText(NSModalPanelRunLoopMode) + "), main loop's " +
           std::to_string(xptest::TimersScheduled(NSDefaultRunLoopMode)) + " (" +
           xptest::ScheduledTimersText(NSDefaultRunLoopMode) + ")";
}

class RunLoopTimersWmGui : public zmtest::WindowManagerGuiTest {};

TEST_F(RunLoopTimersWmGui, TheTimerListsStayShortWhileTheKeyWindowIsOnAnotherDesktop) {
    ASSERT_GE(xptest::TimersScheduled(NSModalPanelRunLoopMode), 0) << "the run loop's timers cannot be read";
    const zmtest::TestPrinter printer;
    ASSERT_TRUE(printer.Ready());
    ZmDocument* document = Open(Wjx("raw.wjx"));
    ASSERT_NE(nil, document);
    NSWindow* image = WindowOf(document);
    ASSERT_TRUE(zmtest::MakeKey(image));

    // The print dialog with its page set-up and the print panel, each
    // cancelled.
    PrintDialogController* print = zmtest::NewPrintDialog(document);
    ASSERT_NE(nil, print);
    {
        xptest::ModalGuard guard;
        xptest::PerformWhen endLayout([] { return [[NSApp modalWindow] isKindOfClass:[NSPageLayout class]]; },
                                      [] { xptest::StopModal(NSCancelButton); });
        xptest::PerformWhen endPanel([] { return [[NSApp modalWindow] isKindOfClass:[NSPrintPanel class]]; },
                                     [] { xptest::StopModal(NSCancelButton); });
        xptest::PerformWhen run([&] { return [NSApp modalWindow] == [print window]; },
                                [&] {
                                    [print onPageSetup:nil];
                                    [print onPrint:nil];
                                    [print onCancel:nil];
                                });
        [print doModal];
        EXPECT_TRUE(run.Acted());
        EXPECT_TRUE(endLayout.Acted());
        EXPECT_FALSE(guard.Fired());
    }
    [print release];

    // The user goes to another desktop: the image window leaves the screen,
    // and the application looks after its input focus again and again.
    struct BackToFirstDesktop {
        ~BackToFirstDesktop() { (void)Xdotool({"set_desktop", "0"}); }
    } back;
    ASSERT_TRUE(Xdotool({"set_desktop", "1"}));
    ASSERT_TRUE(zmtest::RunUntil([&] { return !zmtest::MappedOnServer(image); }));
    [image makeKeyWindow];
    int from = FocusLooksLeft();
    ASSERT_TRUE(zmtest::RunUntil([&] { return LooksMade(&from, kLooks); }))
        << FocusLooksLeft() << " looks left; key window "
        << ([NSApp keyWindow] != nil ? [[[NSApp keyWindow] title] UTF8String] : "none")
        << ([[NSApp keyWindow] isVisible] ? " (visible)" : " (not visible)") << "; image window "
        << ([image isVisible] ? "visible" : "not visible");
    EXPECT_LE(xptest::TimersScheduled(NSModalPanelRunLoopMode), kFewTimers) << "the main loop ran: " << Lists();

    // A message there: its dialog runs, not shown either.
    MessageDialogController* message = [[MessageDialogController _create] retain];
    ASSERT_NE(nil, message);
    [message _initialize:@"A message that needs an answer." withPromptType:zfPromptKindWarning | zfPromptOK];
    [message _setCheckMessage:@"" withSignature:@""];
    int dialogLists[2] = {-1, -1};
    std::string whileRunning;
    {
        xptest::ModalGuard guard;
        int dialogFrom = -1;
        xptest::PerformWhen answer(
            [&] {
                if ([NSApp modalWindow] != [message window] || ![[message window] isKeyWindow]) return false;
                if (dialogFrom < 0) dialogFrom = FocusLooksLeft();
                return LooksMade(&dialogFrom, kLooks);
            },
            [&] {
                dialogLists[0] = xptest::TimersScheduled(NSModalPanelRunLoopMode);
                dialogLists[1] = xptest::TimersScheduled(NSDefaultRunLoopMode);
                whileRunning = Lists();
                xptest::StopModal(NSOKButton);
            });
        (void)[message _doModal];
        EXPECT_TRUE(answer.Acted());
        EXPECT_FALSE(guard.Fired());
    }
    [message release];
    EXPECT_GE(dialogLists[0], 0);
    EXPECT_LE(dialogLists[0], kFewTimers) << "while the dialog ran: " << whileRunning;
    EXPECT_LE(dialogLists[1], kFewTimers) << "while the dialog ran: " << whileRunning;
}

} // namespace run_loop_timers_test
