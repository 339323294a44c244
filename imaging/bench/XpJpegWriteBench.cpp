// JPEG writing speed. WriteImage of a 6000 x 4000 YCbCr image at quality 70
// (Exif tag set and thumbnail included) against the cjpeg program on the
// same picture as PPM with the same settings (its time includes starting
// and reading the PPM); WritePixmap of a 160 x 120 cache image at quality
// 64 against the same compression through the library's own marker writer
// in this process.
#include "XpImageIoJpeg.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "XpFile.h"
#include "XpJpegCommon.h"
#include "XpJpegMarkerWriter.h"
#include "XpMemoryFile.h"

namespace {

// Smooth picture with mild noise, as RGB and as the writer's YCbCr.
void MakeRgb(std::vector<unsigned char>* rgb, int w, int h) {
    rgb->resize(size_t(w) * h * 3);
    // A fixed seed gives the same picture on every run, so times from different runs compare.
    uint32_t seed = 7;
    unsigned char* p = rgb->data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int s = 0; s < 3; ++s) {
                // Unsigned arithmetic wraps modulo 2^32 by definition. Three of the top eight bits
                // become noise of 0 to 7 on the gradient: x = 240, y = 160, s = 0 gives 10 + 30 =
                // 40, and noise 5 turns it into 45.
                seed = seed * 1664525u + 1013904223u;
                *p++ = static_cast<unsigned char>(((x * (s + 1) / 24 + y * (3 - s) / 16) & 0xFF) ^ ((seed >> 24) & 0x07));
            }
}

// The pixmap must already be created at the picture's size: the loop writes three bytes per pixel
// straight through its buffer, taking rows to follow each other without padding.
void ToYCbCr(const std::vector<unsigned char>& rgb, XpPixmapYCbCr8* pm) {
    unsigned char* d = pm->GetBuffer();
    for (size_t i = 0; i < rgb.size(); i += 3, d += 3) {
        const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        // Fixed point with 8 fraction bits. The weights add up to 256, so white gives 255 * 256 >>
        // 8 = 255 and cannot overflow the byte.
        d[0] = static_cast<unsigned char>((77 * r + 150 * g + 29 * b) >> 8);
        // The weights here and in the next line each add up to 0, so any grey gives 128. The
        // extremes are 32640 >> 8 = 127 and -32640 >> 8 = -128, which the offset moves to 255 and
        // 0.
        d[1] = static_cast<unsigned char>(((128 * r - 107 * g - 21 * b) >> 8) + 128);
        d[2] = static_cast<unsigned char>(((-43 * r - 85 * g + 128 * b) >> 8) + 128);
    }
}

std::string Scratch() {
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/xp_jpegwrite_bench_" + std::to_string(getpid());
}

// Holds one picture in two forms: the pixmap for WriteImage and a PPM file for cjpeg. The RGB
// bytes they both come from are freed when the constructor ends.
struct Big {
    XpPixmapYCbCr8 pixmap;
    std::string ppm;
    Big() {
        std::vector<unsigned char> rgb;
        MakeRgb(&rgb, 6000, 4000);
        pixmap.Create(6000, 4000);
        ToYCbCr(rgb, &pixmap);
        ppm = Scratch() + ".ppm";
        FILE* f = std::fopen(ppm.c_str(), "wb");
        std::fprintf(f, "P6\n6000 4000\n255\n");
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        std::fclose(f);
    }
    ~Big() { std::remove(ppm.c_str()); }
};

// Built on first use and kept until the program exits, when the destructor removes the PPM. Both
// callers fetch it before their timed loop, so making the picture is not measured.
Big& TheBig() {
    static Big big;
    return big;
}

