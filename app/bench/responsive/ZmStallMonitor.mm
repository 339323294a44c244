// The benchmark's hooks in the main thread (see ZmStallMonitor.h).
#import <AppKit/AppKit.h>

#include "ZmStallMonitor.h"

#include <objc/runtime.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "BrowserMainView.h"
#include "ZmRunLoopWaits.h"
#include "ZmView.h"

namespace zmbench {

namespace {

std::vector<Span> g_spans;
std::vector<DequeuedEvent> g_events;
std::vector<DrawRecord> g_draws;
std::vector<double> g_tileUpdates;
double g_busySince = 0;
size_t g_imageUpdatedCount = 0;
size_t g_redrawRectCount = 0;
bool g_waitSeen = false;

void OnWait(bool starts) {
    const double now = Now();
    if (starts) {
        if (g_busySince > 0) g_spans.push_back({g_busySince, now});
        g_busySince = 0;
        g_waitSeen = true;
    } else {
        g_busySince = now;
    }
}

using NextEventImp = id (*)(id, SEL, NSUInteger, NSDate*, NSString*, BOOL);
using DrawImp = void (*)(id, SEL, NSRect);
using ObjectImp = void (*)(id, SEL, id);

NextEventImp g_nextEvent = nullptr;
DrawImp g_drawBrowser = nullptr;
DrawImp g_drawImage = nullptr;
ObjectImp g_imageUpdated = nullptr;
ObjectImp g_redrawRect = nullptr;

// Debugging only: which views ask for redraws, and of how much.
using InvalidateImp = void (*)(id, SEL, NSRect);
InvalidateImp g_invalidate = nullptr;
std::map<std::string, std::pair<size_t, double>> g_invalidations;
bool g_countInvalidations = false;

void Invalidate(id view, SEL selector, NSRect rect) {
    if (g_countInvalidations) {
        std::string key = class_getName(object_getClass(view));
        id window = [view window];
        if (window != nil && [window title] != nil) key += std::string(" in ") + [[window title] UTF8String];
        std::pair<size_t, double>& entry = g_invalidations[key];
        ++entry.first;
        entry.second += double(NSWidth(rect) * NSHeight(rect));
    }
    g_invalidate(view, selector, rect);
}

int KindOf(NSEvent* event) {
    switch ([event type]) {
    case NSKeyDown: return kEventKey;
    case NSScrollWheel: return kEventWheel;
    case NSLeftMouseDragged: return kEventDrag;
    default: return kEventOther;
    }
}

id NextEvent(id app, SEL selector, NSUInteger mask, NSDate* until, NSString* mode, BOOL dequeue) {
    // Asking for the next event ends the handling of the one before.
    const double asked = Now();
    if (!g_events.empty() && g_events.back().handledEnd == 0) g_events.back().handledEnd = asked;
    NSEvent* event = g_nextEvent(app, selector, mask, until, mode, dequeue);
    if (event == nil || !dequeue) return event;
    DequeuedEvent e;
    e.at = Now();
    e.kind = KindOf(event);
    if (e.kind == kEventDrag && [event window] != nil) {
        NSWindow* window = [event window];
        const NSPoint p = [window convertBaseToScreen:[event locationInWindow]];
        NSScreen* screen = [window screen] != nil ? [window screen] : [NSScreen mainScreen];
        e.screenX = static_cast<int>(p.x + 0.5);
        e.screenY = static_cast<int>(NSHeight([screen frame]) - p.y + 0.5);
    }
    g_events.push_back(e);
    return event;
}

void DrawBrowser(id view, SEL selector, NSRect rect) {
    const double start = Now();
    g_drawBrowser(view, selector, rect);
    g_draws.push_back({start, Now(), kViewBrowser});
}

void DrawImage(id view, SEL selector, NSRect rect) {
    const double start = Now();
    g_drawImage(view, selector, rect);
    g_draws.push_back({start, Now(), kViewImage, double(NSWidth(rect) * NSHeight(rect))});
}

void ImageUpdated(id view, SEL selector, id rect) {
    g_tileUpdates.push_back(Now());
    ++g_imageUpdatedCount;
    g_imageUpdated(view, selector, rect);
}

// The framework's whole-pane redraw (its UpdateUI) counts as new pixels too.
void RedrawRect(id view, SEL selector, id rect) {
    g_tileUpdates.push_back(Now());
    ++g_redrawRectCount;
    g_redrawRect(view, selector, rect);
}

template <typename Imp>
bool Replace(Class cls, SEL selector, Imp replacement, Imp* original) {
    Method method = class_getInstanceMethod(cls, selector);
    if (method == NULL) return false;
    // Through void (*)(): the one function-pointer cast that drops the type.
    using Plain = void (*)();
    const IMP replaced = method_setImplementation(method, reinterpret_cast<IMP>(reinterpret_cast<Plain>(replacement)));
    *original = reinterpret_cast<Imp>(reinterpret_cast<Plain>(replaced));
    return *original != nullptr;
}

template <typename T>
std::vector<T> Between(const std::vector<T>& all, double since, double until, double T::*at) {
    std::vector<T> out;
    for (const T& r : all)
        if (r.*at >= since && r.*at < until) out.push_back(r);
    return out;
}

} // namespace

double Now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

bool InstallMonitor() {
    static bool installed = false;
    if (installed) return true;
    g_spans.reserve(1 << 20);
    g_events.reserve(1 << 16);
    g_draws.reserve(1 << 18);
    g_tileUpdates.reserve(1 << 18);
    if (!Replace<NextEventImp>([NSApplication class], @selector(nextEventMatchingMask:untilDate:inMode:dequeue:),
                               &NextEvent, &g_nextEvent) ||
        !Replace<DrawImp>([BrowserMainView class], @selector(drawRect:), &DrawBrowser, &g_drawBrowser) ||
        !Replace<DrawImp>([ZmView class], @selector(drawRect:), &DrawImage, &g_drawImage) ||
        !Replace<ObjectImp>([ZmView class], sel_registerName("_imageUpdated:"), &ImageUpdated, &g_imageUpdated) ||
        !Replace<ObjectImp>([ZmView class], sel_registerName("_redrawRect:"), &RedrawRect, &g_redrawRect))
        return false;
    if (std::getenv("ZM_BENCH_DEBUG") != nullptr &&
        !Replace<InvalidateImp>([NSView class], @selector(setNeedsDisplayInRect:), &Invalidate, &g_invalidate))
        return false;
    WatchRunLoopWaits(&OnWait);
    installed = true;
    return true;
}

bool RunLoopWaitsSeen() { return g_waitSeen; }

void CountInvalidations(bool on) {
    if (on) g_invalidations.clear();
    g_countInvalidations = on;
    if (on) return;
    for (const auto& entry : g_invalidations)
        std::printf("  debug: %6zu redraws asked, %8.0f kpx: %s\n", entry.second.first, entry.second.second / 1000.0,
                    entry.first.c_str());
}

void UpdateCounts(size_t* imageUpdated, size_t* redrawRect) {
    *imageUpdated = g_imageUpdatedCount;
    *redrawRect = g_redrawRectCount;
}

std::vector<Span> BusySpansSince(double since, double until) { return Between(g_spans, since, until, &Span::start); }

std::vector<DequeuedEvent> EventsSince(double since, double until) {
    return Between(g_events, since, until, &DequeuedEvent::at);
}

std::vector<DrawRecord> DrawsSince(double since, double until) {
    return Between(g_draws, since, until, &DrawRecord::start);
}

std::vector<double> TileUpdatesSince(double since, double until) {
    std::vector<double> out;
    for (double t : g_tileUpdates)
        if (t >= since && t < until) out.push_back(t);
    return out;
}

void RecordDraw(int viewClass, double start, double end) { g_draws.push_back({start, end, viewClass}); }

} // namespace zmbench
