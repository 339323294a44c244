// The set-up before the application object: the allocator policy,
// registered look defaults and the layout loader; and the toolkit images
// loaded while the application launches.
#import <AppKit/AppKit.h>

#include "ZmLaunch.h"

#include "PlatformIconify.h"
#include "PlatformKeyboard.h"
#include "PlatformWithdrawal.h"
#include "XpAutoreleasePool.h"
#include "ZfApplication.h"
#include "ZmLayoutLoader.h"

void ZmPrepareLaunch(void) {
    ZfApplyAllocatorPolicy();
    XpAutoreleasePool pool;
    NSMutableDictionary* defaults = [NSMutableDictionary dictionary];
    [defaults setObject:@"NSMacintoshInterfaceStyle" forKey:@"NSMenuInterfaceStyle"];
    // Every scroll view's vertical scroller on its right, as the desktop's
    // other applications have it (the toolkit's own style puts it on the
    // left).
    [defaults setObject:@"NSMacintoshInterfaceStyle" forKey:@"NSScrollViewInterfaceStyle"];
    [defaults setObject:@"YES" forKey:@"GSSuppressAppIcon"];
    [[NSUserDefaults standardUserDefaults] registerDefaults:defaults];
    // A window minimised, and the application hidden, go to the window
    // manager's task list (no tile of GNUstep's own).
    platform_layer::LeaveMiniwindowsToWindowManager();
    // The desktop's modifier keys (Control for the menus' key equivalents),
    // before GNUstep's back end reads them at its first key event, and the
    // menus' key equivalents shown in the desktop's form ("Ctrl+O").
    platform_layer::RegisterDesktopModifierKeys();
    platform_layer::InstallDesktopKeyEquivalentText();
    ZmRegisterLayoutLoader();
    // Windows closed or put away come back where they stood (before any
    // window class is used).
    platform_layer::KeepFramesOfWithdrawnWindows();
}

void ZmLoadToolkitImages(void) {
    XpAutoreleasePool pool;
    // The theme loads its progress images (both styles) at its first drawing
    // of any progress indicator, and keeps them.
    const NSRect bounds = NSMakeRect(0, 0, 16, 16);
    NSProgressIndicator* indicator = [[NSProgressIndicator alloc] initWithFrame:bounds];
    // A scroller's arrows and knob: the browser's pane and the image window
    // show their first scroller when a folder or an image fills them.
    NSScroller* vertical = [[NSScroller alloc] initWithFrame:NSMakeRect(0, 0, 16, 120)];
    NSScroller* horizontal = [[NSScroller alloc] initWithFrame:NSMakeRect(0, 0, 120, 16)];
    NSImage* canvas = [[NSImage alloc] initWithSize:NSMakeSize(120, 120)];
    [canvas lockFocus];
    [indicator drawRect:bounds];
    NSScroller* scrollers[] = {vertical, horizontal};
    for (NSScroller* scroller : scrollers) {
        [scroller setEnabled:YES];
        [scroller setKnobProportion:0.25];
        [scroller drawRect:[scroller bounds]];
    }
    [canvas unlockFocus];
    [horizontal release];
    [vertical release];
    [canvas release];
    [indicator release];
    // Found images stay in the image cache by name: the edited window's close
    // button (and its pressed look), and its item in the Windows menu.
    (void)[NSImage imageNamed:@"common_CloseBroken"];
    (void)[NSImage imageNamed:@"common_CloseBrokenH"];
}
