// Random development cases for the register-range tests (see the header).
#include "RandomRender.h"

#include <algorithm>

#include "Adjuster.h"
#include "ChipFixtures.h"
#include "Renderer.h"

namespace voxa_tavik {
namespace testfix {

// A fixed odd constant is added to the state and the sum is then mixed by shifts and
// multiplications (SplitMix64). Unsigned wrap-around is part of the method. Because the step is
// odd, the state takes all 2^64 values before it repeats, and a seed fixes the whole sequence on
// any machine.
uint64_t Rng::Next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Both ends are included: Range(-1, 3) has span 5 and gives -1..3. lo must not exceed hi, and the
// full 64-bit range would make span 0 and divide by zero. The modulo favours low values by an
// amount too small to matter for the spans used here.
int64_t Rng::Range(int64_t lo, int64_t hi) {
    const uint64_t span = uint64_t(hi - lo) + 1;
    return lo + int64_t(Next() % span);
}

// Takes the low bits of one draw. One step of the generator is used whatever the width, so
// changing a width leaves the later draws where they were.
uint32_t Rng::Bits(int bits) {
    const uint64_t v = Next();
    return bits >= 32 ? uint32_t(v) : uint32_t(v & ((1ull << bits) - 1));
}

// The sensor file's register map as field widths. 58 is a constant there
// (256); a developed file stores it as a 12-bit gain like 56 and 60.
const RegisterField kCameraFields[] = {
    // Phase flips and selectors: no file sets them, the stages take them
    // as single bits (8 as four).
    {0, 1, false}, {2, 1, false}, {4, 1, false}, {6, 1, false}, {8, 4, false},
    {10, 1, false}, {12, 1, false}, {14, 1, false}, {16, 1, false}, {18, 1, false},
    {20, 1, false}, {22, 1, false}, {24, 1, false}, {26, 1, false},
    {38, 16}, {40, 16}, {42, 16}, {44, 16}, {46, 9}, {48, 12}, {50, 12}, {52, 12},
    {54, 12}, {56, 12}, {58, 12}, {60, 12}, {62, 8}, {64, 8}, {66, 8}, {68, 8},
    {70, 8}, {72, 8}, {74, 8}, {76, 8}, {78, 16}, {80, 16}, {82, 1}, {84, 1},
    {86, 1}, {88, 1}, {90, 8}, {92, 6}, {94, 6}, {96, 16}, {98, 8}, {100, 8},
    {102, 1}, {104, 1}, {106, 1}, {108, 1}, {110, 1}, {112, 1}, {114, 1}, {116, 1},
    {118, 1}, {120, 16}, {122, 1}, {124, 1}, {126, 3}, {128, 2}, {130, 1}, {132, 3},
    {134, 3}, {136, 2}, {138, 2}, {140, 3}, {142, 3}, {144, 3}, {146, 1}, {148, 1},
    {150, 1}, {152, 1}, {154, 3}, {156, 3}, {158, 16}, {160, 16}, {162, 16}, {164, 16},
    {166, 16}, {168, 16}, {170, 16}, {172, 16}, {174, 1}, {176, 3}, {178, 2}, {180, 4},
    {182, 4}, {184, 6}, {186, 8}, {188, 4}, {190, 4}, {192, 8}, {194, 1}, {196, 1},
    {198, 1}, {200, 1}, {202, 3}, {204, 1}, {206, 1}, {208, 1}, {210, 1}, {212, 8},
    {214, 8}, {216, 15}, {218, 15}, {220, 15}, {222, 15}, {224, 15}, {226, 15}, {228, 15},
    {230, 15}, {232, 15}, {234, 15}, {236, 15}, {238, 15}, {240, 2}, {242, 7}, {244, 2},
    {246, 7}, {248, 8}, {250, 8}, {252, 1}, {254, 2}, {256, 16}, {258, 3}, {260, 9},
    {262, 3}, {264, 8}, {266, 8}, {268, 8}, {270, 3}, {272, 3}, {274, 3}, {276, 1},
    {278, 1}, {280, 1}, {282, 1}, {284, 1}, {286, 2}, {288, 2}, {290, 1}, {292, 1},
    {294, 3}, {296, 3}, {298, 3}, {300, 3}, {302, 8}, {304, 8}, {306, 8}, {308, 8},
    {310, 1}, {312, 1}, {314, 1}, {316, 1}, {318, 1}, {320, 5}, {322, 5}, {324, 5},
    {326, 5}, {328, 5}, {330, 5}, {332, 1}, {334, 1}, {336, 2}, {338, 8}, {340, 8},
    {342, 8}, {344, 8}, {346, 8, true}, {348, 8, true}, {350, 8}, {352, 8}, {354, 8},
    {356, 8}, {358, 8}, {360, 8}, {362, 8}, {364, 8}, {366, 8, true}, {368, 8, true},
    {370, 8, true}, {372, 8, true}, {374, 8, true}, {376, 8, true}, {378, 8, true},
    {380, 8, true}, {382, 4}, {384, 1}, {386, 1}, {388, 4}, {390, 4}, {392, 4},
    {394, 4}, {396, 16}, {398, 2}, {400, 7}, {402, 2}, {404, 7}, {406, 2}, {408, 2},
    {410, 4}, {412, 2}, {414, 6}, {416, 1}, {418, 1}, {420, 1}, {422, 3}, {424, 3},
    {426, 1}, {428, 3}, {430, 3}, {432, 4}, {434, 4}, {436, 4}, {438, 4}, {440, 4},
    {442, 4}, {444, 4}, {446, 4}, {448, 4}, {450, 4}, {452, 4}, {454, 4}, {456, 4},
    {458, 4}, {460, 4}, {462, 4}, {464, 4}, {466, 4}, {468, 4}, {470, 4}, {472, 4},
    {474, 4}, {476, 4}, {478, 4}, {480, 4}, {482, 4}, {484, 4}, {486, 4}, {488, 4},
    {490, 4}, {492, 4}, {494, 4}, {496, 4}, {498, 4}, {500, 1}, {502, 16}, {504, 7},
    {506, 8}, {508, 16}, {510, 2}, {512, 8}, {514, 2}, {516, 2}, {518, 6}, {520, 2},
    {522, 6}, {524, 16}, {526, 4}, {528, 4}, {530, 8}, {532, 2}, {534, 6}, {536, 2},
    {538, 6}, {540, 2}, {542, 2}, {544, 4}, {546, 2}, {548, 6}, {550, 1}, {552, 1},
    {554, 1}, {556, 1}, {558, 1}, {560, 1}, {562, 1}, {564, 1}, {566, 4},
};
// Follows the table by itself. Adding or removing a row still changes what FillCamera draws, and
// with it the Camera cases and their hashes.
const int kCameraFieldCount = int(sizeof(kCameraFields) / sizeof(kCameraFields[0]));

// Tells FillStored which words may hold a full 32-bit number instead of 16 bits: the signed fields
// of the table and the words 62..76.
bool HoldsWideValues(int word) {
    for (int k = 0; k < kCameraFieldCount; ++k)
        if (kCameraFields[k].word == word && kCameraFields[k].isSigned) return true;
    // These are the hue and chroma gain registers of camyctop. The table lists them as unsigned
    // 8-bit fields, so the search above does not find them.
    return word >= 62 && word <= 76;
}

namespace {

// Within the field, with a random number of significant bits so that small
// values (black levels, thresholds, shifts) are as common as large ones.
uint32_t CameraValue(Rng& rng, const RegisterField& f) {
    // The first draw picks the width, the second the value. In a 16-bit field a quarter of the
    // draws have at most 4 significant bits, where a plain 16-bit draw would almost never be that
    // small.
    uint32_t v = rng.Bits(int(rng.Range(1, f.bits)));
    // With a random width the sign bit of an 8-bit field is set only once in 16 draws. Redrawing
    // half of the values at full width raises this to 9 in 32.
    if (f.isSigned && rng.Range(0, 1) == 0) v = rng.Bits(f.bits);
    // Sign extension to the 32-bit register word: 0xF0 in an 8-bit field becomes 0xFFFFFFF0, which
    // is -16. The shift needs a field narrower than 32 bits.
    if (f.isSigned && (v & (1u << (f.bits - 1)))) v |= ~((1u << f.bits) - 1u);
    return v;
}

// One index in four draws every field of the table independently. The others stay close to a
// working state, so that a few odd registers are tried while the rest of the chain still passes a
// picture.
void FillCamera(Rng& rng, uint32_t index, AsicReg& reg) {
    if (index % 4 == 0) {
        for (int k = 0; k < kCameraFieldCount; ++k)
            reg[kCameraFields[k].word] = CameraValue(rng, kCameraFields[k]);
        return;
    }
    // A neutral state of either path or the busy state of the gradient path
    // (toned in one case of three), with 1..6 registers redrawn within their
    // fields.
    NeutralOptions o;
    o.c1Path = index % 4 == 3;
    // Changes every four indexes, so each kind of state meets both settings. Index 10 has 10 % 4 =
    // 2 and 10 / 4 = 2: the busy state, toned.
    o.effectMode = (index / 4) % 3 == 2 ? 3 : 0;
    reg = index % 4 == 2 ? BusyRegisters(o) : NeutralRegisters(o);
    // The same field can be picked more than once, so fewer than n registers may end up different.
    const int n = int(rng.Range(1, 6));
    for (int k = 0; k < n; ++k) {
        const RegisterField& f = kCameraFields[rng.Range(0, kCameraFieldCount - 1)];
        reg[f.word] = CameraValue(rng, f);
    }
}

// Fills the even words only and ignores the field widths. Later draws replace earlier ones, so the
// widest rule that applies to a word wins.
void FillStored(Rng& rng, uint32_t index, AsicReg& reg) {
    // One case in four also puts any 32-bit value into any word.
    const bool anyWord = index % 4 == 2;
    for (int w = 0; w < AsicReg::kWords; w += 2) {
        // Now and then a small value, so that mode switches and shift
        // counts also take their ordinary settings next to the extremes.
        uint32_t v = rng.Range(0, 3) == 0 ? rng.Bits(3) : rng.Bits(16);
        // The second draw happens only when the first condition holds. Reordering these tests
        // shifts the random sequence for all the words that follow.
        if (HoldsWideValues(w) && rng.Range(0, 1) == 0) v = rng.Bits(32);
        if (anyWord && rng.Range(0, 3) == 0) v = rng.Bits(32);
        reg[w] = v;
    }
}

void FillSettings(Rng& rng, ApplySettings& s) {
    s.apply = true;
    s.modelNumber = int32_t(rng.Range(-1, 3));
    s.effectMode = int32_t(rng.Range(0, 7));
    s.whiteBalanceMode = int32_t(rng.Range(0, 13));
    s.keepWhiteBalance = int32_t(rng.Range(0, 3) == 0);
    s.fixedAperture = int32_t(rng.Range(0, 3) == 0);
    s.keepCurves = int32_t(rng.Range(0, 3) == 0);
    // Steps of 0.001 from -1 to 1, both ends included.
    for (float& v : s.sliders) v = float(rng.Range(-1000, 1000)) / 1000.0f;
    for (uint16_t& v : s.spoit) v = uint16_t(rng.Bits(16));
    for (auto& t : s.presets)
        for (int32_t& g : t) g = int32_t(rng.Bits(32));
}

}  // namespace

// The range and the index fix the whole case, since everything is drawn from one generator seeded
// with them. The order of the draws is therefore part of the result: an extra draw anywhere
// changes all that comes after it.
RenderCase MakeRenderCase(RegisterRange range, uint32_t index) {
    Rng rng(0x7E5A10ull * 1000003ull + uint64_t(index) * 7919ull + (range == RegisterRange::Camera ? 0 : 1));
    RenderCase c;
    if (range == RegisterRange::Camera) FillCamera(rng, index, c.registers);
    else FillStored(rng, index, c.registers);

    c.curves.assign(kCurveTableSize, 0);
    if (range == RegisterRange::Camera) {
        // Curves near the identity with random wobbles, as a camera's are
        // near its tone response; the increment blocks small.
        for (int b = 0; b < 6; ++b)
            for (int k = 0; k < kCurveBlockSize; ++k) {
                // Blocks 1, 3 and 5 follow the identity curve over their 97 points; the remaining
                // entries and the even blocks stay within 0..48. Point 40 is 256 + 16 * 8 = 384,
                // so it is drawn from 336..432.
                const int32_t ident = b % 2 == 1 && k < 97 ? Curve97Point(k) : 0;
                const int32_t v = ident + int32_t(rng.Range(b % 2 == 1 ? -48 : 0, 48));
                // Clamped before the cast: a negative sum would turn into a value near 65535, and
                // the last point, 4096, lies just past the 12-bit limit.
                c.curves[size_t(b * kCurveBlockSize + k)] = uint16_t(std::min<int32_t>(std::max<int32_t>(v, 0), 4095));
            }
        for (int k = 0; k < kCurveBlockSize; ++k) {
            const int32_t v = (k < 80 ? 16 * (k + 1) : 0) + int32_t(rng.Range(-12, 12));
            c.curves[size_t(6 * kCurveBlockSize + k)] = uint16_t(std::min<int32_t>(std::max<int32_t>(v, 0), 2047));
        }
    } else {
        for (uint16_t& v : c.curves) v = uint16_t(rng.Bits(16));
        // Only odd indexes get settings. The cases with any value in any word have index % 4 == 2,
        // so they run without them.
        if (index % 2 == 1) FillSettings(rng, c.settings);
    }

    c.width = int32_t(rng.Range(24, 48));
    c.height = int32_t(rng.Range(20, 36));
    c.mosaic.resize(size_t(c.width) * size_t(c.height) * 2);
    // Camera-like scenes for Camera cases (12-bit colour texture with an
    // edge), noise over all 16 bits for Stored ones.
    const int32_t base = int32_t(rng.Range(0, 3000));
    // One offset for each position of the 2 x 2 colour pattern, indexed by row and column parity.
    int32_t tint[4];
    for (int32_t& t : tint) t = int32_t(rng.Range(0, 900));
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) {
            // The sum can reach 7399, and the mask wraps it to 3303 instead of clipping, which
            // puts further hard edges into the scene.
            int32_t s;
            if (range == RegisterRange::Camera)
                s = (base + 37 * x + 23 * y + (x > c.width / 2 ? 700 : 0) + tint[(y & 1) * 2 + (x & 1)] +
                     int32_t(rng.Range(0, 255))) & 4095;
            else
                s = int32_t(rng.Bits(16));
            const size_t at = (size_t(y) * size_t(c.width) + size_t(x)) * 2;
            // The mosaic holds each sample as two bytes, high byte first.
            c.mosaic[at] = uint8_t(s >> 8);
            c.mosaic[at + 1] = uint8_t(s & 255);
        }
    // Mostly the whole mosaic (the Renderer keeps its margins), sometimes a
    // part of it.
    if (rng.Range(0, 2) != 0) {
        // The crop edges are inclusive, hence width - 1 and height - 1.
        c.left = c.top = 0;
        c.right = c.width - 1;
        c.bottom = c.height - 1;
    } else {
        c.left = int32_t(rng.Range(0, c.width - 1));
        // Drawn from left upwards, so the crop is never empty but may be a single column.
        c.right = int32_t(rng.Range(c.left, c.width - 1));
        c.top = int32_t(rng.Range(0, c.height - 1));
        c.bottom = int32_t(rng.Range(c.top, c.height - 1));
    }
    return c;
}

namespace {

// One FNV-1a step: the byte is mixed in before the multiplication, which wraps at 64 bits.
uint64_t Fnv1a(uint8_t byte, uint64_t h) { return (h ^ byte) * 1099511628211ull; }

// Values hashed low byte first, whatever the machine's byte order.
template <typename T>
uint64_t HashValues(const T* v, size_t n, uint64_t h) {
    for (size_t k = 0; k < n; ++k)
        for (size_t b = 0; b < sizeof(T); ++b) h = Fnv1a(uint8_t(uint64_t(v[k]) >> (8 * b)), h);
    return h;
}

// Copies the drawn settings into the adjuster and computes nothing; they take effect in Apply,
// which must come afterwards. The model number is missing here because the constructor takes it.
void Configure(Adjuster& a, const ApplySettings& s) {
    a.m_effectMode = s.effectMode;
    a.m_whiteBalanceMode = s.whiteBalanceMode;
    a.m_keepWhiteBalance = s.keepWhiteBalance;
    a.m_fixedAperture = s.fixedAperture;
    a.m_keepCurves = s.keepCurves;
    // The position in this list decides which slider each drawn value goes to, so reordering it
    // changes the cases.
    float* const sliders[13] = {&a.m_colorTemperature, &a.m_temperatureAdjust, &a.m_colorRendering,
                                &a.m_saturation, &a.m_contrast, &a.m_exposure, &a.m_hue,
                                &a.m_apConGain, &a.m_overShoot, &a.m_underShoot, &a.m_threshold,
                                &a.m_nrGain, &a.m_nrRange};
    for (int k = 0; k < 13; ++k) *sliders[k] = s.sliders[k];
    a.m_spoitY = s.spoit[0];
    a.m_spoitCb = s.spoit[1];
    a.m_spoitCr = s.spoit[2];
    for (int t = 0; t < Adjuster::kPresetCount; ++t)
        for (int k = 0; k < 3; ++k) a.m_presetGains[t][k] = s.presets[t][k];
}

}  // namespace

std::unique_ptr<Adjuster> MakeCaseAdjuster(const RenderCase& c, uint32_t path) {
    // Works on a copy, so one case can be run on either path. Only register 152 is replaced;
    // register 150 keeps the value of the case.
    AsicReg reg = c.registers;
    reg[152] = path;
    std::unique_ptr<Adjuster> adjuster(new Adjuster(c.curves.data(), reg, c.settings.modelNumber, 2, 0));
    if (c.settings.apply) {
        Configure(*adjuster, c.settings);
        adjuster->Apply();
    }
    return adjuster;
}

// Sized for the whole mosaic, whatever the crop. The known pattern makes samples that a render
// leaves alone hash the same each time, and a stray write shows up as a change.
RenderOutputs PrefilledOutputs(const RenderCase& c) {
    RenderOutputs o;
    const size_t n = size_t(c.width) * size_t(c.height) * 3;
    o.crcby.resize(n);
    o.rgb.resize(n);
    for (size_t k = 0; k < n; ++k) {
        o.crcby[k] = uint16_t(0xA5C3u + 7u * k);
        o.rgb[k] = uint8_t(0x5Au + 3u * k);
    }
    return o;
}

// The request only borrows: the case, the adjuster and the output vectors must outlive it, and the
// vectors must not be resized while it is in use.
Parameter CaseRequest(const RenderCase& c, Adjuster* adjuster, RenderOutputs& out) {
    Parameter p;
    p.m_pAdjuster = adjuster;
    p.m_pRawData = c.mosaic.data();
    p.m_width = c.width;
    p.m_height = c.height;
    p.m_left = c.left;
    p.m_top = c.top;
    p.m_right = c.right;
    p.m_bottom = c.bottom;
    p.m_pCrCbY = out.crcby.data();
    p.m_pRGB = out.rgb.data();
    return p;
}

uint64_t RenderHash(const RenderCase& c, uint32_t path, int32_t* status) {
    const std::unique_ptr<Adjuster> adjuster = MakeCaseAdjuster(c, path);
    RenderOutputs o = PrefilledOutputs(c);
    Parameter p = CaseRequest(c, adjuster.get(), o);
    int32_t left, top, right, bottom;
    // When a developed crop is reported it replaces the drawn one; otherwise the request goes to
    // the Renderer as drawn.
    if (Renderer::DevelopedCrop(p, &left, &top, &right, &bottom)) {
        p.m_left = left;
        p.m_top = top;
        p.m_right = right;
        p.m_bottom = bottom;
    }
    Renderer renderer;
    renderer.Render(&p);

    // The status goes into the hash ahead of the pictures, so two runs with equal pictures but
    // different status words are told apart. The status pointer may be null.
    const uint32_t ran = uint32_t(renderer.GetStatus());
    if (status) *status = int32_t(ran);
    uint64_t h = HashValues(&ran, 1, 1469598103934665603ull);
    h = HashValues(o.crcby.data(), o.crcby.size(), h);
    return HashValues(o.rgb.data(), o.rgb.size(), h);
}

} // namespace testfix
} // namespace voxa_tavik
