// One reporting poll of the folder watcher over 5,000 unchanged files against
// a plain readdir + stat loop over the same folder, in the same run.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "XpDirWatchDog.h"

namespace {

// Times one reporting poll of an unchanged folder and, as a yardstick, a bare directory walk with
// a stat of each entry. Both cases share one temporary folder that the first caller creates, so
// making the files stays outside the timed loops. The watcher case takes its snapshot first and
// then calls the scan directly on the benchmark thread, with no watch thread started; a counting
// callback turns any report into a failed run.
const int kFiles = 5000;

class Quiet : public XpDirWatchDogCallbackInterface {
public:
    int OnAdded(const XpString&) override { return ++m_reports; }
    int OnRemoved(const XpString&) override { return ++m_reports; }
    int OnChanged(const XpString&) override { return ++m_reports; }
    int OnFolderRemoved(const XpString&) override { return ++m_reports; }
    int OnRetryPending() override { return 0; }
    int m_reports = 0;
};

// A folder of kFiles small files below $TMPDIR, made once, removed at exit.
const std::string& Folder() {
    static std::string path;
    if (path.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/XpDirWatchDogBench.XXXXXX";
        char* made = mkdtemp(&base[0]);
        path = made ? made : "";
        for (int i = 0; i < kFiles && made; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/IMG_%05d.JPG", i);
            FILE* f = std::fopen((path + name).c_str(), "wb");
            if (f) {
                std::fwrite(name, 1, static_cast<size_t>(i % 200), f);
                std::fclose(f);
            }
        }
        // The handler is registered after path is constructed, so it runs before path is destroyed
        // and can still read it; being static, path needs no capture.
        std::atexit([] {
            std::string cmd = "rm -rf '" + path + "'";
            if (std::system(cmd.c_str()) != 0)
                std::fprintf(stderr, "could not remove %s\n", path.c_str());
        });
    }
    return path;
}

void BM_DirWatchDogScan(benchmark::State& state) {
    Quiet quiet;
    XpDirWatchDog w(Folder().c_str(), &quiet, 2000);
    // Without this snapshot the first timed poll would find 5,000 unknown entries and report them
    // all as added, instead of comparing stamps.
    if (w.InitialScan() != 0) {
        state.SkipWithError("scan failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(w.Scan(true));
    if (quiet.m_reports != 0)
        state.SkipWithError("unexpected reports");
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_DirWatchDogScan)->Unit(benchmark::kMillisecond);

void BM_ReaddirStatReference(benchmark::State& state) {
    const std::string& folder = Folder();
    for (auto _ : state) {
        DIR* d = opendir(folder.c_str());
        long long sum = 0;
        while (struct dirent* e = readdir(d)) {
            // The watcher's enumeration leaves these two out as well, so both cases look at the
            // same 5,000 entries.
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            struct stat st;
            if (stat((folder + "/" + e->d_name).c_str(), &st) == 0)
                sum += st.st_size + st.st_mtime + st.st_ctime;
        }
        closedir(d);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ReaddirStatReference)->Unit(benchmark::kMillisecond);

} // namespace
