// What the flushes of a save cost: a WJX file of camera size (3008 x 2000
// photosites, 12 MB) saved in place through the raw engine, and a settings
// tree of configuration size (200 entries) saved as a property list, each
// with the two fsync calls (file and folder, /sync:1) and without them
// (/sync:0, the calls replaced by no-ops), side by side. Wall-clock time:
// the flushes wait for the disk, not the processor. Few iterations: each
// synced save writes to the disk for real.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "PlatformReplaceFile.h"
#include "WJX.h"
#include "WjxBuilder.h"
#include "XpIniElement.h"

namespace {

// The benchmark's folder with its two files, removed at exit.
struct Folder {
    std::string path;
    Folder() {
        const char* t = std::getenv("TMPDIR");
        path = std::string(t && *t ? t : "/tmp") + "/xp_save_bench_" + std::to_string(getpid());
        ::mkdir(path.c_str(), 0700);
    }
    ~Folder() {
        ::unlink((path + "/camera.wjx").c_str());
        ::unlink((path + "/config.xml").c_str());
        ::rmdir(path.c_str());
    }
};

std::string BenchFolder() {
    static const Folder folder;
    return folder.path;
}

int NoFsync(int) { return 0; }

// Installs no-op flushes for the benchmark's lifetime when `sync` is false.
struct SyncChoice {
    explicit SyncChoice(bool sync) {
        static const platform_layer::ReplaceSystemCalls noSync = {NoFsync, ::rename};
        if (!sync) platform_layer::SetReplaceSystemCalls(&noSync);
    }
    ~SyncChoice() { platform_layer::SetReplaceSystemCalls(nullptr); }
};

void BM_WjxSaveInPlace(benchmark::State& state) {
    const std::string path = BenchFolder() + "/camera.wjx";
    static const bool made = [&] {
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.width = 3008;
        plan.height = 2000;
        return rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes);
    }();
    voxa_tavik::WJX raw;
    if (!made || raw.Open(path.c_str()) != 0) {
        state.SkipWithError("fixture");
        return;
    }
    SyncChoice choice(state.range(0) != 0);
    int turns = 0;
    for (auto _ : state) {
        raw.SetOrientation(++turns % 4);
        if (raw.Save(nullptr, 0) != 0) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.GetFileSize()));
}
BENCHMARK(BM_WjxSaveInPlace)->ArgName("sync")->Arg(1)->Arg(0)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SettingsSave(benchmark::State& state) {
    const std::string path = BenchFolder() + "/config.xml";
    XpIniDict* root = XpIniDict::CreateRoot();
    for (int i = 0; i < 200; ++i) {
        root->Add(XpString(("Value" + std::to_string(i)).c_str()), XpIniElement::kInt, i * 37);
    }
    SyncChoice choice(state.range(0) != 0);
    for (auto _ : state) {
        if (root->Save(path.c_str()) != 0) {
            state.SkipWithError("save failed");
            break;
        }
    }
    XpIniDict::DeleteRoot(root);
}
BENCHMARK(BM_SettingsSave)->ArgName("sync")->Arg(1)->Arg(0)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
