// One drawing pass of the browser pane's report view (200 cells, 40 of them
// in view) on a private X server: with the text cache warm from the pass
// before, against the same pass with the cache emptied first, so every
// label and value is laid out again, in the same run.
#import <AppKit/AppKit.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BrowserMainView.h"
#include "BrowserMainViewController.h"
#include "BrowserScrollView.h"
#include "TextCaches.h"
#include "XpAutoreleasePool.h"
#include "ZbCellTestKit.h"
#include "ZbRecordingCore.h"
#include "ZbUIObjectLayout.h"
#include "ZmApplication.h"
#include "ZmTestKit.h"

namespace {

constexpr int kCells = 200;
constexpr int kVisibleCells = 40;

// The pane in its scroll view in a window, in the report view, with 200
// files; the scroll view is as high as 40 rows.
struct Scene {
    NSWindow* window = nil;
    BrowserMainView* view = nil;
    NSTextField* status = nil;
    zbtest::RecordingCore core;
    std::unique_ptr<BrowserMainViewController> bridge;
    bool ready = false;

    Scene() {
        if (zmtest::StartApplication([ZmApplication class]) == nil) return;
        ZbUIObjectLayout::Initialize();
        window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 1200, 1000)
                                             styleMask:NSBorderlessWindowMask
                                               backing:NSBackingStoreBuffered
                                                 defer:NO];
        BrowserScrollView* scroll = [[[BrowserScrollView alloc] initWithFrame:NSMakeRect(0, 0, 1200, 1000)] autorelease];
        [scroll setHasVerticalScroller:YES];
        const NSSize inside = [scroll contentSize];
        view = [[BrowserMainView alloc] initWithFrame:NSMakeRect(0, 0, inside.width, inside.height)];
        [scroll setDocumentView:view];
        scroll->m_mainView = view;
        [[window contentView] addSubview:scroll];
        [view awakeFromNib];
        status = [[NSTextField alloc] initWithFrame:NSMakeRect(0, 0, 100, 20)];
        bridge.reset(new BrowserMainViewController(&core, view, status, nil));
        [view setController:bridge.get()];
        [view headerInitialize];
        bridge->ApplyTableColumns();
        bridge->SetViewMode(zbViewModeReport);
        // Rows as high as a 40th of the pane's inside.
        const int row = static_cast<int>([[scroll contentView] bounds].size.height) / kVisibleCells;
        bridge->SetUIObjectSize(XpSize(row, row));
        bridge->Clear();
        ZbContentsSet set;
        for (int i = 0; i < kCells; ++i) set.insert(zbtest::FileNode("IMG_" + std::to_string(1000 + i) + ".JPG"));
        bridge->OnContentsNotification(XpSharedPtr<ZbContentsNotification>(
            new ZbContentsNotification(zbNotifyEnumeration, zbEnumerationCompleted, XpSharedPtr<ZbContents>(),
                                       ZbContentsSetPtr(new ZbContentsSet(set)), 0)));
        [window orderFront:nil];
        ready = bridge->GetUIObjectCount() == kCells;
    }
};

Scene& TheScene() {
    static Scene* scene = new Scene();
    return *scene;
}

void DrawPass(benchmark::State& state, bool emptyCacheFirst) {
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("no private X server");
        return;
    }
    BrowserMainView* view = scene.view;
    for (auto _ : state) {
        XpAutoreleasePool pool;
        if (emptyCacheFirst) [view textCaches]->Clear();
        [view lockFocus];
        [view drawRect:[view visibleRect]];
        [view unlockFocus];
    }
    state.counters["cached_layouts"] = static_cast<double>([view textCaches]->GetCount());
}

void BM_ReportPassWarmTextCache(benchmark::State& state) {
    DrawPass(state, false);
}
BENCHMARK(BM_ReportPassWarmTextCache)->Unit(benchmark::kMillisecond);

// The reference: every text laid out again.
void BM_ReportPassColdTextCache(benchmark::State& state) {
    DrawPass(state, true);
}
BENCHMARK(BM_ReportPassColdTextCache)->Unit(benchmark::kMillisecond);

} // namespace
