// The responsiveness benchmark's driver: its scenarios, the set-up of each
// as a user leaves the windows, the reference window, the figures and the
// report (see ZmResponsiveDriver.h).
#import <AppKit/AppKit.h>

#include "ZmResponsiveDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "BrowserController.h"
#include "BrowserMainView.h"
#include "BrowserMainViewController.h"
#include "DevPalettePanel.h"
#include "MyDocumentMembers.h"
#include "PaletteManager.h"
#include "XpAutoreleasePool.h"
#include "XpSharedPtr.h"
#include "XpTestXServer.h"
#include "ZbContents.h"
#include "ZbUIObject.h"
#include "ZfDocument.h"
#include "ZfDocumentController.h"
#include "ZfImage.h"
#include "ZfPixmap.h"
#include "ZmDocument.h"
#include "ZmAppObjects.h"
#include "ZmInputInjector.h"
#include "ZmStallMonitor.h"
#include "ZmView.h"
#include "ZmWindowController.h"

// The reference: an empty GNUstep view that asks for a redraw on every key,
// wheel and drag event and fills itself when drawn.
@interface ZmBenchReferenceView : NSView {
    int m_shade;
}
@end

@implementation ZmBenchReferenceView
- (BOOL)acceptsFirstResponder {
    return YES;
}
- (void)keyDown:(NSEvent*)event {
    (void)event;
    [self setNeedsDisplay:YES];
}
- (void)scrollWheel:(NSEvent*)event {
    (void)event;
    [self setNeedsDisplay:YES];
}
- (void)mouseDown:(NSEvent*)event {
    (void)event;
    [self setNeedsDisplay:YES];
}
- (void)mouseDragged:(NSEvent*)event {
    (void)event;
    [self setNeedsDisplay:YES];
}
- (void)drawRect:(NSRect)rect {
    const double start = zmbench::Now();
    m_shade = (m_shade + 1) % 2;
    [[NSColor colorWithCalibratedWhite:(m_shade != 0 ? 0.9 : 0.8) alpha:1.0] set];
    NSRectFill(rect);
    zmbench::RecordDraw(zmbench::kViewReference, start, zmbench::Now());
}
@end

namespace zmbench {

namespace {

// A stall the goals allow at the 99th percentile, and at most (ms).
constexpr double kStallP99Goal = 16.0;
constexpr double kStallMaxGoal = 100.0;
// A key press to its redrawn selection at the 95th percentile (ms).
constexpr double kKeyLatencyGoal = 50.0;
// A slider step to its first redrawn tile at the 95th percentile (ms).
constexpr double kSliderLatencyGoal = 100.0;
// A redraw later than this after an event's handling is not its own.
constexpr double kRedrawHorizon = 5.0;
// How long a set-up step may wait (the folder fills in it on a loaded
// machine, and the raw develops).
constexpr double kSetUpGuard = 300.0;
// Settling steps give up waiting after this and go on (no failure).
constexpr double kSettleGuard = 30.0;
// The X screen's size (the private server's).
constexpr int kScreenHeight = xptest::PrivateXServer::kDefaultHeight;

// ---- Figures ----

struct Figures {
    size_t count = 0;
    double p50 = 0, p95 = 0, p99 = 0, max = 0;
    size_t over16 = 0, over100 = 0;
};

double Rank(const std::vector<double>& sorted, double percent) {
    if (sorted.empty()) return 0;
    size_t index = static_cast<size_t>(std::ceil(percent / 100.0 * double(sorted.size())));
    index = std::min(sorted.size(), std::max<size_t>(index, 1)) - 1;
    return sorted[index];
}

Figures FiguresOf(std::vector<double> ms) {
    Figures f;
    std::sort(ms.begin(), ms.end());
    f.count = ms.size();
    if (ms.empty()) return f;
    f.p50 = Rank(ms, 50);
    f.p95 = Rank(ms, 95);
    f.p99 = Rank(ms, 99);
    f.max = ms.back();
    for (double v : ms) {
        if (v > 16.0) ++f.over16;
        if (v > 100.0) ++f.over100;
    }
    return f;
}

// What one run of input against one window gave.
struct Measured {
    size_t sent = 0;
    size_t noRedraw = 0;
    Figures stalls;
    Figures latency;
    double seconds = 0;
};

// The probes matched to the events the queue handed out: for keys and
// wheel notches the n-th of each kind; for drag steps, in order, each
// dequeued motion takes the first waiting step sent before it at its point
// (within 2 pixels) and the waiting steps before that one (the platform
// may fold a run of motion into its last event: a folded step's event is
// the one that took it in). Only the next kDragWindow steps are looked at
// and only those already sent: a drag path passes its points again on the
// way back and in the next sweep, and an event must not be matched to a
// step sent after it.
constexpr size_t kDragWindow = 24;

std::vector<int> MatchProbes(const std::vector<SentProbe>& sent, const std::vector<DequeuedEvent>& events) {
    std::vector<int> match(sent.size(), -1);
    std::vector<size_t> byKind[3];
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].kind >= 0 && events[i].kind < 3) byKind[events[i].kind].push_back(i);
    size_t nextOf[3] = {0, 0, 0};
    std::vector<size_t> drags;
    for (size_t p = 0; p < sent.size(); ++p) {
        const int kind = sent[p].kind;
        if (kind < 0 || kind > 2) continue;
        if (kind == kEventDrag) {
            drags.push_back(p);
            continue;
        }
        const std::vector<size_t>& list = byKind[kind];
        if (nextOf[kind] < list.size()) match[p] = static_cast<int>(list[nextOf[kind]++]);
    }
    size_t waiting = 0;  // the first drag step not yet taken in
    for (size_t e : byKind[kEventDrag]) {
        if (waiting >= drags.size()) break;
        const DequeuedEvent& ev = events[e];
        for (size_t d = waiting; d < drags.size() && d < waiting + kDragWindow; ++d) {
            const SentProbe& probe = sent[drags[d]];
            if (probe.at > ev.at) break;
            if (std::abs(ev.screenX - probe.x) > 2 || std::abs(ev.screenY - probe.y) > 2) continue;
            for (size_t q = waiting; q <= d; ++q) match[drags[q]] = static_cast<int>(e);
            waiting = d + 1;
            break;
        }
    }
    return match;
}

Measured Measure(const std::vector<SentProbe>& sent, double from, double to, int viewClass, bool afterTile) {
    Measured m;
    m.sent = sent.size();
    m.seconds = to - from;
    std::vector<double> stalls;
    for (const Span& s : BusySpansSince(from, to)) stalls.push_back((s.end - s.start) * 1000.0);
    m.stalls = FiguresOf(stalls);

    const std::vector<DequeuedEvent> events = EventsSince(from, to);
    std::vector<DrawRecord> draws;
    for (const DrawRecord& d : DrawsSince(from, to + kRedrawHorizon))
        if (d.viewClass == viewClass) draws.push_back(d);
    const std::vector<double> tiles = TileUpdatesSince(from, to + kRedrawHorizon);
    const std::vector<int> match = MatchProbes(sent, events);
    std::vector<double> latencies;
    for (size_t p = 0; p < sent.size(); ++p) {
        if (match[p] < 0) {
            ++m.noRedraw;
            continue;
        }
        const DequeuedEvent& e = events[static_cast<size_t>(match[p])];
        double after = e.handledEnd > 0 ? e.handledEnd : e.at;
        if (afterTile) {
            const auto tile = std::lower_bound(tiles.begin(), tiles.end(), after);
            if (tile == tiles.end()) {
                ++m.noRedraw;
                continue;
            }
            after = *tile;
        }
        const auto draw = std::find_if(draws.begin(), draws.end(), [after](const DrawRecord& d) { return d.start >= after; });
        if (draw == draws.end() || draw->start - after > kRedrawHorizon) {
            ++m.noRedraw;
            continue;
        }
        latencies.push_back((draw->end - sent[p].at) * 1000.0);
        if (std::getenv("ZM_BENCH_DEBUG") != nullptr && latencies.back() > 50.0)
            std::printf("  debug: probe %zu sent at +%.3f s: %.1f ms (handled +%.1f ms, tile +%.1f ms)\n", p,
                        sent[p].at - from, latencies.back(), ((e.handledEnd > 0 ? e.handledEnd : e.at) - sent[p].at) * 1000.0,
                        (after - sent[p].at) * 1000.0);
    }
    m.latency = FiguresOf(latencies);
    if (std::getenv("ZM_BENCH_DEBUG") != nullptr) {  // how the probes matched
        std::printf("  debug: measured from %.6f to %.6f (CLOCK_MONOTONIC)\n", from, to);
        std::printf("  debug: %zu events dequeued, %zu draws of the view, %zu tile updates\n", events.size(),
                    draws.size(), tiles.size());
        for (size_t i = 0; i < events.size() && i < 8; ++i)
            std::printf("  debug: event kind %d at %d,%d\n", events[i].kind, events[i].screenX, events[i].screenY);
        for (size_t i = 0; i < sent.size() && i < 8; ++i)
            std::printf("  debug: sent kind %d at %d,%d matched %d\n", sent[i].kind, sent[i].x, sent[i].y, match[i]);
        // The longest busy spans and the drawing and tile updates in them.
        std::vector<Span> spans = BusySpansSince(from, to);
        std::sort(spans.begin(), spans.end(),
                  [](const Span& a, const Span& b) { return a.end - a.start > b.end - b.start; });
        for (size_t i = 0; i < spans.size() && i < 5; ++i) {
            const Span& s = spans[i];
            size_t drawCount = 0, tileCount = 0, eventCount = 0;
            double drawMs = 0, drawPixels = 0;
            for (const DrawRecord& d : draws)
                if (d.start >= s.start && d.start < s.end)
                    ++drawCount, drawMs += (d.end - d.start) * 1000.0, drawPixels += d.pixels;
            for (double t : tiles)
                if (t >= s.start && t < s.end) ++tileCount;
            for (const DequeuedEvent& ev : events)
                if (ev.at >= s.start && ev.at < s.end) ++eventCount;
            std::printf("  debug: span %.1f ms at +%.3f s: %zu draws (%.1f ms, %.0f kpx), %zu tile updates, %zu events\n",
                        (s.end - s.start) * 1000.0, s.start - from, drawCount, drawMs, drawPixels / 1000.0, tileCount,
                        eventCount);
        }
        double allPixels = 0, allMs = 0, largest = 0, largeMs = 0;
        size_t large = 0;
        for (const DrawRecord& d : draws) allPixels += d.pixels, allMs += (d.end - d.start) * 1000.0;
        for (const DrawRecord& d : draws) largest = std::max(largest, d.pixels);
        for (const DrawRecord& d : draws)
            if (d.pixels >= 0.9 * largest) ++large, largeMs += (d.end - d.start) * 1000.0;
        std::printf("  debug: %zu draws of %.0f kpx or near it, %.1f ms\n", large, largest / 1000.0, largeMs);
        size_t imageUpdated = 0, redrawRect = 0;
        UpdateCounts(&imageUpdated, &redrawRect);
        std::printf("  debug: drawn %.0f kpx in %.1f ms; finished areas %zu, whole-pane redraws %zu (whole run)\n",
                    allPixels / 1000.0, allMs, imageUpdated, redrawRect);
    }
    return m;
}

