// Tone-curve tables: a full 65536-entry 16-bit rebuild after a point change,
// next to a request of the current table (what every later converter call
// costs) and a plain straight-line fill of the same table as the floor of any
// rebuild (memory traffic only).
#include <benchmark/benchmark.h>

#include <vector>

#include "XpToneCurve.h"

namespace {

void BuildCurve(XpToneCurve& c) {
    c.InsertControlPoint(XpToneCurve::Point(0.2, 0.15));
    c.InsertControlPoint(XpToneCurve::Point(0.5, 0.6));
    c.InsertControlPoint(XpToneCurve::Point(0.8, 0.9));
}

void BM_ToneCurveLUT16Rebuild(benchmark::State& state) {
    XpToneCurve c;
    BuildCurve(c);
    const XpToneCurve::Point p = *c.GetControlPoint(2);
    for (auto _ : state) {
        c.SetControlPoint(2, p); // stale
        benchmark::DoNotOptimize(c.GetLUT16(65536));
    }
}
BENCHMARK(BM_ToneCurveLUT16Rebuild)->Unit(benchmark::kMicrosecond);

void BM_ToneCurveLUT16Current(benchmark::State& state) {
    XpToneCurve c;
    BuildCurve(c);
    c.GetLUT16(65536);
    for (auto _ : state)
        benchmark::DoNotOptimize(c.GetLUT16(65536));
}
BENCHMARK(BM_ToneCurveLUT16Current)->Unit(benchmark::kMicrosecond);

// Reference: one straight line over 65536 entries.
void BM_ReferenceLinearFill65536(benchmark::State& state) {
    std::vector<unsigned short> table(65536);
    for (auto _ : state) {
        for (int k = 0; k < 65536; ++k)
            table[k] = static_cast<unsigned short>(k * (65535.0 / 65536.0));
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReferenceLinearFill65536)->Unit(benchmark::kMicrosecond);

} // namespace
