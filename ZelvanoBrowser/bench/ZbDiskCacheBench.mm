// The browser's disk-cache reads on a warm cache of 500 source files (index
// loaded, cache file in the page cache): a thumbnail and a histogram read per
// file, against decoding the same stored JPEG bytes from memory with libjpeg
// into an RGBA buffer (with the floating-point DCT the imaging library uses),
// in the same run. Both report the time per file as the
// median and the 95th percentile over every file read in the run; the ratio
// of the two medians is what counts.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "WriterFixtures.h"
#include "XpAutoreleasePool.h"
#include "XpTestSupport.h"
#include "ZbDiskCache.h"

namespace {

const int kFiles = 500;

// A smooth picture whose size, and so whose thumbnail, differs from file to
// file.
XpSharedPtr<XpPixmapBase> Picture(int index) {
    XpPixmapRGBA8* pixmap = new XpPixmapRGBA8;
    XpSharedPtr<XpPixmapBase> result(pixmap);
    if (pixmap->Create(240 + index % 120, 180) != XP_OK)
        return XpSharedPtr<XpPixmapBase>();
    writefix::FillSmoothRgbx(pixmap);
    return result;
}

// 500 source files, each with a thumbnail and a histogram entry, and the
// stored thumbnail bytes for the reference.
struct Fixture {
    xptest::TempDir dir;
    std::string cacheName;
    ZbDiskCache* cache = nullptr;
    std::vector<XpString> sources;
    std::vector<std::vector<unsigned char>> jpegs;
    bool ok = true;

    Fixture() {
        cacheName = "Bench" + std::to_string(getpid());
        {
            // Filled by one cache, read by the next one: its index is loaded
            // from the file, as at the browser's start.
            ZbDiskCache writer(XpString("ZbBench"), XpString(cacheName.c_str()), XpString("DiskCache"), XpSize(160, 120));
            for (int i = 0; i < kFiles && ok; ++i) {
                const std::string path = dir.file("IMG_" + std::to_string(i) + ".JPG");
                ok = xptest::WriteFile(path, std::vector<unsigned char>(64, 1));
                sources.push_back(XpString(path.c_str()));
                XpHistogram histogram;
                histogram.m_bins[i % 256] = i + 1;
                ok = ok && writer.WriteThumbnail(sources.back(), Picture(i), nullptr) == XP_OK &&
                     writer.WriteHistogram(sources.back(), &histogram) == XP_OK;
            }
        }
        cache = new ZbDiskCache(XpString("ZbBench"), XpString(cacheName.c_str()), XpString("DiskCache"), XpSize(160, 120));
        for (int i = 0; i < kFiles && ok; ++i) {
            XpSharedPtr<XpDiskCacheFile> entry = cache->OpenEntry(sources[i], XpString(ZbDiskCache::kThumbnailType), true);
            std::vector<unsigned char> bytes(XP_DISKCACHE_DATA_SIZE);
            long long got = 0;
            ok = entry.get() != nullptr && entry->Open(XP_FILE_READ) == XP_OK &&
                 entry->Read(bytes.data(), static_cast<long long>(bytes.size()), &got) == XP_OK && got > 0;
            bytes.resize(static_cast<size_t>(got));
            jpegs.push_back(bytes);
        }
    }
    ~Fixture() {
        delete cache;
        const XpString path = XpDiskCache::MakeCachePath(XpString("ZbBench"), XpString(cacheName.c_str()),
                                                         XpString("DiskCache"));
        (void)std::remove(path.c_str());
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// Runs `readOne(i)` for every file in each iteration, timing each call, and
// reports the time per file in microseconds (median and 95th percentile).
template <class ReadOne>
void RunPerFile(benchmark::State& state, const char* failure, ReadOne readOne) {
    if (!TheFixture().ok) {
        state.SkipWithError("fixture not made");
        return;
    }
    std::vector<double> seconds;
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const bool done = readOne(i);
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (!done) {
                state.SkipWithError(failure);
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    std::sort(seconds.begin(), seconds.end());
    state.counters["per_file_median_us"] = seconds[seconds.size() / 2] * 1e6;
    state.counters["per_file_p95_us"] = seconds[std::min(seconds.size() - 1, seconds.size() * 95 / 100)] * 1e6;
}

void BM_BrowserCacheReadThumbnailAndHistogram(benchmark::State& state) {
    Fixture& fx = TheFixture();
    RunPerFile(state, "entry not read", [&fx](int i) {
        // As the browser's worker runs each read: in a pool of its own.
        XpAutoreleasePool pool;
        XpSharedPtr<XpPixmapBase> thumbnail = fx.cache->ReadThumbnail(fx.sources[i]);
        XpHistogram histogram;
        const bool read = thumbnail.get() != nullptr && fx.cache->ReadHistogram(fx.sources[i], &histogram) == XP_OK;
        benchmark::DoNotOptimize(histogram.m_bins[0]);
        return read;
    });
}
BENCHMARK(BM_BrowserCacheReadThumbnailAndHistogram)->Unit(benchmark::kMillisecond);

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void OnJpegError(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// Decodes a JPEG held in memory into RGBA rows; false on an error.
bool DecodeRgba(const std::vector<unsigned char>& jpeg, std::vector<unsigned char>& pixels) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    (void)jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    info.dct_method = JDCT_FLOAT;  // the imaging library's choice
    (void)jpeg_start_decompress(&info);
    const size_t rowBytes = size_t(info.output_width) * 4;
    pixels.resize(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + rowBytes * info.output_scanline;
        (void)jpeg_read_scanlines(&info, &row, 1);
    }
    (void)jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Reference: the same stored thumbnails decoded from memory.
void BM_ReferenceLibjpegDecodeFromMemory(benchmark::State& state) {
    Fixture& fx = TheFixture();
    RunPerFile(state, "decode failed", [&fx](int i) {
        std::vector<unsigned char> pixels;
        const bool decoded = DecodeRgba(fx.jpegs[i], pixels);
        benchmark::DoNotOptimize(pixels.data());
        return decoded;
    });
}
BENCHMARK(BM_ReferenceLibjpegDecodeFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace
