// raw_fixture: writes a synthetic ".wjx" file built by the test fixture
// builder and prints its layout and the camera register values it holds.
// An OUT ending in ".wj2" writes a ".wj2" file with the "Standard" and
// "Real" colour modes instead and prints its layout.
//
//   raw_fixture OUT.wjx [--mm] [--size W H] [--model N] [--orientation T]
//               [--color-mode B] [--full-size] [--pattern | --scene LIGHT ASSHOT]
//   raw_fixture OUT.wj2 [--mm] [--size W H] [--model N] [--orientation T] [--full-size]
//
// --pattern: a neutral camera whose picture is a bright left half and a
// dark right half (WjxPlan::Pattern), in any order with the other options.
// --scene LIGHT ASSHOT: a camera that develops colour, photographing grey,
// skin and sky bands under a light of LIGHT kelvin that it recorded as shot
// as one of ASSHOT kelvin (WjxPlan::Scene).
//
// Sizes: a model that a camera has (0, 1 and 2, the default 0) gets only a
// mosaic of the size that camera writes; without --size, and with
// --full-size, that size. The application shows the camera's picture area
// of such a file, and a smaller mosaic would cut it where development does
// not reach: the picture would end in black rows and columns. Any other
// model number (no camera has it) takes any size, 40 x 30 by default; its
// picture is what development fills of the mosaic, all but the outer 8
// columns and 6 rows. The application refuses to open a mosaic that the
// engine does not develop whole (larger than 4016 x 2640, or smaller than
// 18 x 13): the tool writes one all the same and says so.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

#include "Renderer.h"
#include "Wj2Builder.h"
#include "WjxBuilder.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: raw_fixture OUT.wjx [--mm] [--size W H] [--model N] [--orientation T]\n"
                 "                   [--color-mode B] [--full-size] [--pattern | --scene LIGHT ASSHOT]\n"
                 "       raw_fixture OUT.wj2 [--mm] [--size W H] [--model N] [--orientation T] [--full-size]\n"
                 "Models 0, 1 and 2 take only the mosaic size their camera writes (the default);\n"
                 "other models any size (default 40 x 30; the application opens 18 x 13 to 4016 x 2640).\n");
    return 2;
}

// The mosaic sizes a camera writes, by model number. Models 0 and 1: their
// sensors (the geometry of their ".wj2" templates and the length their
// files are checked against). Model 2's sensor size is recorded nowhere:
// every mosaic from the smallest that holds its picture area (16, 8) to
// (3904, 2600) with the border development needs (8 columns on the right,
// 6 rows at the bottom) up to the engine's largest passes, and 3920 x 2616
// stands for it.
struct Camera {
    int32_t model;
    const char* name;                 // for messages
    int32_t width, height;            // the size written by default
    int32_t minWidth, minHeight;      // the sizes accepted
    int32_t maxWidth, maxHeight;
};

const Camera kCameras[] = {
    {0, "ZQC-N512 (model 0)", 3360, 2460, 3360, 2460, 3360, 2460},
    {1, "ZQC-M7 (model 1)", 3168, 2324, 3168, 2324, 3168, 2324},
    {2, "camera of model 2", 3920, 2616, 3912, 2606, 4016, 2640},
};

const Camera* CameraOf(int32_t model)
{
    for (const Camera& c : kCameras)
        if (c.model == model) return &c;
    return nullptr;
}

// Settles the plan's size: the camera's unless `size` was given, which must
// be one the camera writes. False, with the reason on stderr, when the size
// is refused.
bool SettleSize(rawtest::WjxPlan& plan, bool sized, bool fullSize)
{
    const Camera* camera = CameraOf(plan.modelIndex);
    if (camera == nullptr) {
        if (fullSize) {
            std::fprintf(stderr,
                         "raw_fixture: no camera has model %d, so it has no full size; give --size W H\n",
                         plan.modelIndex);
            return false;
        }
        return true;  // any size; the builder's 40 x 30 without --size
    }
    if (!sized || fullSize) {
        plan.width = camera->width;
        plan.height = camera->height;
        return true;
    }
    if (plan.width >= camera->minWidth && plan.width <= camera->maxWidth && plan.height >= camera->minHeight &&
        plan.height <= camera->maxHeight)
        return true;
    if (camera->minWidth == camera->maxWidth && camera->minHeight == camera->maxHeight)
        std::fprintf(stderr, "raw_fixture: the %s writes %d x %d photosites, not %d x %d:", camera->name,
                     camera->width, camera->height, plan.width, plan.height);
    else
        std::fprintf(stderr, "raw_fixture: the %s writes from %d x %d to %d x %d photosites, not %d x %d:",
                     camera->name, camera->minWidth, camera->minHeight, camera->maxWidth, camera->maxHeight,
                     plan.width, plan.height);
    std::fprintf(stderr,
                 " its picture area would reach past what development fills and show black edges.\n"
                 "Leave out --size (or give --full-size) for that camera's size, or take a model no camera has\n"
                 "(--model 3 to 255) for a mosaic of any size, whose whole mosaic is its picture.\n");
    return false;
}

