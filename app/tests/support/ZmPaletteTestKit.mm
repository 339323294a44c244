// The palette test kit: a palette manager per test and a raw image window
// it follows.
#import <AppKit/AppKit.h>

#include <algorithm>

#include "ZmPaletteTestKit.h"

#include "ApplicationController.h"
#include "MyDocumentMembers.h"
#include "PaletteBasePanel.h"
#include "XpAutoreleasePool.h"
#include "ZfCommand.h"
#include "ZfCommandHistory.h"
#include "ZfCommandUnfinished.h"
#include "ZfDocument.h"
#include "ZfViewDevelopment.h"
#include "ZmApplication.h"
#include "ZmDocument.h"

@implementation ApplicationController (ZmPaletteTestKit)
- (void)_zmtestReplacePaletteManager:(PaletteManager*)manager {
    [manager retain];
    [m_paletteManager release];
    m_paletteManager = manager;
}
@end

namespace zmtest {

ApplicationController* AppController() {
    id delegate = [NSApp delegate];
    return [delegate isKindOfClass:[ApplicationController class]] ? static_cast<ApplicationController*>(delegate)
                                                                   : nil;
}

void LaunchOnce() {
    static id launched = nil;
    ApplicationController* controller = AppController();
    if (controller != nil && (launched != controller || [controller paletteManager] == nil)) {
        // A launch opens a browser window of its own: the one an earlier
        // launch opened goes first, with its core.
        CloseBrowser(controller);
        [controller applicationWillFinishLaunching:nil];
        launched = controller;
    }
}

void ForgetWindowFrames() {
    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
    NSArray* keys = [[defaults dictionaryRepresentation] allKeys];
    for (NSUInteger i = 0; i < [keys count]; ++i) {
        NSString* key = [keys objectAtIndex:i];
        if ([key hasPrefix:@"NSWindow "]) [defaults removeObjectForKey:key];
    }
}

std::vector<NSWindow*> PalettesShown() {
    std::vector<NSWindow*> shown;
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* window = [windows objectAtIndex:i];
        if ([window isKindOfClass:[PaletteBasePanel class]] && [window isVisible]) shown.push_back(window);
    }
    std::sort(shown.begin(), shown.end());
    return shown;
}

void WindowManagerGuiTest::SetUp() {
    DocumentGuiTest::SetUp();
    if (HasFatalFailure()) return;
    LaunchOnce();
    ASSERT_NE(nil, [AppController() paletteManager]);
}

void RunningWindowManagerGuiTest::SetUp() {
    WindowManagerGuiTest::SetUp();
    if (HasFatalFailure()) return;
    [[AppController() paletteManager] _showVisiblePalettes:YES];
    MarkApplicationRunning(YES);
}

void RunningWindowManagerGuiTest::TearDown() {
    MarkApplicationRunning(NO);
    WindowManagerGuiTest::TearDown();
}

void PaletteGuiTest::SetUp() {
    DocumentGuiTest::SetUp();
    if (HasFatalFailure()) return;
    ApplicationController* controller = ApplicationDelegate();
    if ([controller paletteManager] == nil) [controller applicationWillFinishLaunching:nil];
    {
        XpAutoreleasePool pool;
        [[controller paletteManager] _closePalettes];
        [controller _zmtestReplacePaletteManager:nil];
    }
    DrainEvents();
    XpAutoreleasePool pool;
    PaletteManager* manager = [[[PaletteManager alloc] init] autorelease];
    [manager _initialize:controller];
    [controller _zmtestReplacePaletteManager:manager];
    m_palettes = manager;
    m_view = [manager viewDevelopment];
    ASSERT_NE(nullptr, m_view);

    ASSERT_TRUE(OpenRaw(Wjx("a.wjx")));
}

bool PaletteGuiTest::OpenRaw(const std::string& path) {
    m_document = Open(path);
    if (m_document == nil) return false;
    m_zfDocument = [m_document GetZfDocumentPtr]->m_pDocument;
    if (m_zfDocument.get() == nullptr) return false;
    if (!RunUntil([&] {
            return m_view->GetDocument().get() == m_zfDocument.get() && m_view->GetChannelCount() == 4 &&
                   m_view->GetColorModeCount() > 0;
        }))
        return false;
    DrainEvents();
    [ZmGetApplication() _checkCommandUI:nil];
    return true;
}

void PaletteGuiTest::TearDown() {
    DocumentGuiTest::TearDown();
    m_zfDocument = XpSharedPtr<ZfDocument>();
}

int PaletteGuiTest::UndoCount() const { return m_zfDocument->GetCommandHistory()->GetUndoCount(); }

int PaletteGuiTest::TopKind() const {
    XpSharedPtr<ZfCommand> top = m_zfDocument->GetCommandHistory()->GetTopUndoCommand();
    if (top.get() == nullptr) return 0;
    if (auto* wrapper = dynamic_cast<ZfCommandUnfinished*>(top.get())) return -wrapper->GetCommand()->GetKind();
    return top->GetKind();
}

} // namespace zmtest
