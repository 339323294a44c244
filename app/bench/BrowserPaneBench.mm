// One drawing pass of the browser pane's report view (200 cells, 40 of them
// in view, each file with a camera's tags) on a private X server: with the
// text cache warm from the pass before, against the same pass with the
// cache emptied first, so every label and value is laid out again, in the
// same run.
#import <AppKit/AppKit.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "BrowserMainView.h"
#include "BrowserMainViewController.h"
#include "TextCaches.h"
#include "TiffFixtures.h"
#include "XpAutoreleasePool.h"
#include "XpTiffTagManager.h"
#include "ZbCellTestKit.h"
#include "ZbRecordingCore.h"
#include "ZbUIObjectLayout.h"
#include "ZmApplication.h"
#include "ZmTestKit.h"

namespace {

constexpr int kCells = 200;
constexpr int kVisibleCells = 40;

// The tags a camera writes into file `i`: a time taken of its own, and the
// exposure settings and camera model shared by runs of files, as in a
// folder of one camera's pictures.
bool StoreCameraTags(const XpSharedPtr<ZbContents>& node, int i) {
    static const uint32_t kFNumbers[] = {28, 40, 56, 80};
    static const uint32_t kExposures[] = {60, 125, 250, 500, 1000};
    static const uint16_t kIsos[] = {100, 200, 400};
    char taken[32];
    snprintf(taken, sizeof(taken), "2026:05:%02d %02d:%02d:%02d", 1 + i / 96, (i / 4) % 24, (7 * i) % 60, i % 60);
    tifffix::TiffBuilder b(false);
    return zbtest::StoreTags(node, b, {b.Ascii(271, "Maker"), b.Ascii(272, i % 3 == 0 ? "Model Two" : "Model One")},
                             {b.Rational(XP_TIFF_TAG_EXPOSURE_TIME, {{1, kExposures[i % 5]}}),
                              b.Rational(33437, {{kFNumbers[(i / 5) % 4], 10}}), b.Short(34855, {kIsos[(i / 20) % 3]}),
                              b.Ascii(36867, taken)});
}

// The pane in its scroll view in a window, in the report view, with 200
// files carrying camera tags; the scroll view is as high as 40 rows.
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
        view = zmtest::AddBrowserPane(window, NSMakeRect(0, 0, 1200, 1000), [BrowserMainView class]);
        if (view == nil) return;
        NSScrollView* scroll = [view enclosingScrollView];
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
        for (int i = 0; i < kCells; ++i) {
            XpSharedPtr<ZbContents> node = zbtest::FileNode("IMG_" + std::to_string(1000 + i) + ".JPG");
            if (!StoreCameraTags(node, i)) return;
            set.insert(node);
        }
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
    auto pass = [view] {
        [view lockFocus];
        [view drawRect:[view visibleRect]];
        [view unlockFocus];
    };
    {
        // The warm case starts warm: one pass fills the cache.
        XpAutoreleasePool pool;
        if (!emptyCacheFirst) pass();
    }
    for (auto _ : state) {
        XpAutoreleasePool pool;
        if (emptyCacheFirst) [view textCaches]->Clear();
        pass();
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
