// Colour matching of one 320 x 320 tile inside a larger pixmap, through
// XpCmmManager and, as the reference, through Little CMS directly on the same
// kind of buffer; and the build time of the transfer-curve tables.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "XpCmmManager.h"
#include "XpTransferCurveTables.h"

namespace {

// Times colour conversion of a tile in the middle of a larger image, once through the manager and
// once through Little CMS alone, plus the building of the curve tables. Both tile runs write their
// own profile pair to disk, fill a 1280 x 960 four-byte buffer with the same pattern and convert
// the same pixels in place, so their times compare directly. Set-up stays outside the timed loops.
const int kWidth = 1280, kHeight = 960, kTile = 320, kLeft = 320, kTop = 320;

// Four bytes per pixel, matching TYPE_RGBA_8 in the reference run.
typedef XpPixmapOf<XpDefaultAllocator, XpPixelRGBA<unsigned char>> BenchPixmap;

// Two profiles on disk for the manager, which opens profiles by path.
struct Profiles {
    std::string source, destination;
    Profiles() {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/xp-color-bench-" + std::to_string(getpid());
        source = base + "-adobe.icc";
        destination = base + "-srgb.icc";
        cmsCIExyY d65;
        cmsWhitePointFromTemp(&d65, 6504);
        const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
        // 563 / 256 is a gamma of 2.19921875.
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
        cmsToneCurve* curves[3] = {gamma, gamma, gamma};
        cmsHPROFILE adobe = cmsCreateRGBProfile(&d65, &primaries, curves);
        // The profile holds its own copy of the curve. The array names one curve three times, so
        // it is freed once.
        cmsFreeToneCurve(gamma);
        cmsSaveProfileToFile(adobe, source.c_str());
        cmsCloseProfile(adobe);
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsSaveProfileToFile(srgb, destination.c_str());
        cmsCloseProfile(srgb);
    }
    ~Profiles() {
        unlink(source.c_str());
        unlink(destination.c_str());
    }
};

void FillPattern(unsigned char* p, size_t n) {
    // i * 31 alone repeats every 256 bytes; adding i / 4096 makes each 4 KiB block differ from the
    // one before. Byte 0 is 0, byte 4096 is 1.
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(i * 31 + i / 4096);
}

void BM_CmmManagerMatchRectTile(benchmark::State& state) {
    Profiles profiles;
    XpCmmManager cmm;
    cmm.SetProfiles(profiles.source.c_str(), profiles.destination.c_str());
    BenchPixmap pixmap;
    if (pixmap.Create(kWidth, kHeight) != 0) {
        state.SkipWithError("no pixmap");
        return;
    }
    FillPattern(pixmap.GetBuffer(), static_cast<size_t>(pixmap.GetBufferSize()));
    for (auto _ : state) {
        // Works in place, so each turn converts the previous turn's output.
        if (cmm.MatchRect(&pixmap, kLeft, kTop, kTile, kTile) != 0) {
            state.SkipWithError("match failed");
            break;
        }
        // Makes the compiler treat the pixels as read, so the writes are kept.
        benchmark::ClobberMemory();
    }
    // Items are pixels: 320 x 320 = 102400 per turn.
    state.SetItemsProcessed(state.iterations() * kTile * kTile);
}

// Reference: the same transform straight from Little CMS on the same layout.
void BM_LittleCmsDirectTile(benchmark::State& state) {
    Profiles profiles;
    cmsHPROFILE src = cmsOpenProfileFromFile(profiles.source.c_str(), "r");
    cmsHPROFILE dst = cmsOpenProfileFromFile(profiles.destination.c_str(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(src, TYPE_RGBA_8, dst, TYPE_RGBA_8, cmsGetHeaderRenderingIntent(src), 0);
    std::vector<unsigned char> buffer(static_cast<size_t>(kWidth) * kHeight * 4);
    FillPattern(buffer.data(), buffer.size());
    // First byte of the tile: (320 * 1280 + 320) * 4 = 1639680.
    unsigned char* first = buffer.data() + (static_cast<size_t>(kTop) * kWidth + kLeft) * 4;
    for (auto _ : state) {
        // Each line converts 320 pixels (1280 bytes) and then steps a full image row of 5120
        // bytes.
        cmsDoTransformLineStride(t, first, first, kTile, kTile, kWidth * 4, kWidth * 4, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTile * kTile);
    cmsDeleteTransform(t);
    cmsCloseProfile(src);
    cmsCloseProfile(dst);
}

void BM_TransferCurveTablesBuild(benchmark::State& state) {
    for (auto _ : state) {
        // On the heap, as the tables hold at least 4 x 65536 entries. The time includes freeing
        // them.
        XpTransferCurveTables* tables = new XpTransferCurveTables;
        benchmark::DoNotOptimize(tables->m_tables[3][65535]);
        delete tables;
    }
}

} // namespace

BENCHMARK(BM_LittleCmsDirectTile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CmmManagerMatchRectTile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransferCurveTablesBuild)->Unit(benchmark::kMillisecond);