// ---- Input streams ----

struct StreamSpec {
    enum Type { kKeys, kWheel, kDrag };
    Type type = kKeys;
    std::string key;       // kKeys
    std::string modifier;  // held through the stream when not empty
    std::vector<int> buttons;  // kWheel: the buttons in turn (4 up, 5 down)
    double period = 0.1;
    int count = 1;
    // kDrag: a triangle path from the anchor, `step` pixels a probe on x
    // within +-amplitude, and on y stepY within +-amplitudeY.
    int amplitude = 0, step = 0, amplitudeY = 0, stepY = 0;
};

int Triangle(int s, int amplitude) {
    if (amplitude <= 0) return 0;
    const int f = s % (4 * amplitude);
    if (f < amplitude) return f;
    if (f < 3 * amplitude) return 2 * amplitude - f;
    return f - 4 * amplitude;
}

std::vector<InputAction> BuildStream(const StreamSpec& spec, int x, int y, int count) {
    std::vector<InputAction> out;
    InputAction a;
    a.kind = InputAction::kMotion;
    a.x = x;
    a.y = y;
    a.at = 0;
    out.push_back(a);
    double t = 0.1;
    if (!spec.modifier.empty()) {
        InputAction m;
        m.kind = InputAction::kKeyDown;
        m.key = spec.modifier;
        m.at = 0.05;
        out.push_back(m);
    }
    if (spec.type == StreamSpec::kDrag) {
        InputAction down;
        down.kind = InputAction::kButtonDown;
        down.button = 1;
        down.at = 0.05;
        out.push_back(down);
    }
    for (int i = 0; i < count; ++i, t += spec.period) {
        InputAction p;
        p.at = t;
        switch (spec.type) {
        case StreamSpec::kKeys: {
            p.kind = InputAction::kKeyDown;
            p.key = spec.key;
            p.probeKind = kEventKey;
            out.push_back(p);
            InputAction up = p;
            up.kind = InputAction::kKeyUp;
            up.probeKind = -1;
            up.always = true;
            up.at = t + spec.period / 2;
            out.push_back(up);
            break;
        }
        case StreamSpec::kWheel: {
            p.kind = InputAction::kButtonDown;
            p.button = spec.buttons.empty() ? 5 : spec.buttons[static_cast<size_t>(i) % spec.buttons.size()];
            p.probeKind = kEventWheel;
            out.push_back(p);
            InputAction up = p;
            up.kind = InputAction::kButtonUp;
            up.probeKind = -1;
            up.always = true;
            up.at = t + spec.period / 2;
            out.push_back(up);
            break;
        }
        case StreamSpec::kDrag:
            p.kind = InputAction::kMotion;
            p.x = x + Triangle((i + 1) * spec.step, spec.amplitude);
            p.y = y + Triangle((i + 1) * spec.stepY, spec.amplitudeY);
            p.probeKind = kEventDrag;
            out.push_back(p);
            break;
        }
    }
    if (spec.type == StreamSpec::kDrag) {
        InputAction up;
        up.kind = InputAction::kButtonUp;
        up.button = 1;
        up.at = t;
        up.always = true;
        out.push_back(up);
    }
    if (!spec.modifier.empty()) {
        InputAction m;
        m.kind = InputAction::kKeyUp;
        m.key = spec.modifier;
        m.at = t + spec.period;
        m.always = true;
        out.push_back(m);
    }
    return out;
}

// ---- The application's windows ----

struct ScreenPoint {
    int x = -1;
    int y = -1;
    bool Valid() const { return x >= 0 && y >= 0; }
};

using zmdrive::Browser;
using zmdrive::BrowserCells;
using zmdrive::Controller;
using zmdrive::Framework;
using zmdrive::RawDocument;
using zmdrive::WindowController;

// A point of the view (from its bottom-left corner) on the X screen.
ScreenPoint OnScreen(NSView* view, NSPoint local) {
    ScreenPoint p;
    NSWindow* window = [view window];
    if (window == nil) return p;
    const NSPoint screen = [window convertBaseToScreen:[view convertPoint:local toView:nil]];
    p.x = static_cast<int>(screen.x + 0.5);
    p.y = static_cast<int>(kScreenHeight - screen.y + 0.5);
    return p;
}

// Whether a visible window of a higher level than `own` (a palette over a
// document window) covers the screen point; the windows of its own level
// are behind it once it has been ordered front.
bool Covered(const ScreenPoint& p, NSWindow* own) {
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* w = [windows objectAtIndex:i];
        if (w == own || ![w isVisible] || [w level] <= [own level]) continue;
        const NSRect f = [w frame];
        const double y = kScreenHeight - p.y;
        if (p.x >= NSMinX(f) - 2 && p.x <= NSMaxX(f) + 2 && y >= NSMinY(f) - 2 && y <= NSMaxY(f) + 2) return true;
    }
    return false;
}

