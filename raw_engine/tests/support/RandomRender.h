// Random development cases for the register-range tests of the chip model:
// register images drawn within the camera's field widths or over every
// value a stored file can give, random curve tables, small random mosaics
// and crops, and one hash over everything a Render writes.
//
// Everything is drawn from a fixed 64-bit generator (no std distributions)
// so that a seed gives the same case on every machine and library.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AsicReg.h"
#include "Renderer.h"

namespace voxa_tavik {

class Adjuster;

namespace testfix {

// splitmix64.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint64_t Next();
    // Uniform in lo..hi (inclusive), hi - lo < 2^32.
    int64_t Range(int64_t lo, int64_t hi);
    // Low `bits` bits of a draw.
    uint32_t Bits(int bits);

private:
    uint64_t m_state;
};

// Field width of a register word as the camera writes it (the sensor file's
// register map); isSigned: the field is a two's-complement number, stored
// sign-extended in the 32-bit word.
struct RegisterField {
    int16_t word;
    int8_t bits;
    bool isSigned = false;
};
extern const RegisterField kCameraFields[];
extern const int kCameraFieldCount;

// Words that hold values outside 16 bits in images read from files: the
// sign-extended fields above and the cross-mode colour registers 62..76,
// which a developed file computes as signed 32-bit numbers.
bool HoldsWideValues(int word);

enum class RegisterRange {
    Camera,  // every register within its field width; other words 0
    Stored,  // every even word any 16-bit value; wide words any 32-bit value;
             // in one case of four any word any 32-bit value
};

// Settings an Adjuster's Apply runs with before the Render (Stored cases
// only): the sliders within -1..1, any effect and white-balance mode, the
// keep flags, the droppers, and the ten preset triplets over the full
// 32-bit range.
struct ApplySettings {
    bool apply = false;
    int32_t modelNumber = 0;
    int32_t effectMode = 1, whiteBalanceMode = 1;
    int32_t keepWhiteBalance = 0, fixedAperture = 0, keepCurves = 0;
    float sliders[13] = {};
    uint16_t spoit[3] = {};
    int32_t presets[10][3] = {};
};

struct RenderCase {
    AsicReg registers;
    ApplySettings settings;
    std::vector<uint16_t> curves;  // 896 values
    int32_t width = 0, height = 0;
    std::vector<uint8_t> mosaic;   // big-endian 16-bit samples
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Case number `index` of a series: the registers by `range`; curve blocks
// 0..5 12-bit and block 6 within 0..2047 for Camera, any 16-bit value for
// Stored (every other Stored case runs Apply with random settings first);
// a mosaic of 24..48 x 20..36 photosites of 16-bit samples and the whole
// mosaic or a random crop inside it as the crop. One Camera case in four is
// a fully random image, the others a neutral or busy camera state with up to
// 6 registers redrawn, so that both the common paths and the rare modes give
// outputs with detail in them.
RenderCase MakeRenderCase(RegisterRange range, uint32_t index);

// The case's Adjuster with register 152 = `path`, after Apply with the
// case's settings when it has any: what RenderHash develops with.
std::unique_ptr<Adjuster> MakeCaseAdjuster(const RenderCase& c, uint32_t path);

// Both output buffers of a case, pre-filled with a fixed pattern, so that
// bytes a rendering leaves alone are compared and hashed too.
struct RenderOutputs {
    std::vector<uint16_t> crcby;
    std::vector<uint8_t> rgb;
    int32_t status = -1;
};
RenderOutputs PrefilledOutputs(const RenderCase& c);

// The case's mosaic and crop as a render request into `out`, developed
// with `adjuster` (not owned).
Parameter CaseRequest(const RenderCase& c, Adjuster* adjuster, RenderOutputs& out);

// Renders the case with register 152 = `path` (0: camgiptop, else c1top)
// into both outputs, pre-filled with a fixed pattern, and returns a 64-bit
// FNV-1a hash over the Renderer's status and both whole buffers. The
// request is the case's developed crop (Renderer::DevelopedCrop), so that
// every developed pixel is written and hashed whatever the case's own
// rounding. The status is also stored in *status when it is given.
uint64_t RenderHash(const RenderCase& c, uint32_t path, int32_t* status = nullptr);

} // namespace testfix
} // namespace voxa_tavik
