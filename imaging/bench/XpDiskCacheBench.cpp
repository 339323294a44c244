// Disk cache: indexing a 20,000-slot cache file against reading the whole
// file the way cat does (and against cat itself), and one entry's look-up and
// read after loading against a plain read of its 8192-byte slot. The file is
// read once first, so every run finds it in the page cache.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "XpDiskCache.h"

extern char** environ;

namespace {

const int kSlots = 20000;
const long long kSlotSize = XP_DISKCACHE_SLOT_SIZE;

// CPU time of all threads of the process (the loader's included), for
// comparisons on a busy machine where wall time depends on the neighbours.
double ProcessCpuSeconds() {
    struct timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Reads the whole file in 128 KiB blocks, as cat does; the bytes read.
long long ReadWhole(const std::string& path) {
    static std::vector<char> buffer(128 * 1024);
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    long long total = 0;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += n;
    ::close(fd);
    return total;
}

// A cache file of kSlots valid entries (types "T0" ...) for one source file,
// made once per run in a folder of its own.
struct Fixture {
    std::string folder, source, cache;

    Fixture() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/xp-diskcache-bench.XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (!mkdtemp(name.data()))
            std::abort();
        folder = name.data();
        source = folder + "/pic.jpg";
        cache = folder + "/cache";
        FILE* s = std::fopen(source.c_str(), "wb");
        if (!s || std::fputs("x", s) < 0 || std::fclose(s) != 0)
            std::abort();
        struct stat st;
        if (::stat(source.c_str(), &st) != 0)
            std::abort();

        FILE* f = std::fopen(cache.c_str(), "wb");
        if (!f)
            std::abort();
        std::vector<unsigned char> slot(kSlotSize);
        for (int i = 0; i < kSlots; ++i) {
            std::memset(slot.data(), 0, slot.size());
            xpDiskCacheHeader* h = reinterpret_cast<xpDiskCacheHeader*>(slot.data());
            std::snprintf(h->path, sizeof(h->path), "%s", source.c_str());
            std::snprintf(h->type, sizeof(h->type), "T%d", i);
            h->ctime = st.st_ctim.tv_sec;
            h->mtime = st.st_mtim.tv_sec;
            h->length = 4000;
            std::memset(slot.data() + XP_DISKCACHE_HEADER_SIZE, i & 0xFF, 4000);
            if (std::fwrite(slot.data(), 1, slot.size(), f) != slot.size())
                std::abort();
        }
        if (std::fclose(f) != 0)
            std::abort();
        (void)ReadWhole(cache);  // into the page cache
    }
    ~Fixture() {
        ::unlink(cache.c_str());
        ::unlink(source.c_str());
        ::rmdir(folder.c_str());
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// A cache whose loader's end can be seen at once (look-ups poll every 50 ms,
// too coarse to time the loader by).
class WatchedCache : public XpDiskCache {
public:
    explicit WatchedCache(const XpString& path) : XpDiskCache(path) {}
    bool Loaded() {
        XpSingleLock lock(&m_csIndex);
        return m_loaded;
    }
    size_t Entries() {
        XpSingleLock lock(&m_csIndex);
        return m_index.size();
    }
};

// Timed from the construction (which starts the loader) until the index is
// complete; the destruction of the cache is left out.
void BM_DiskCacheLoaderIndexes20000Slots(benchmark::State& state) {
    Fixture& fx = TheFixture();
    double cpu = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        WatchedCache cache(fx.cache.c_str());
        while (!cache.Loaded()) usleep(1000);
        const auto end = std::chrono::steady_clock::now();
        cpu += ProcessCpuSeconds() - cpuStart;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (cache.Entries() != static_cast<size_t>(kSlots)) {
            state.SkipWithError("index incomplete");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSlots * kSlotSize);
    state.counters["process_cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DiskCacheLoaderIndexes20000Slots)->Unit(benchmark::kMillisecond)->UseManualTime();

// Reference: the read loop of cat over the same file.
void BM_ReferenceCatReadLoop(benchmark::State& state) {
    Fixture& fx = TheFixture();
    double cpu = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        if (ReadWhole(fx.cache) != kSlots * kSlotSize) {
            state.SkipWithError("short read");
            break;
        }
        cpu += ProcessCpuSeconds() - cpuStart;
    }
    state.SetBytesProcessed(state.iterations() * kSlots * kSlotSize);
    state.counters["process_cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReferenceCatReadLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the cat program itself, output to /dev/null (process start
// included).
void BM_ReferenceCatProcess(benchmark::State& state) {
    Fixture& fx = TheFixture();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string path = fx.cache;
    char cat[] = "cat";
    char* argv[] = {cat, &path[0], nullptr};
    for (auto _ : state) {
        pid_t pid;
        int status = 0;
        if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("cat failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(BM_ReferenceCatProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// One entry after loading: OpenEntry (look-up, slot load, validity test),
// Open and Read of its data.
void BM_DiskCacheOpenEntryAndRead(benchmark::State& state) {
    Fixture& fx = TheFixture();
    WatchedCache cache(fx.cache.c_str());
    while (!cache.Loaded()) usleep(1000);
    const XpString source(fx.source.c_str());
    const XpString type("T12345");
    std::vector<unsigned char> data(XP_DISKCACHE_DATA_SIZE);
    for (auto _ : state) {
        XpSharedPtr<XpDiskCacheFile> f = cache.OpenEntry(source, type, true);
        long long got = 0;
        if (f.get() == nullptr || f->Open(XP_FILE_READ) != 0 ||
            f->Read(data.data(), static_cast<long long>(data.size()), &got) != 0 || got != 4000) {
            state.SkipWithError("entry not readable");
            break;
        }
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_DiskCacheOpenEntryAndRead)->Unit(benchmark::kMicrosecond);

// Reference: a plain positioned read of the same 8192-byte slot.
void BM_ReferencePlainSlotRead(benchmark::State& state) {
    Fixture& fx = TheFixture();
    int fd = ::open(fx.cache.c_str(), O_RDONLY);
    std::vector<unsigned char> slot(kSlotSize);
    for (auto _ : state) {
        if (::pread(fd, slot.data(), slot.size(), 12345 * kSlotSize) != kSlotSize) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(slot.data());
    }
    ::close(fd);
}
BENCHMARK(BM_ReferencePlainSlotRead)->Unit(benchmark::kMicrosecond);

} // namespace