// A point of the view's visible part, as near its middle as possible, that
// no other window covers, with `margin` points of the visible part around
// it where possible; invalid when there is none.
ScreenPoint FreePoint(NSView* view, CGFloat margin = 0) {
    ScreenPoint none;
    if (view == nil || [view window] == nil) return none;
    NSRect visible = [view visibleRect];
    NSRect inner = NSInsetRect(visible, std::min(margin, NSWidth(visible) / 2 - 1), std::min(margin, NSHeight(visible) / 2 - 1));
    for (int ring = 0; ring <= 10; ++ring) {
        for (int k = 0; k < 8 * std::max(ring, 1); ++k) {
            const double angle = 2 * M_PI * k / (8 * std::max(ring, 1));
            const NSPoint local = NSMakePoint(NSMidX(inner) + std::cos(angle) * NSWidth(inner) * 0.05 * ring,
                                              NSMidY(inner) + std::sin(angle) * NSHeight(inner) * 0.05 * ring);
            if (!NSPointInRect(local, visible)) continue;
            const ScreenPoint p = OnScreen(view, local);
            if (p.Valid() && !Covered(p, [view window])) return p;
        }
    }
    return none;
}

// A point of the window's content where a click reaches no control.
ScreenPoint NeutralPoint(NSWindow* window) {
    ScreenPoint none;
    NSView* content = [window contentView];
    if (content == nil) return none;
    const NSRect bounds = [content bounds];
    for (CGFloat fy = 0.02; fy < 1; fy += 0.05) {
        for (CGFloat fx = 0.02; fx < 1; fx += 0.05) {
            const NSPoint local = NSMakePoint(NSMinX(bounds) + NSWidth(bounds) * fx, NSMinY(bounds) + NSHeight(bounds) * fy);
            NSView* hit = [content hitTest:[content convertPoint:local toView:[content superview]]];
            if (hit != content && ![hit isKindOfClass:[NSBox class]] && [hit class] != [NSView class] &&
                ![hit isKindOfClass:[ZmBenchReferenceView class]])
                continue;
            const ScreenPoint p = OnScreen(content, local);
            if (p.Valid() && !Covered(p, window)) return p;
        }
    }
    return none;
}

// The window to the front and key, with a click on a neutral place of it
// (without a window manager the first press on a window only reaches the
// window).
bool Activate(NSWindow* window) {
    if (window == nil) return false;
    [window makeKeyAndOrderFront:nil];
    [window displayIfNeeded];
    const ScreenPoint p = NeutralPoint(window);
    return p.Valid() && xptest::PrivateXServer::SendClicks(p.x, p.y, 1, 1);
}

bool PaneAtEnd() {
    BrowserMainView* view = Browser() != nil ? [Browser() mainView] : nil;
    if (view == nil) return false;
    const NSRect visible = [view visibleRect];
    const NSRect bounds = [view bounds];
    return [view isFlipped] ? NSMaxY(visible) >= NSMaxY(bounds) - 1 : NSMinY(visible) <= NSMinY(bounds) + 1;
}

void PaneToTop() {
    BrowserMainView* view = [Browser() mainView];
    const NSRect bounds = [view bounds];
    [view scrollPoint:NSMakePoint(0, [view isFlipped] ? NSMinY(bounds) : NSMaxY(bounds))];
}

bool PaneAtTop() {
    BrowserMainView* view = [Browser() mainView];
    const NSRect visible = [view visibleRect];
    const NSRect bounds = [view bounds];
    return [view isFlipped] ? NSMinY(visible) <= NSMinY(bounds) + 1 : NSMaxY(visible) >= NSMaxY(bounds) - 1;
}

// Every cell in view holds its thumbnail.
bool VisibleThumbnailsLoaded() {
    BrowserMainView* view = [Browser() mainView];
    const NSRect visible = [view visibleRect];
    int shown = 0;
    for (const XpSharedPtr<ZbUIObject>& cell : BrowserCells()) {
        const XpRect& b = cell->GetBounds();
        if (!NSIntersectsRect(visible, NSMakeRect(b.left, b.top, b.Width(), b.Height()))) continue;
        ++shown;
        XpSharedPtr<ZbContents> contents = cell->GetContents();
        if (contents.get() == nullptr || contents->GetThumbnail().get() == nullptr) return false;
    }
    return shown > 0;
}

