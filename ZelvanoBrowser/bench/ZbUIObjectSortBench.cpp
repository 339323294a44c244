// Sorting the browser pane's cells: a stable sort of 5,000 cells by file
// name and by F-number, each timed beside the same stable sort of the bare
// values (the names with the same natural-order comparison, the numbers
// with <) in the same iterations; the counters are the mean times and
// their ratio. The ratio is what the cells cost on top of the
// comparison itself: node and shared-pointer locks, string copies.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "XpPathUtil.h"
#include "ZbCellTestKit.h"
#include "ZbUIObjectCompare.h"
#include "ZbUIObjectLayout.h"
#include "ZbViewTypes.h"

namespace {

constexpr int kCells = 5000;

typedef XpSharedPtr<ZbUIObject> CellPtr;

struct Folder {
    std::vector<CellPtr> cells;  // in folder (byte) order
    std::vector<XpString> names;
    std::vector<double> fNumbers;
};

// Camera-like names in mixed case with counters of different widths, and
// F-numbers from a few lenses' stops, a tenth of the files without one.
const Folder& TheFolder() {
    static const Folder folder = [] {
        // SetTags keeps the report view's columns only; F-number is one.
        ZbUIObjectLayout::SetColumnIds(zbViewModeReport, {zbColumnFileName, zbColumnFNumber});
        Folder f;
        std::mt19937 random(5000);
        const char* prefixes[] = {"IMG_", "img_", "DSC", "P", "Holiday "};
        const uint32_t stops[] = {14, 18, 20, 28, 40, 56, 80, 110, 160, 220};
        for (int i = 0; i < kCells; ++i) {
            const std::string name = prefixes[random() % 5] + std::to_string(random() % 20000) + "_" +
                                     std::to_string(i) + (random() % 2 ? ".JPG" : ".wjx");
            XpSharedPtr<ZbContents> node = zbtest::FileNode(name);
            double fNumber = 0.0;
            std::vector<tifffix::Entry> exif;
            tifffix::TiffBuilder b(false);
            if (random() % 10 != 0) {
                const uint32_t stop = stops[random() % 10];
                exif.push_back(b.Rational(zbColumnFNumber, {{stop, 10}}));
                fNumber = stop / 10.0;
            }
            if (!zbtest::StoreTags(node, b, {}, exif)) std::abort();
            f.cells.push_back(zbtest::Cell(node));
            f.names.push_back(name.c_str());
            f.fNumbers.push_back(fNumber);
        }
        return f;
    }();
    return folder;
}

template <class F>
double Seconds(F&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times a stable sort of the cells by `key` beside a stable sort of the
// bare values with `less`; counters: mean times and their ratio.
template <class T, class Less>
void SortBeside(benchmark::State& state, int key, const std::vector<T>& values, Less less, const std::string& bare) {
    const Folder& folder = TheFolder();
    double cells = 0, plain = 0;
    for (auto _ : state) {
        std::vector<CellPtr> sorted = folder.cells;
        std::vector<T> copy = values;
        cells += Seconds([&] { std::stable_sort(sorted.begin(), sorted.end(), ZbUIObjectCompareBinary(key, true)); });
        plain += Seconds([&] { std::stable_sort(copy.begin(), copy.end(), less); });
        benchmark::DoNotOptimize(sorted.data());
        benchmark::DoNotOptimize(copy.data());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["cells_ms"] = cells * 1e3 / runs;
    state.counters[bare + "_ms"] = plain * 1e3 / runs;
    state.counters["cells_to_" + bare + "_time_ratio"] = cells / plain;
}

void BM_SortCellsByName(benchmark::State& state) {
    SortBeside(state, zbColumnFileName, TheFolder().names,
               [](const XpString& a, const XpString& b) { return XpPathCompareNames(a, b) < 0; }, "names");
}

void BM_SortCellsByFNumber(benchmark::State& state) {
    SortBeside(state, zbColumnFNumber, TheFolder().fNumbers, [](double a, double b) { return a < b; }, "doubles");
}

} // namespace

BENCHMARK(BM_SortCellsByName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortCellsByFNumber)->Unit(benchmark::kMillisecond)->UseRealTime();