void BM_WriteImage_6000x4000_q70(benchmark::State& state) {
    Big& big = TheBig();
    const std::string out = Scratch() + "_ours.jpg";
    XpImageIoJpeg writer(0, 70, XpString("Tervalon 1.0"));
    for (auto _ : state) {
        // Opening, writing and closing the output all count, as cjpeg also creates its file on
        // each run.
        XpFile file;
        file.SetPath(XpString(out.c_str()));
        file.Open(XP_FILE_WRITE);
        int code = writer.WriteImage(&big.pixmap, XpSharedPtr<XpTiffTagManager>(), &file, nullptr, XpRect());
        file.Close();
        if (code != 0) state.SkipWithError("WriteImage failed");
    }
    std::remove(out.c_str());
}
BENCHMARK(BM_WriteImage_6000x4000_q70)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Reference_cjpeg_6000x4000_q70(benchmark::State& state) {
    Big& big = TheBig();
    const std::string out = Scratch() + "_cjpeg.jpg";
    // "-sample 2x1" halves the chroma horizontally only (4:2:2), and "-baseline" keeps the
    // quantization tables within 8 bits.
    const std::string command =
        "cjpeg -dct float -quality 70 -sample 2x1 -baseline -outfile '" + out + "' '" + big.ppm + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cjpeg failed");
    }
    std::remove(out.c_str());
}
// Wall time, since the encoding runs in a child process that this process's CPU time would leave
// out.
BENCHMARK(BM_Reference_cjpeg_6000x4000_q70)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Small {
    XpPixmapRGBA8 pixmap;
    Small() {
        std::vector<unsigned char> rgb;
        MakeRgb(&rgb, 160, 120);
        pixmap.Create(160, 120);
        unsigned char* d = pixmap.GetBuffer();
        // The source advances three bytes and the destination four; the fourth byte is set to
        // opaque.
        for (size_t i = 0; i < rgb.size(); i += 3, d += 4) {
            d[0] = rgb[i];
            d[1] = rgb[i + 1];
            d[2] = rgb[i + 2];
            d[3] = 255;
        }
    }
};

void BM_WritePixmap_160x120_q64(benchmark::State& state) {
    Small small;
    XpImageIoJpeg writer;
    for (auto _ : state) {
        // A new memory file each pass, so every encode starts from an empty destination and no
        // disk is involved.
        XpMemoryFile file;
        if (writer.WritePixmap(&small.pixmap, &file, 64) != 0) state.SkipWithError("WritePixmap failed");
    }
}
BENCHMARK(BM_WritePixmap_160x120_q64)->Unit(benchmark::kMicrosecond);

// The same settings and destination, the library's own marker writer.
void BM_Reference_LibraryMarkers_160x120_q64(benchmark::State& state) {
    Small small;
    for (auto _ : state) {
        XpMemoryFile file;
        int result = 0;
        jpeg_compress_struct c;
        XpJpegErrorManager err;
        // The error manager must be in place before jpeg_create_compress, which can already report
        // errors through it.
        c.err = XpJpegInitErrorManager(&err);
        bool ok = XpJpegGuard(&err, [&] {
            jpeg_create_compress(&c);
            XpJpegSetFileDestination(&c, &file, &result);
            c.image_width = 160;
            c.image_height = 120;
            // The input format has to be set before jpeg_set_defaults, which derives the JPEG
            // colour space from it. JCS_EXT_RGBX is a libjpeg-turbo extension that reads four
            // bytes per pixel and ignores the last.
            c.input_components = 4;
            c.in_color_space = JCS_EXT_RGBX;
            jpeg_set_defaults(&c);
            // Comes after jpeg_set_defaults, which would otherwise overwrite these settings.
            XpJpegSetWriterDefaults(&c, 64);
            jpeg_start_compress(&c, TRUE);
            while (c.next_scanline < c.image_height) {
                // A row is 160 * 4 = 640 bytes, so row 3 starts at byte 1920. The library advances
                // next_scanline itself, which ends the loop.
                JSAMPROW r[1] = {small.pixmap.GetBuffer() + size_t(c.next_scanline) * 640};
                jpeg_write_scanlines(&c, r, 1);
            }
            jpeg_finish_compress(&c);
        });
        // Outside the guard, so the compressor's memory is released after a failed encode as well.
        jpeg_destroy_compress(&c);
        if (!ok || result != 0) state.SkipWithError("library encode failed");
    }
}
BENCHMARK(BM_Reference_LibraryMarkers_160x120_q64)->Unit(benchmark::kMicrosecond);

} // namespace