// A click on the first cell (it becomes the selection and the pane takes
// the keys).
bool ClickFirstCell() {
    BrowserController* browser = Browser();
    const std::vector<XpSharedPtr<ZbUIObject>> cells = BrowserCells();
    if (cells.empty() || !Activate([browser window])) return false;
    XpRect r = cells[0]->GetImageRect();
    if (r.IsEmpty()) r = cells[0]->GetBounds();
    BrowserMainView* view = [browser mainView];
    // The pane is flipped: its rectangles count from the top.
    const NSPoint middle = NSMakePoint((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
    const ScreenPoint p = OnScreen(view, middle);
    return p.Valid() && xptest::PrivateXServer::SendClicks(p.x, p.y, 1, 1);
}

bool FirstCellSelected() {
    const std::vector<XpSharedPtr<ZbUIObject>> cells = BrowserCells();
    return !cells.empty() && cells[0]->IsSelected() && [[Browser() window] isKeyWindow] &&
           [[Browser() window] firstResponder] == [Browser() mainView];
}

ZmView* ImagePane() {
    ZmWindowController* controller = WindowController(RawDocument());
    return controller != nil ? static_cast<ZmView*>([[controller imageViewMain] view]) : nil;
}

// The raw document's display developed.
bool DisplayDeveloped() { return zmdrive::DisplayDeveloped(Framework(RawDocument())); }

NSSlider* ExposureSlider() {
    PaletteManager* palettes = [Controller() paletteManager];
    NSWindow* panel = palettes != nil ? [palettes devExposurePanel] : nil;
    if (panel == nil || ![panel isVisible]) return nil;
    NSMutableArray* stack = [NSMutableArray arrayWithObject:[panel contentView]];
    while ([stack count] > 0) {
        NSView* view = [stack lastObject];
        [stack removeLastObject];
        if ([view isKindOfClass:[NSSlider class]] && [view tag] == kDevTagExposure) return static_cast<NSSlider*>(view);
        [stack addObjectsFromArray:[view subviews]];
    }
    return nil;
}

// ---- The run ----

struct Step {
    std::string name;
    std::function<bool()> act;
    std::function<bool()> ready;
    double guard = kSetUpGuard;
    // Its guard passing is no failure: the run goes on.
    bool settles = false;
};

struct Scenario {
    std::string name;
    std::vector<Step> setUp;
    StreamSpec spec;
    // Where the input goes (evaluated after the set-up).
    std::function<ScreenPoint()> anchor;
    int viewClass = kViewBrowser;
    bool afterTile = false;
    // Stops the input early when it holds (the pane at its end).
    std::function<bool()> stopWhen;
    // Measuring goes on until this holds too (the folder filled).
    std::function<bool()> doneWhen;
    double settle = 1.0;
    // Latency goal at the 95th percentile (ms), 0 for none.
    double latencyGoal = 0;
};

struct Result {
    std::string name;
    bool ran = false;
    std::string why;
    Measured app;
    Measured reference;
    double latencyGoal = 0;
    bool StallsMet() const { return app.stalls.p99 <= kStallP99Goal && app.stalls.max <= kStallMaxGoal; }
    bool LatencyMet() const { return latencyGoal <= 0 || (app.latency.count > 0 && app.latency.p95 <= latencyGoal); }
};

class Run {
public:
    explicit Run(const BenchSetup& setup) : m_setup(setup) {}
    void Start();
    void Tick();

private:
    enum Phase { kSetUp, kMeasure, kReferenceSetUp, kReference, kNext };
    void AddScenarios();
    void AddBrowserScenarios(int mode, const char* modeName);
    bool Wanted(const std::string& name) const;
    void BeginScenario();
    void Fail(const std::string& why);
    void StartInput(const ScreenPoint& at, int count);
    bool InputSettled(const Scenario& s);
    void Finish();
    void Report();

    BenchSetup m_setup;
    std::vector<Scenario> m_scenarios;
    std::vector<Result> m_results;
    size_t m_current = 0;
    Phase m_phase = kSetUp;
    size_t m_step = 0;
    bool m_acted = false;
    double m_since = 0;
    bool m_busy = false;

    InputInjector m_injector;
    double m_inputStart = 0;
    double m_inputDone = 0;
    std::vector<SentProbe> m_sent;
    NSWindow* m_referenceWindow = nil;
    ZmBenchReferenceView* m_referenceView = nil;
    int m_exitCode = 0;
};

bool Run::Wanted(const std::string& name) const {
    if (m_setup.only.empty()) return true;
    std::stringstream list(m_setup.only);
    std::string item;
    while (std::getline(list, item, ','))
        if (item == name) return true;
    return false;
}

void Run::Start() {
    std::string why;
    if (!InstallMonitor()) {
        std::printf("FAILED: the benchmark's hooks could not be installed\n");
        std::exit(2);
    }
    if (!m_injector.Open(&why)) {
        std::printf("FAILED: %s\n", why.c_str());
        std::exit(2);
    }
    m_referenceWindow = [[NSWindow alloc] initWithContentRect:NSMakeRect(120, 120, 640, 480)
                                                    styleMask:NSTitledWindowMask
                                                      backing:NSBackingStoreBuffered
                                                        defer:NO];
    [m_referenceWindow setTitle:@"Reference"];
    [m_referenceWindow setReleasedWhenClosed:NO];
    m_referenceView = [[ZmBenchReferenceView alloc] initWithFrame:NSMakeRect(0, 0, 640, 480)];
    [m_referenceWindow setContentView:m_referenceView];
    AddScenarios();
    std::printf("responsiveness: %zu scenarios; %s\n", m_scenarios.size(), m_setup.note.c_str());
    std::fflush(stdout);
    BeginScenario();
}

void Run::AddBrowserScenarios(int mode, const char* modeName) {
    const std::string suffix = modeName;
    std::vector<Step> toTop = {
        {"view mode " + suffix,
         [mode] {
             BrowserController* b = Browser();
             if (mode == 0) [b viewModeThumbnail:nil];
             else if (mode == 1) [b viewModeDetail:nil];
             else [b viewModeReport:nil];
             return true;
         },
         [] { return true; }},
        {"the pane at its top", [] { PaneToTop(); return true; }, [] { return PaneAtTop(); }, 30},
        {"the thumbnails in view read", [] { return true; }, [] { return VisibleThumbnailsLoaded(); }, kSettleGuard,
         true},
        {"the first cell selected", [] { return ClickFirstCell(); }, [] { return FirstCellSelected(); }, 30},
    };
    const auto paneMiddle = [] { return FreePoint([Browser() mainView]); };

    Scenario wheel;
    wheel.name = "wheel-" + suffix;
    wheel.setUp = toTop;
    wheel.spec.type = StreamSpec::kWheel;
    wheel.spec.buttons = {5};
    wheel.spec.period = 0.025;
    wheel.spec.count = m_setup.maxSteps;
    wheel.anchor = paneMiddle;
    wheel.stopWhen = [] { return PaneAtEnd(); };
    m_scenarios.push_back(wheel);

    Scenario page;
    page.name = "pagedown-" + suffix;
    page.setUp = toTop;
    page.spec.type = StreamSpec::kKeys;
    page.spec.key = "Page_Down";
    page.spec.period = 0.1;
    page.spec.count = std::max(1, m_setup.maxSteps / 4);
    page.anchor = paneMiddle;
    page.stopWhen = [] { return PaneAtEnd(); };
    page.latencyGoal = kKeyLatencyGoal;
    m_scenarios.push_back(page);

    if (mode == 0) {
        Scenario arrow;
        arrow.name = "arrow-held";
        arrow.setUp = toTop;
        arrow.spec.type = StreamSpec::kKeys;
        // Down: a row a press, and every press moves the selection (the
        // right arrow stops at the end of the first row, and the presses
        // after it change nothing).
        arrow.spec.key = "Down";
        arrow.spec.period = 1.0 / 30;
        arrow.spec.count = static_cast<int>(m_setup.holdSeconds * 30);
        arrow.anchor = paneMiddle;
        arrow.latencyGoal = kKeyLatencyGoal;
        m_scenarios.push_back(arrow);
    }
}

void Run::AddScenarios() {
    const std::string folder = m_setup.folder;
    const int shown = m_setup.shownFiles;

    Scenario open;
    open.name = "folder-open";
    open.setUp = {
        {"the browser window on screen", [] { return true; }, [] { return [[Browser() window] isVisible] == YES; }},
        {"the folder in the folder field",
         [folder] {
             BrowserController* b = Browser();
             NSComboBox* combo = [b currentPathCombobox];
             if (combo == nil || !Activate([b window])) return false;
             if ([[b checkShowOnlyRawFiles] state] != NSOffState) {
                 [[b checkShowOnlyRawFiles] setState:NSOffState];
                 [b displayOnlyRawFiles:[b checkShowOnlyRawFiles]];
             }
             [combo setStringValue:[NSString stringWithUTF8String:folder.c_str()]];
             const ScreenPoint p = OnScreen(combo, NSMakePoint(NSWidth([combo bounds]) * 0.3, NSMidY([combo bounds])));
             return p.Valid() && xptest::PrivateXServer::SendClicks(p.x, p.y, 1, 1);
         },
         [] {
             id first = [[Browser() window] firstResponder];
             return [first isKindOfClass:[NSText class]] &&
                    static_cast<id>([static_cast<NSText*>(first) delegate]) == [Browser() currentPathCombobox];
         },
         30},
    };
    open.spec.type = StreamSpec::kKeys;
    open.spec.key = "Return";
    open.spec.count = 1;
    open.anchor = [] { return FreePoint([Browser() mainView]); };
    open.doneWhen = [shown] { return static_cast<int>(BrowserCells().size()) == shown && VisibleThumbnailsLoaded(); };
    m_scenarios.push_back(open);

    AddBrowserScenarios(0, "thumbnail");
    AddBrowserScenarios(1, "detail");
    AddBrowserScenarios(2, "report");

    const std::string raw = m_setup.rawPath;
    const Step rawOpen = {"the raw open and developed",
                          [raw] {
                              if (RawDocument() == nil)
                                  [Browser() _openDocumentAtPath:[NSString stringWithUTF8String:raw.c_str()]];
                              return true;
                          },
                          [] { return [[WindowController(RawDocument()) window] isVisible] && DisplayDeveloped(); }};
    const Step imageFront = {"the image window key",
                             [] { return Activate([WindowController(RawDocument()) window]); },
                             [] { return [[WindowController(RawDocument()) window] isKeyWindow] == YES; }, 30};
    const auto atFullSize = [](bool handTool) {
        return Step{"100 % (hand tool)",
                    [handTool] {
                        ZfDocumentController* c = ZfGetDocumentController();
                        if (c == nullptr) return false;
                        if (handTool) (void)c->SetTool(0);
                        return c->SetZoom(Framework(RawDocument()), 1.0) == 0;
                    },
                    [] {
                        const XpSharedPtr<ZfDocument> d = Framework(RawDocument());
                        return d.get() != nullptr && std::fabs(d->GetViewSettings()->GetZoom() - 1.0) < 1e-6 &&
                               DisplayDeveloped();
                    }};
    };
    const auto paneMiddle = [] { return FreePoint(ImagePane(), 160); };

    Scenario slider;
    slider.name = "exposure-slider";
    slider.setUp = {rawOpen, imageFront,
                    {"the exposure palette shows its slider",
                     [] {
                         // As the palette menu shows it, also when it shows
                         // already: the image window made key before lies
                         // over it on a server without a window manager.
                         [[Controller() paletteManager] _setVisible:kPaletteTagExposure visible:YES];
                         return true;
                     },
                     [] { return ExposureSlider() != nil && FreePoint(ExposureSlider()).Valid(); }, 30},
                    // Without a window manager the first press on another
                    // window only reaches the window: a click on the knob
                    // (the slider's middle at the neutral value) goes first.
                    {"a click on the slider's knob",
                     [] {
                         const ScreenPoint p = FreePoint(ExposureSlider());
                         return p.Valid() && xptest::PrivateXServer::SendClicks(p.x, p.y, 1, 1);
                     },
                     [] { return true; }}};
    slider.spec.type = StreamSpec::kDrag;
    slider.spec.period = 1.0 / 60;
    slider.spec.count = static_cast<int>(m_setup.holdSeconds * 60);
    // Some 60 points either side of the middle: well inside the palette's
    // slider.
    slider.spec.amplitude = 60;
    slider.spec.step = 3;
    slider.anchor = [] { return FreePoint(ExposureSlider()); };
    slider.viewClass = kViewImage;
    slider.afterTile = true;
    slider.settle = 2.0;
    slider.latencyGoal = kSliderLatencyGoal;
    slider.doneWhen = [] { return DisplayDeveloped(); };
    m_scenarios.push_back(slider);

    Scenario zoom;
    zoom.name = "zoom-wheel";
    zoom.setUp = {rawOpen, imageFront, atFullSize(false)};
    zoom.spec.type = StreamSpec::kWheel;
    zoom.spec.modifier = "Control_L";
    zoom.spec.buttons = {5, 5, 5, 4, 4, 4, 4, 4, 4, 5, 5, 5};
    zoom.spec.period = 0.3;
    zoom.spec.count = 12;
    zoom.anchor = paneMiddle;
    zoom.viewClass = kViewImage;
    zoom.settle = 2.0;
    m_scenarios.push_back(zoom);

    Scenario hand;
    hand.name = "hand-drag";
    hand.setUp = {rawOpen, imageFront, atFullSize(true)};
    hand.spec.type = StreamSpec::kDrag;
    hand.spec.period = 1.0 / 60;
    hand.spec.count = static_cast<int>(m_setup.holdSeconds * 60);
    hand.spec.amplitude = 150;
    hand.spec.step = 5;
    hand.spec.amplitudeY = 100;
    hand.spec.stepY = 3;
    hand.anchor = paneMiddle;
    hand.viewClass = kViewImage;
    m_scenarios.push_back(hand);

    std::vector<Scenario> wanted;
    for (const Scenario& s : m_scenarios)
        if (Wanted(s.name)) wanted.push_back(s);
    // The folder is opened by its scenario; the others need it open.
    if (!wanted.empty() && wanted[0].name != "folder-open" && !m_scenarios.empty()) {
        Scenario quiet = m_scenarios[0];
        quiet.name = "";
        wanted.insert(wanted.begin(), quiet);
    }
    m_scenarios = wanted;
}

void Run::BeginScenario() {
    m_phase = kSetUp;
    m_step = 0;
    m_acted = false;
    if (m_current < m_scenarios.size()) {
        Result r;
        r.name = m_scenarios[m_current].name;
        r.latencyGoal = m_scenarios[m_current].latencyGoal;
        m_results.push_back(r);
        std::printf("scenario %s\n", r.name.empty() ? "(folder opened for the others)" : r.name.c_str());
        std::fflush(stdout);
    }
}

void Run::Fail(const std::string& why) {
    std::printf("  FAILED: %s\n", why.c_str());
    std::fflush(stdout);
    m_results.back().why = why;
    if (m_injector.Done() == false) m_injector.Stop();
    (void)m_injector.Finish();
    m_phase = kNext;
}

void Run::StartInput(const ScreenPoint& at, int count) {
    m_inputStart = Now();
    m_inputDone = 0;
    if (std::getenv("ZM_BENCH_DEBUG") != nullptr) CountInvalidations(true);
    m_injector.Start(BuildStream(m_scenarios[m_current].spec, at.x, at.y, count));
}

bool Run::InputSettled(const Scenario& s) {
    if (!m_injector.Done()) {
        if (s.stopWhen && s.stopWhen()) m_injector.Stop();
        return false;
    }
    if (m_inputDone == 0) m_inputDone = Now();
    return Now() - m_inputDone >= s.settle;
}

void Run::Tick() {
    if (m_busy || m_current >= m_scenarios.size()) return;
    m_busy = true;
    XpAutoreleasePool pool;
    const Scenario& s = m_scenarios[m_current];
    Result& result = m_results.back();
    switch (m_phase) {
    case kSetUp: {
        if (m_step >= s.setUp.size()) {
            const ScreenPoint at = s.anchor();
            if (!at.Valid()) {
                Fail("no free place on the screen for the input");
                break;
            }
            std::printf("  input at %d,%d\n", at.x, at.y);
            std::fflush(stdout);
            StartInput(at, s.spec.count);
            m_phase = kMeasure;
            break;
        }
        const Step& step = s.setUp[m_step];
        if (!m_acted) {
            m_acted = true;
            m_since = Now();
            if (!step.act()) Fail("set-up \"" + step.name + "\" could not act");
        } else if (step.ready()) {
            ++m_step;
            m_acted = false;
        } else if (Now() - m_since > step.guard) {
            if (step.settles) {
                std::printf("  (\"%s\" not reached; going on)\n", step.name.c_str());
                ++m_step;
                m_acted = false;
            } else {
                Fail("set-up \"" + step.name + "\" timed out");
            }
        }
        break;
    }
    case kMeasure: {
        if (!InputSettled(s)) break;
        if (s.doneWhen && !s.doneWhen() && Now() - m_inputStart < kSetUpGuard) break;
        const double end = Now();
        m_sent = m_injector.Finish();
        if (m_injector.Failed()) {
            Fail("the X server refused some of the input");
            break;
        }
        if (std::getenv("ZM_BENCH_DEBUG") != nullptr) CountInvalidations(false);
        result.app = Measure(m_sent, m_inputStart, end, s.viewClass, s.afterTile);
        result.ran = true;
        if (s.name.empty()) {
            m_phase = kNext;
            break;
        }
        m_phase = kReferenceSetUp;
        m_acted = false;
        break;
    }
    case kReferenceSetUp:
        if (!m_acted) {
            m_acted = true;
            m_since = Now();
            if (!Activate(m_referenceWindow)) Fail("the reference window could not be activated");
        } else if ([m_referenceWindow isKeyWindow] && [m_referenceWindow firstResponder] == m_referenceView) {
            StartInput(FreePoint(m_referenceView, 100), std::max<int>(1, static_cast<int>(m_sent.size())));
            m_phase = kReference;
        } else if ([m_referenceWindow isKeyWindow]) {
            [m_referenceWindow makeFirstResponder:m_referenceView];
        } else if (Now() - m_since > 30) {
            Fail("the reference window did not become key");
        }
        break;
    case kReference: {
        Scenario plain = s;
        plain.stopWhen = nullptr;
        if (!InputSettled(plain)) break;
        const double end = Now();
        const std::vector<SentProbe> sent = m_injector.Finish();
        result.reference = Measure(sent, m_inputStart, end, kViewReference, false);
        [m_referenceWindow orderOut:nil];
        m_phase = kNext;
        break;
    }
    case kNext:
        break;
    }
    if (m_phase == kNext) {
        const Result& r = m_results.back();
        if (r.ran && !r.name.empty())
            std::printf("  %zu events, stalls p99 %.1f ms max %.1f ms, latency p95 %.1f ms\n", r.app.sent,
                        r.app.stalls.p99, r.app.stalls.max, r.app.latency.p95);
        ++m_current;
        if (m_current >= m_scenarios.size()) {
            Finish();
            return;
        }
        BeginScenario();
    }
    m_busy = false;
}

std::string Json(const Figures& f) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "{\"count\":%zu,\"p50\":%.2f,\"p95\":%.2f,\"p99\":%.2f,\"max\":%.2f,\"over16\":%zu,\"over100\":%zu}",
                  f.count, f.p50, f.p95, f.p99, f.max, f.over16, f.over100);
    return text;
}

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out + "\"";
}

