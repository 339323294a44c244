// raw_fixture: writes a synthetic ".wjx" file built by the test fixture
// builder and prints its layout and the camera register values it holds.
//
//   raw_fixture OUT.wjx [--mm] [--size W H] [--model N] [--orientation T]
//               [--color-mode B] [--full-size]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "WjxBuilder.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: raw_fixture OUT.wjx [--mm] [--size W H] [--model N] [--orientation T]\n"
                 "                   [--color-mode B] [--full-size]\n");
    return 2;
}

bool ParseInt(const char* s, long* out)
{
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!s[0] || *end) return false;
    *out = v;
    return true;
}

void PrintRegisters(const char* title, const std::vector<uint16_t>& regs)
{
    std::printf("%s registers 530..1109:\n", title);
    for (int r = 530; r < 1110; r += 8) {
        std::printf("  %4d:", r);
        for (int k = r; k < r + 8 && k < 1110; ++k) std::printf(" %04X", regs[k]);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-') return Usage();
    rawtest::WjxSpec spec = rawtest::WjxSpec::Default();
    for (int i = 2; i < argc; ++i) {
        long a = 0, b = 0;
        if (!std::strcmp(argv[i], "--mm")) {
            spec.bigEndian = true;
        } else if (!std::strcmp(argv[i], "--full-size")) {
            spec.width = 3360;
            spec.height = 2460;
        } else if (!std::strcmp(argv[i], "--size") && i + 2 < argc && ParseInt(argv[i + 1], &a) &&
                   ParseInt(argv[i + 2], &b) && a > 0 && b > 0 && a * b <= 0x3FFFFFFF) {
            spec.width = static_cast<int32_t>(a);
            spec.height = static_cast<int32_t>(b);
            i += 2;
        } else if (!std::strcmp(argv[i], "--model") && i + 1 < argc && ParseInt(argv[i + 1], &a) && a >= 0 && a < 256) {
            spec.modelIndex = static_cast<int32_t>(a);
            ++i;
        } else if (!std::strcmp(argv[i], "--orientation") && i + 1 < argc && ParseInt(argv[i + 1], &a) && a >= 0) {
            spec.orientation = static_cast<uint32_t>(a);
            ++i;
        } else if (!std::strcmp(argv[i], "--color-mode") && i + 1 < argc && ParseInt(argv[i + 1], &a) && a >= 0 && a < 256) {
            spec.colorModeByte = static_cast<int32_t>(a);
            ++i;
        } else {
            return Usage();
        }
    }
    const rawtest::WjxFile f = rawtest::BuildWjx(spec);
    if (!rawtest::WriteBytes(argv[1], f.bytes)) {
        std::fprintf(stderr, "raw_fixture: cannot write %s\n", argv[1]);
        return 1;
    }
    const rawtest::WjxLayout& L = f.layout;
    std::printf("file %s: %u bytes, %s, %d x %d, model %d, orientation %u\n", argv[1], L.fileSize,
                spec.bigEndian ? "MM" : "II", spec.width, spec.height, spec.modelIndex, spec.orientation);
    std::printf("block 1 %u..%u, key at %u, preview %u..%u, block 2 %u (camera dir %u, user dir %u), "
                "header %u\n",
                L.block1Start, L.block1End, L.keyPos, L.previewStart, L.previewEnd, L.block2Start, L.cameraDir,
                L.userDir, L.headerSize);
    std::printf("keys: block 1 %08X, block 2 %08X, mosaic %08X\n", spec.key1, spec.key2, spec.mosaicKey);
    PrintRegisters("camera", spec.cameraRegs);
    PrintRegisters("user", spec.userRegs);
    return 0;
}