// Whether the engine develops a mosaic of this size whole: no larger than
// its largest, and large enough that some photosite is developed. The
// application refuses any other at open.
bool DevelopedWhole(int32_t width, int32_t height)
{
    int32_t left, top, right, bottom;
    return voxa_tavik::Renderer::WholeMosaicWrittenArea(width, height, &left, &top, &right, &bottom);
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

bool IsWj2(const char* path)
{
    const size_t n = std::strlen(path);
    return n >= 4 && strcasecmp(path + n - 4, ".wj2") == 0;
}

int WriteWj2(const char* path, const rawtest::WjxPlan& from)
{
    rawtest::Wj2Plan plan = rawtest::Wj2Plan::Full({"Standard", "Real"});
    plan.bigEndian = from.bigEndian;
    plan.width = from.width;
    plan.height = from.height;
    plan.modelIndex = static_cast<uint16_t>(from.modelIndex);
    plan.orientation = from.orientation;
    rawtest::Wj2Layout L;
    if (!rawtest::SaveWj2(plan, path, &L)) {
        std::fprintf(stderr, "raw_fixture: cannot write %s\n", path);
        return 1;
    }
    std::printf("file %s: %u bytes, %s, %d x %d, model %d, orientation %u\n", path, L.size,
                plan.bigEndian ? "MM" : "II", plan.width, plan.height, plan.modelIndex, plan.orientation);
    std::printf("IFD0 %u, IFD1 %u, raw %u, Exif %u, maker note %u, private %u\n", L.ifd0, L.ifd1, L.raw, L.exif,
                L.maker, L.priv);
    std::printf("private block %u..%u (key %08X), colour-mode directories", L.blockStart, L.blockEnd, plan.key);
    for (uint32_t d : L.modeDirs) std::printf(" %u", d);
    std::printf(", user directory %u, mosaic at %u\n", L.userDir, L.header);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-') return Usage();
    bool pattern = false, scene = false;
    long light = 0, asShot = 0;
    for (int i = 2; i < argc; ++i) {
        pattern |= !std::strcmp(argv[i], "--pattern");
        if (!std::strcmp(argv[i], "--scene")) {
            if (i + 2 >= argc || !ParseInt(argv[i + 1], &light) || !ParseInt(argv[i + 2], &asShot) || light < 1000 ||
                light > 20000 || asShot < 1000 || asShot > 20000)
                return Usage();
            scene = true;
        }
    }
    if (pattern && scene) return Usage();
    rawtest::WjxPlan plan = pattern ? rawtest::WjxPlan::Pattern()
                            : scene ? rawtest::WjxPlan::Scene(double(light), double(asShot))
                                    : rawtest::WjxPlan::Default();
    bool sized = false, fullSize = false;
    for (int i = 2; i < argc; ++i) {
        long a = 0, b = 0;
        if (!std::strcmp(argv[i], "--pattern")) {
            // chose the plan above
        } else if (!std::strcmp(argv[i], "--scene")) {
            i += 2;  // chose the plan above
        } else if (!std::strcmp(argv[i], "--mm")) {
            plan.bigEndian = true;
        } else if (!std::strcmp(argv[i], "--full-size")) {
            fullSize = true;
        } else if (!std::strcmp(argv[i], "--size") && i + 2 < argc && ParseInt(argv[i + 1], &a) &&
                   ParseInt(argv[i + 2], &b) && a > 0 && b > 0 && a * b <= 0x3FFFFFFF) {
            plan.width = static_cast<int32_t>(a);
            plan.height = static_cast<int32_t>(b);
            sized = true;
            i += 2;
        } else if (!std::strcmp(argv[i], "--model") && i + 1 < argc && ParseInt(argv[i + 1], &a) && a >= 0 && a < 256) {
            plan.modelIndex = static_cast<int32_t>(a);
            ++i;
        } else if (!std::strcmp(argv[i], "--orientation") && i + 1 < argc && ParseInt(argv[i + 1], &a) && a >= 0) {
            plan.orientation = static_cast<uint32_t>(a);
            ++i;
        } else if (!std::strcmp(argv[i], "--color-mode") && i + 1 < argc && ParseInt(argv[i + 1], &a) && a >= 0 && a < 256) {
            plan.colorModeByte = static_cast<int32_t>(a);
            ++i;
        } else {
            return Usage();
        }
    }
    if (sized && fullSize) {
        std::fprintf(stderr, "raw_fixture: --size and --full-size name two sizes; give one\n");
        return 2;
    }
    if (!SettleSize(plan, sized, fullSize)) return 2;
    if (!DevelopedWhole(plan.width, plan.height))
        std::fprintf(stderr,
                     "raw_fixture: note: the application refuses to open a mosaic of %d x %d photosites; the engine\n"
                     "develops mosaics from 18 x 13 to %d x %d whole.\n",
                     plan.width, plan.height, voxa_tavik::Renderer::kMaxWidth, voxa_tavik::Renderer::kMaxHeight);
    if (IsWj2(argv[1]) && (pattern || scene)) {
        std::fprintf(stderr, "raw_fixture: --pattern and --scene write .wjx files only\n");
        return 2;
    }
    if (IsWj2(argv[1])) return WriteWj2(argv[1], plan);
    const rawtest::WjxFile f = rawtest::BuildWjx(plan);
    if (!rawtest::WriteBytes(argv[1], f.bytes)) {
        std::fprintf(stderr, "raw_fixture: cannot write %s\n", argv[1]);
        return 1;
    }
    const rawtest::WjxLayout& L = f.layout;
    std::printf("file %s: %u bytes, %s, %d x %d, model %d, orientation %u\n", argv[1], L.fileSize,
                plan.bigEndian ? "MM" : "II", plan.width, plan.height, plan.modelIndex, plan.orientation);
    std::printf("block 1 %u..%u, key at %u, preview %u..%u, block 2 %u (camera dir %u, user dir %u), "
                "header %u\n",
                L.block1Start, L.block1End, L.keyPos, L.previewStart, L.previewEnd, L.block2Start, L.cameraDir,
                L.userDir, L.headerSize);
    std::printf("keys: block 1 %08X, block 2 %08X, mosaic %08X\n", plan.key1, plan.key2, plan.mosaicKey);
    PrintRegisters("camera", plan.cameraRegs);
    PrintRegisters("user", plan.userRegs);
    return 0;
}