void Run::Report() {
    std::printf("\nresponsiveness (ms; stalls: the main thread's busy spans; latency: an event's sending to the end "
                "of its redraw)\n%s\n",
                m_setup.note.c_str());
    std::printf("%-20s %6s | %-33s | %-30s | %-22s | %-22s | %s\n", "scenario", "events",
                "stalls p50/p95/p99/max (>16)", "latency p50/p95/p99/max", "ref stalls p99/max",
                "ref latency p50/p95", "goals");
    bool missed = false, failed = false;
    std::string json = "{\"note\":" + JsonText(m_setup.note) + ",\"scenarios\":[";
    bool first = true;
    for (const Result& r : m_results) {
        if (r.name.empty()) {
            failed = failed || !r.ran;
            continue;
        }
        if (!r.ran) {
            failed = true;
            std::printf("%-20s FAILED: %s\n", r.name.c_str(), r.why.c_str());
        } else {
            const bool met = r.StallsMet() && r.LatencyMet();
            missed = missed || !met;
            const Figures& s = r.app.stalls;
            const Figures& l = r.app.latency;
            std::printf("%-20s %6zu | %6.1f %6.1f %6.1f %7.1f (%4zu) | %6.1f %6.1f %6.1f %7.1f | %8.1f %8.1f    | "
                        "%8.1f %8.1f    | %s%s\n",
                        r.name.c_str(), r.app.sent, s.p50, s.p95, s.p99, s.max, s.over16, l.p50, l.p95, l.p99, l.max,
                        r.reference.stalls.p99, r.reference.stalls.max, r.reference.latency.p50,
                        r.reference.latency.p95, met ? "met" : "MISSED",
                        r.app.noRedraw > 0 ? (" (" + std::to_string(r.app.noRedraw) + " without redraw)").c_str() : "");
        }
        json += std::string(first ? "" : ",") + "{\"name\":" + JsonText(r.name) + ",\"ran\":" +
                (r.ran ? "true" : "false") + ",\"events\":" + std::to_string(r.app.sent) +
                ",\"noRedraw\":" + std::to_string(r.app.noRedraw) + ",\"stalls\":" + Json(r.app.stalls) +
                ",\"latency\":" + Json(r.app.latency) + ",\"referenceStalls\":" + Json(r.reference.stalls) +
                ",\"referenceLatency\":" + Json(r.reference.latency) + ",\"met\":" +
                (r.ran && r.StallsMet() && r.LatencyMet() ? "true" : "false") + "}";
        first = false;
    }
    json += "]}";
    std::printf("RESPONSIVENESS_JSON %s\n", json.c_str());
    std::printf("goals: stalls p99 <= %.0f ms and max <= %.0f ms; key to redrawn selection p95 <= %.0f ms; slider "
                "step to first redrawn tile p95 <= %.0f ms: %s\n",
                kStallP99Goal, kStallMaxGoal, kKeyLatencyGoal, kSliderLatencyGoal,
                failed ? "a scenario FAILED" : (missed ? "MISSED" : "met"));
    std::fflush(stdout);
    m_exitCode = failed ? 2 : (missed ? 1 : 0);
}

void Run::Finish() {
    Report();
    // The application's own end would ask about the developed document.
    std::fflush(stdout);
    std::_Exit(m_exitCode);
}

} // namespace

} // namespace zmbench

namespace {

ZmResponsiveDriver* g_driver = nil;
zmbench::Run* g_run = nullptr;

} // namespace

@implementation ZmResponsiveDriver

+ (void)attachOnLaunch:(const zmbench::BenchSetup&)setup {
    if (g_driver != nil) return;
    g_driver = [[ZmResponsiveDriver alloc] init];
    g_run = new zmbench::Run(setup);
    [[NSNotificationCenter defaultCenter] addObserver:g_driver
                                             selector:@selector(applicationDidFinishLaunching:)
                                                 name:NSApplicationDidFinishLaunchingNotification
                                               object:nil];
}

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
    (void)notification;
    if (m_timer != nil) return;
    zmdrive::ExitOnUncaughtException(2);
    g_run->Start();
    m_timer = zmdrive::NewTicker(self, @selector(tick:), 0.02);
}

- (void)tick:(NSTimer*)timer {
    (void)timer;
    g_run->Tick();
}

@end
