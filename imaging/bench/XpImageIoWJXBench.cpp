// Thumbnails of raw files: ReadThumbnail over 200 small developed raw files
// (".wj2" written by the raw writer from a synthetic sensor file; each read
// parses the tag set, decodes the 160 x 120 JPEG, opens the file in the raw
// engine for the mosaic's aspect and crops). Reference in the same run: the
// djpeg program decoding the same 200 embedded thumbnails (extracted to
// files beforehand), output discarded, process start included.
#include "XpImageIoWJX.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "WjxBuilder.h"

// Builds one developed raw file, copies it and its embedded thumbnail out 200 times, and times
// reading the thumbnails through XpImageIoWJX against starting djpeg on each extracted JPEG. Both
// benchmarks share the files of TheFixture, which the first one to run creates before its timed
// loop. One iteration walks the whole set, so a reported time is for 200 thumbnails.
extern char** environ;

namespace {

constexpr int kFiles = 200;

struct Fixture {
    std::string dir;
    std::vector<std::string> raws, thumbs;
    bool ok = false;
};

// The lambda runs once, on the first call. Every early return leaves ok false, and the failed
// result is kept rather than tried again, so both benchmarks skip.
Fixture& TheFixture() {
    static Fixture fx = [] {
        Fixture f;
        const char* t = std::getenv("TMPDIR");
        f.dir = std::string(t && *t ? t : "/tmp") + "/xp_wjx_bench_" + std::to_string(getpid());
        ::mkdir(f.dir.c_str(), 0700);
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.modelIndex = 7;
        plan.width = 96;
        plan.height = 64;
        const std::string source = f.dir + "/src.wjx", base = f.dir + "/base.wj2";
        if (!rawtest::WriteBytes(source, rawtest::BuildWjx(plan).bytes)) return f;
        XpDevelopmentParameters parameters;
        XpImageIoWJX io;
        if (io.WriteWj2(XpString(source.c_str()), &parameters, 1, 0, 0, XpString(base.c_str()), nullptr, nullptr) != 0)
            return f;
        const std::vector<uint8_t> bytes = rawtest::ReadBytes(base);
        XpSharedPtr<XpTiffTagManager> tags = io.ReadTags(XpString(base.c_str()));
        uint32_t at = 0, length = 0;
        // Directory 1 describes the thumbnail; TIFF tags 513 and 514 give its offset and byte
        // count. Widening the offset to size_t keeps the sum from wrapping at 32 bits before it is
        // compared with the file size.
        if (tags == nullptr || !tags->GetIFD(1) || XpImageIo::GetTagUInt(tags->GetIFD(1), 513, &at, false) != 0 ||
            XpImageIo::GetTagUInt(tags->GetIFD(1), 514, &length, false) != 0 || size_t(at) + length > bytes.size())
            return f;
        // The JPEG proper: up to its end-of-image marker.
        size_t end = at + 2;
        while (end + 1 < size_t(at) + length && !(bytes[end] == 0xFF && bytes[end + 1] == 0xD9)) ++end;
        // When the scan stops on a marker, end is at its 0xFF, so adding 2 keeps both marker
        // bytes: with at = 1000 and the marker at 5000, bytes 1000 to 5001 are copied.
        const std::vector<uint8_t> jpeg(bytes.begin() + at, bytes.begin() + long(end + 2));
        for (int i = 0; i < kFiles; ++i) {
            f.raws.push_back(f.dir + "/f" + std::to_string(i) + ".wj2");
            f.thumbs.push_back(f.dir + "/t" + std::to_string(i) + ".jpg");
            if (!rawtest::WriteBytes(f.raws.back(), bytes) || !rawtest::WriteBytes(f.thumbs.back(), jpeg)) return f;
        }
        f.ok = true;
        return f;
    }();
    return fx;
}

void BM_WjxReadThumbnail200(benchmark::State& state) {
    Fixture& fx = TheFixture();
    if (!fx.ok) {
        state.SkipWithError("fixture");
        return;
    }
    for (auto _ : state) {
        for (const std::string& path : fx.raws) {
            // A new reader for each file, so nothing held in the object carries over and its
            // construction is part of the time.
            XpImageIoWJX io;
            XpPixmapBase* p = io.ReadThumbnail(XpString(path.c_str()));
            if (!p) {
                state.SkipWithError("thumbnail not read");
                return;
            }
            benchmark::DoNotOptimize(p->GetWidth());
            // The caller owns the returned pixmap; freeing it is timed too.
            delete p;
        }
    }
}
BENCHMARK(BM_WjxReadThumbnail200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceDjpeg200(benchmark::State& state) {
    Fixture& fx = TheFixture();
    if (!fx.ok) {
        state.SkipWithError("fixture");
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Applied in the child only: its descriptor 1 becomes /dev/null. One action list serves every
    // spawn, so it is destroyed after the loop or on failure.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char djpeg[] = "djpeg";
    for (auto _ : state) {
        for (const std::string& path : fx.thumbs) {
            // argv takes pointers to non-const char, hence the writable copy of the path.
            std::string p = path;
            char* argv[] = {djpeg, &p[0], nullptr};
            pid_t pid;
            int status = 0;
            // Waiting here runs the children one after another. WEXITSTATUS has a meaning only
            // once WIFEXITED holds, so the order of the tests matters.
            if (posix_spawnp(&pid, "djpeg", &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
                !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                state.SkipWithError("djpeg failed");
                posix_spawn_file_actions_destroy(&actions);
                return;
            }
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}
// Wall time is needed because the decoding happens in child processes, whose CPU time is not this
// process's own.
BENCHMARK(BM_ReferenceDjpeg200)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
