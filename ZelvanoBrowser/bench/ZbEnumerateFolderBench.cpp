// The file-system data source's folder enumeration over 550 and 5 000 small
// JPEG-named files (warm: the folder was listed once before), next to
// `find DIR -maxdepth 1 -printf '%T@ %s %p\n'` over the same folder, spawned
// in the same run, which reads the same entries, times and sizes. Each
// figure is the best of the iterations; the ratio is what counts on a shared
// machine. Goal (not a gate): about 100 ms for 550 and 1 s for 5 000 entries
// on two cores.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "XpTestSupport.h"
#include "ZbContentsNotification.h"
#include "ZbContentsNotificationSender.h"
#include "ZbContentsTree.h"
#include "ZbDatabaseAccessorFileSystem.h"
#include "ZbUrl.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs find over the folder and reads all it prints: false when it failed.
bool RunFind(const std::string& folder) {
    const std::string command = "find '" + folder + "' -maxdepth 1 -printf '%T@ %s %p\\n'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char buffer[65536];
    while (std::fread(buffer, 1, sizeof buffer, pipe) > 0) {
    }
    return ::pclose(pipe) == 0;
}

void BM_EnumerateFolder(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    xptest::TempDir dir;
    const std::vector<unsigned char> bytes(64, 0xFF);
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%05d.JPG", i);
        if (!xptest::WriteFile(dir.file(name), bytes)) {
            state.SkipWithError("cannot write the folder");
            return;
        }
    }
    ZbContentsNotificationSender sender;
    ZbContentsTree tree;
    ZbDatabaseAccessorFileSystem accessor(nullptr, &sender, &tree);
    const XpString url = ZbPathToUrl(XpString(dir.path().c_str()));
    if (tree.AddContents(url) != ZB_OK) {
        state.SkipWithError("cannot add the folder");
        return;
    }
    const XpSharedPtr<ZbContents> folder = tree.FindContents(url);
    // Warm: the folder's entries and the file times are in the system's
    // caches, for both sides.
    accessor.EnumerateFolder(folder, 0);
    if (!RunFind(dir.path())) {
        state.SkipWithError("find failed");
        return;
    }

    double bestEnumeration = 1e9, bestFind = 1e9;
    for (auto _ : state) {
        // Every round starts from an empty folder node, so that each file
        // gets a new node as on a first visit.
        (void)folder->ClearChildren();
        const auto start = std::chrono::steady_clock::now();
        accessor.EnumerateFolder(folder, 0);
        const double enumeration = SecondsSince(start);
        const auto findStart = std::chrono::steady_clock::now();
        if (!RunFind(dir.path())) {
            state.SkipWithError("find failed");
            return;
        }
        const double find = SecondsSince(findStart);
        bestEnumeration = std::min(bestEnumeration, enumeration);
        bestFind = std::min(bestFind, find);
        state.SetIterationTime(enumeration);
    }
    if (folder->GetChildren()->size() != static_cast<size_t>(files)) state.SkipWithError("files missing");
    state.counters["enumeration_ms"] = bestEnumeration * 1e3;
    state.counters["find_ms"] = bestFind * 1e3;
    state.counters["enumeration_vs_find"] = bestEnumeration / bestFind;
}

BENCHMARK(BM_EnumerateFolder)->Arg(550)->Arg(5000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
