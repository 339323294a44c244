// The browser pane's view model over a folder of 5,000 files: a relayout of
// every cell (thumbnail view), the visible-cell update that walks every cell
// (detail view, a screenful visible), and a completed enumeration (cells
// rebuilt, sorted by name, laid out, tags requested). Each is timed beside a
// plain loop of 5,000 rectangle intersection tests in the same iterations;
// the counters are the mean times and the ratio to that loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "ZbCellTestKit.h"
#include "ZbCore.h"
#include "ZbUIView.h"

namespace {

constexpr int kCells = 5000;

// A core that takes the requests and does nothing with them.
class IdleCore : public ZbCore {
public:
    IdleCore() : ZbCore(WithoutParts()) {}
    int RequestData(const ZbContentsListPtr&, const std::vector<ZbDataRequest>&) override { return 0; }
    void HurryUp(const ZbContentsListPtr&) override {}
    void CancelCommands(const XpSharedPtr<ZbContents>&, const std::vector<int>&) override {}
};

// A pane that draws nothing and never scrolls.
class IdleView : public ZbUIView {
public:
    explicit IdleView(ZbCore* core) : ZbUIView(core) {}
    void Redraw(bool) override {}
    void OpenFile(const XpString&) override {}
    void ScrollToX(int) override {}
    int GetScrollX() override { return 0; }
    void ScrollToY(int) override {}
    int GetScrollY() override { return 0; }
    void RestartEnumeration() override {}
    using ZbUIView::Relayout;
};

XpSharedPtr<ZbContentsNotification> TheEnumeration() {
    static const XpSharedPtr<ZbContentsNotification> notification = [] {
        XpSharedPtr<ZbContentsSet> set(new ZbContentsSet);
        for (int i = 0; i < kCells; ++i)
            set->insert(zbtest::FileNode("IMG_" + std::to_string((i * 7919) % 100000) + (i % 3 ? ".JPG" : ".wjx"),
                                         i % 3 ? zbFileJpeg : zbFileWjx));
        return XpSharedPtr<ZbContentsNotification>(new ZbContentsNotification(
            zbNotifyEnumeration, zbEnumerationCompleted, XpSharedPtr<ZbContents>(), XpStaticPtrCast<const ZbContentsSet>(set), 0));
    }();
    return notification;
}

// The reference: 5,000 rectangle tests against an area, as a layout or a
// visible-cell walk makes per cell.
const std::vector<XpRect>& Rects() {
    static const std::vector<XpRect> rects = [] {
        std::vector<XpRect> r;
        for (int i = 0; i < kCells; ++i) r.push_back(XpRect(0, i * 100, 800, i * 100 + 100));
        return r;
    }();
    return rects;
}

int PlainLoop(const XpRect& area) {
    int met = 0;
    for (const XpRect& rect : Rects()) met += rect.Intersects(area) ? 1 : 0;
    return met;
}

template <class F>
double Seconds(F&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times `step` beside the plain loop; counters: mean times and their ratio.
template <class F>
void Beside(benchmark::State& state, F&& step) {
    double measured = 0, plain = 0;
    int met = 0;
    for (auto _ : state) {
        measured += Seconds(step);
        plain += Seconds([&] { met += PlainLoop(XpRect(0, 250000, 800, 250600)); });
        benchmark::DoNotOptimize(met);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["view_ms"] = measured * 1e3 / runs;
    state.counters["rect_loop_ms"] = plain * 1e3 / runs;
    state.counters["view_to_rect_loop_time_ratio"] = measured / plain;
}

// A view showing the folder in `mode`, 800 x 600 visible.
struct Pane {
    IdleCore core;
    IdleView view{&core};
    explicit Pane(int mode) {
        view.SetFontHeight(12);
        view.SetUIObjectSize(XpSize(100, 100));
        view.SetViewMode(mode);
        view.SetVisibleViewRect(XpRect(0, 0, 800, 600));
        view.Clear();
        view.OnContentsNotification(TheEnumeration());
    }
};

void BM_RelayoutThumbnails(benchmark::State& state) {
    Pane pane(zbViewModeThumbnail);
    Beside(state, [&] { pane.view.Relayout(); });
}

void BM_UpdateVisibleCells(benchmark::State& state) {
    Pane pane(zbViewModeDetail);
    int top = 0;
    Beside(state, [&] {
        top = (top + 600) % 400000;
        pane.view.UpdateVisibleUIObjects(XpRect(0, top, 800, top + 600));
    });
}

void BM_CompletedEnumeration(benchmark::State& state) {
    Pane pane(zbViewModeThumbnail);
    Beside(state, [&] { pane.view.OnContentsNotification(TheEnumeration()); });
}

} // namespace

BENCHMARK(BM_RelayoutThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpdateVisibleCells)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompletedEnumeration)->Unit(benchmark::kMillisecond)->UseRealTime();
