// The application's objects as the driving programs reach them.
#import <AppKit/AppKit.h>

#include "ZmAppObjects.h"

#include <unistd.h>

#include <cstdio>

#include "ApplicationController.h"
#include "BrowserController.h"
#include "BrowserMainViewController.h"
#include "MyDocumentMembers.h"
#include "ZbUIObject.h"
#include "ZfDocument.h"
#include "ZfImage.h"
#include "ZfPixmap.h"
#include "ZmDocument.h"
#include "ZmWindowController.h"

namespace zmdrive {

namespace {

// The framework's full-size image level.
constexpr int kFullSizeLevel = 3;

int g_uncaughtStatus = 1;

void PrintAndExit(NSException* exception) {
    std::printf("FAILED: uncaught Objective-C exception %s: %s\n", [[exception name] UTF8String],
                [[exception reason] UTF8String]);
    std::fflush(stdout);
    _exit(g_uncaughtStatus);
}

// Reaches the bridge's cell list and its lock, which it keeps to itself.
class CellReader : public BrowserMainViewController {
public:
    static std::vector<XpSharedPtr<ZbUIObject>> Cells(BrowserMainViewController* bridge) {
        std::vector<XpSharedPtr<ZbUIObject>> cells;
        if (bridge == nullptr) return cells;
        XpSemaphore ZbUIView::*lock = &CellReader::m_cs_uiObjects;
        std::vector<XpSharedPtr<ZbUIObject>> ZbUIView::*list = &CellReader::m_uiObjects;
        (void)(bridge->*lock).Lock();
        cells = bridge->*list;
        (void)(bridge->*lock).Unlock();
        return cells;
    }
};

} // namespace

ApplicationController* Controller() {
    id delegate = [NSApp delegate];
    return [delegate isKindOfClass:[ApplicationController class]] ? static_cast<ApplicationController*>(delegate)
                                                                   : nil;
}

BrowserController* Browser() { return [Controller() browserController]; }

std::vector<XpSharedPtr<ZbUIObject>> Cells(BrowserMainViewController* bridge) { return CellReader::Cells(bridge); }

std::vector<XpSharedPtr<ZbUIObject>> BrowserCells() { return Cells([Browser() mainViewController]); }

ZmDocument* RawDocument() {
    NSArray* documents = [[NSDocumentController sharedDocumentController] documents];
    for (NSUInteger i = 0; i < [documents count]; ++i) {
        id document = [documents objectAtIndex:i];
        if (![document isKindOfClass:[ZmDocument class]]) continue;
        MyDocumentMembers* members = [document GetZfDocumentPtr];
        if (members != nullptr && members->m_pDocument.get() != nullptr &&
            members->m_pDocument->GetType() == zfDocumentTypeRaw)
            return document;
    }
    return nil;
}

XpSharedPtr<ZfDocument> Framework(ZmDocument* document) {
    MyDocumentMembers* members = document != nil ? [document GetZfDocumentPtr] : nullptr;
    return members != nullptr ? members->m_pDocument : XpSharedPtr<ZfDocument>();
}

ZmWindowController* WindowController(ZmDocument* document) {
    NSArray* controllers = [document windowControllers];
    return [controllers count] == 1 ? [controllers objectAtIndex:0] : nil;
}

bool DisplayDeveloped(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr || !document->IsLoaded()) return false;
    if (document->LockRead() != 0) return false;
    int shown = 0;
    bool valid = true;
    if (ZfImage* image = document->GetImage(kZfWorkingImage)) {
        for (int level = 0; level <= kFullSizeLevel; ++level) {
            XpSharedPtr<ZfPixmap> display = image->GetPixmap(ZF_PIXMAP_DISPLAY, level);
            if (display.get() == nullptr) continue;
            ++shown;
            valid = valid && display->GetTileArray().AreAllTilesValid();
        }
    }
    (void)document->UnlockRead();
    return shown > 0 && valid;
}

NSTimer* NewTicker(id target, SEL selector, double seconds) {
    NSTimer* timer = [[NSTimer scheduledTimerWithTimeInterval:seconds
                                                       target:target
                                                     selector:selector
                                                     userInfo:nil
                                                      repeats:YES] retain];
    NSRunLoop* loop = [NSRunLoop currentRunLoop];
    [loop addTimer:timer forMode:NSModalPanelRunLoopMode];
    [loop addTimer:timer forMode:NSEventTrackingRunLoopMode];
    return timer;
}

void ExitOnUncaughtException(int status) {
    g_uncaughtStatus = status;
    NSSetUncaughtExceptionHandler(&PrintAndExit);
}

} // namespace zmdrive
