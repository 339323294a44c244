// Typed transfers through the file interface against their plain references in
// the same run: 1,000,000 ReadUInt32 calls through XpFile against fread of
// 4-byte items, and 16 MiB of WriteUInt32 calls into an XpMemoryFile against
// 4-byte appends to a std::vector<unsigned char>.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "XpFile.h"
#include "XpMemoryFile.h"

namespace {

// Measures what the typed file calls cost per 4-byte value, each next to a bare equivalent that
// moves the same number of values. The two read cases share one data file, written on first use
// and removed at exit, and rewind it at the start of every pass. The two write cases make a new
// container in every pass, so its growth is part of the measured time.
const int kReads = 1000000;
const int kWrites = 16 * 1024 * 1024 / 4;

// A 4,000,000-byte file in $TMPDIR, made once for the read cases.
const std::string& DataFile() {
    static std::string path;
    if (path.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/XpFileBench.bin";
        std::vector<uint32_t> data(kReads);
        // Unsigned arithmetic wraps modulo 2^32: i = 1 stores 2654435761, i = 2 stores 1013904226.
        for (int i = 0; i < kReads; ++i)
            data[static_cast<size_t>(i)] = static_cast<uint32_t>(i) * 2654435761u;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(data.data(), sizeof(uint32_t), data.size(), f);
            std::fclose(f);
        }
        std::atexit([] { ::unlink(path.c_str()); });
    }
    return path;
}

void BM_XpFileReadUInt32(benchmark::State& state) {
    // The data was written in host order, so on a little-endian host this order needs no byte
    // reversal and the sums match those of the fread case.
    XpFile f(DataFile().c_str(), XP_BYTEORDER_LITTLE);
    if (f.Open(XP_FILE_READ) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        // The previous pass left the position at byte 4,000,000; without the rewind every later
        // read would meet the end of the data.
        f.Seek(0, SEEK_SET);
        uint32_t sum = 0, v = 0;
        for (int i = 0; i < kReads; ++i) {
            f.ReadUInt32(&v, XP_BYTEORDER_KEEP);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_XpFileReadUInt32)->Unit(benchmark::kMillisecond);

void BM_FreadUInt32Reference(benchmark::State& state) {
    FILE* f = std::fopen(DataFile().c_str(), "rb");
    if (!f) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        std::fseek(f, 0, SEEK_SET);
        uint32_t sum = 0, v = 0;
        for (int i = 0; i < kReads; ++i) {
            if (std::fread(&v, 4, 1, f) == 1)
                sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    std::fclose(f);
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_FreadUInt32Reference)->Unit(benchmark::kMillisecond);

void BM_XpMemoryFileWriteUInt32(benchmark::State& state) {
    for (auto _ : state) {
        // Big-endian order makes a little-endian host reverse each value before storing it, work
        // the vector reference does not do.
        XpMemoryFile f(XP_BYTEORDER_BIG);
        for (int i = 0; i < kWrites; ++i)
            f.WriteUInt32(static_cast<uint32_t>(i), XP_BYTEORDER_KEEP);
        benchmark::DoNotOptimize(f.GetData());
    }
    // One pass counts 4,194,304 values of 4 bytes, which is 16,777,216 bytes.
    state.SetBytesProcessed(state.iterations() * kWrites * 4LL);
}
BENCHMARK(BM_XpMemoryFileWriteUInt32)->Unit(benchmark::kMillisecond);

void BM_VectorAppendReference(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<unsigned char> v;
        for (int i = 0; i < kWrites; ++i) {
            uint32_t x = static_cast<uint32_t>(i);
            const unsigned char* b = reinterpret_cast<const unsigned char*>(&x);
            v.insert(v.end(), b, b + 4);
        }
        benchmark::DoNotOptimize(v.data());
    }
    state.SetBytesProcessed(state.iterations() * kWrites * 4LL);
}
BENCHMARK(BM_VectorAppendReference)->Unit(benchmark::kMillisecond);

} // namespace
