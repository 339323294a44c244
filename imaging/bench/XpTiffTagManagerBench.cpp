// Reading a 60-tag Exif block (IFD0, Exif IFD, IFD1) from a memory file, for
// regression tracking; the block is written by the tag manager itself.
#include <benchmark/benchmark.h>

#include <vector>

#include "XpMemoryFile.h"
#include "XpTiffTagManager.h"

namespace {

// Times how fast the tag manager parses a block that it serialised itself. The block is built
// once, before the timed loop, and each iteration parses the same bytes with a new file and
// manager. A failed read or an unexpected directory count ends the run with an error.
std::vector<unsigned char> ExifBlock() {
    XpTiffTagManager m;
    m.Create();
    XpTiffTagIFD* ifd0 = new XpTiffTagIFD;
    XpTiffTagIFD* exif = new XpTiffTagIFD;
    XpTiffTagIFD* ifd1 = new XpTiffTagIFD;
    ifd0->AddAscii(271, "Voxa");
    ifd0->AddAscii(272, "ZQ-7 Camera Body");
    ifd0->AddShort(274, 1);
    ifd0->AddRational(282, 300, 1);
    ifd0->AddRational(283, 300, 1);
    ifd0->AddShort(296, 2);
    ifd0->AddAscii(305, "Firmware 1.02");
    ifd0->AddAscii(306, "2024:05:06 07:08:09");
    ifd0->AddShort(531, 2);
    // 40 Exif tags of mixed types, some of them out of line.
    for (int i = 0; i < 10; ++i) exif->AddRational(33434 + i, 1, 250 + i);
    for (int i = 0; i < 10; ++i) exif->AddShort(34850 + i, static_cast<uint16_t>(i));
    for (int i = 0; i < 10; ++i) exif->AddSRational(37377 + i, -i, 3);
    for (int i = 0; i < 5; ++i) exif->AddAscii(36867 + i, "2024:05:06 07:08:09");
    // Length 4 leaves out the literal's terminating zero.
    for (int i = 0; i < 5; ++i) exif->AddUndefined(40000 + i, "0230", 4);
    // The Exif directory hangs below IFD0 through pointer tag 34665 and is not added to the
    // top-level list, so the reader below expects two directories, not three.
    XpTiffTagDataIFD* pointer = new XpTiffTagDataIFD(34665);
    pointer->AddIFD(exif);
    ifd0->Add(pointer);
    for (int i = 0; i < 10; ++i) ifd1->AddLong(513 + i, 1000u + i);
    m.GetIFDList()->AddIFD(ifd0);
    m.GetIFDList()->AddIFD(ifd1);
    XpMemoryFile file;
    m.Write(&file);
    return std::vector<unsigned char>(file.GetData(), file.GetData() + file.GetSize());
}

void BM_TagManagerReadExifBlock(benchmark::State& state) {
    std::vector<unsigned char> block = ExifBlock();
    for (auto _ : state) {
        // File and manager are made inside the loop, so their construction and destruction count
        // in the measured time.
        XpMemoryFile file(block.data(), static_cast<long long>(block.size()));
        XpTiffTagManager m;
        bool ok = m.Read(&file, XP_MAKERNOTE_WITH_HEADER);
        benchmark::DoNotOptimize(ok);
        if (!ok || m.GetIFDCount() != 2) {
            state.SkipWithError("read failed");
            break;
        }
    }
    // Total bytes parsed, from which the library reports throughput beside the time.
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(block.size()));
}

} // namespace

BENCHMARK(BM_TagManagerReadExifBlock)->Unit(benchmark::kMicrosecond);
