// ".wjx" fixture builder: lays the structures out one after the other with
// the TIFF emitter, then scrambles block 1, block 2 and the mosaic with the
// engine's Descramble and stores b and the block-1 key behind block 1.
#include "WjxBuilder.h"

#include <algorithm>
#include <cmath>

#include "ChipFixtures.h"
#include "TiffEmitter.h"
#include "WJX1Settings.h"
#include "WJXBase.h"

namespace rawtest {

namespace {

constexpr uint32_t kBlock1Size = 36296;

uint32_t Align4(uint32_t v) { return (v + 3u) & ~3u; }

uint32_t DirSize(size_t entries) { return static_cast<uint32_t>(2 + 12 * entries + 4); }

std::vector<uint8_t> BigEndianPairs(const std::vector<uint16_t>& v)
{
    std::vector<uint8_t> out;
    out.reserve(v.size() * 2);
    for (uint16_t x : v) {
        out.push_back(static_cast<uint8_t>(x >> 8));
        out.push_back(static_cast<uint8_t>(x & 0xFF));
    }
    return out;
}

std::vector<uint16_t> Ramp(int n, double top, double power, int offset)
{
    std::vector<uint16_t> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<uint16_t>(std::lround(top * std::pow((i + 1.0) / n, power)) + offset);
    return v;
}

// Entries of one settings directory with their data placed from `cursor` on.
struct SettingsDir {
    TiffDir dir;
    uint32_t regData = 0;
    uint32_t toneData[4] = {0, 0, 0, 0};
};

} // namespace

uint16_t DefaultMosaicSample(int32_t x, int32_t y)
{
    const uint32_t phase = static_cast<uint32_t>((y & 1) * 2 + (x & 1));
    return static_cast<uint16_t>(((x * 37 + y * 101) & 0x0FFF) | (phase << 12));
}

WjxPlan WjxPlan::Default()
{
    WjxPlan s;
    // Every register a distinct pattern, then a plausible chip setup.
    for (int r = 0; r < 1110; ++r) s.cameraRegs[r] = static_cast<uint16_t>((r * 40503u) >> 3);
    auto& c = s.cameraRegs;
    c[534] = 128;                  // 46: exposure gain 1.0
    c[539] = 800;                  // 50
    c[540] = 900;                  // 52
    c[786] = 0;                    // 150, 152: camgiptop path
    c[806] = 1500;                 // 56
    c[808] = 1600;                 // 60
    c[836] = 0x10F0;               // 62 = 0x10, 64 = 0xF0
    c[837] = 0x0805;               // 66, 68
    c[838] = (100 << 8) | 40;      // 70, 72
    c[839] = (60 << 8) | 55;       // 74, 76
    c[843] = (2 << 12) | 200;      // 258, 260
    c[844] = (1 << 12) | 40;       // 262, 264
    c[850] = (200 << 8) | 90;      // 266, 268
    c[1058] = (1 << 8) | (1 << 3); // 310, 312
    c[1059] = (3 << 8) | 9;        // 320, 322
    c[1060] = (3 << 8) | 7;        // 324, 326
    c[1061] = (11 << 8) | 20;      // 328, 330
    c[1085] = 0x80FE;              // 346 = -128, 348 = -2 (signed)
    s.userRegs = s.cameraRegs;
    s.userRegs[534] = 140;
    s.userRegs[539] = 810;

    s.cameraCurves[0] = Ramp(96, 1040, 0.6, 8);
    s.cameraCurves[1] = Ramp(96, 1040, 0.5, 8);
    s.cameraCurves[2] = Ramp(96, 1040, 0.7, 8);
    s.cameraCurves[3] = Ramp(80, 1280, 1.0, 0);
    for (int i = 0; i < 4; ++i) {
        s.userCurves[i] = s.cameraCurves[i];
        s.userCurves[i][0] = static_cast<uint16_t>(s.userCurves[i][0] + 1);
    }
    // Bits above 11 of entries 32..36 are not part of the value.
    s.cameraCurves[1][5] = static_cast<uint16_t>(s.cameraCurves[1][5] | 0xF000);

    const int32_t presets[][2] = {
        {192, 1000}, {193, 256}, {194, 700},   // triplet 1
        {195, 1250}, {196, 256}, {197, 575},   // triplet 0
        {198, 1606}, {199, 256}, {200, 1706},  // triplet 6
        {201, 550},  {202, 256}, {203, 1600},  // triplet 3
        {204, 1505}, {205, 256}, {206, 1705},  // triplet 5
        {208, 875},  {209, 256}, {210, 950},   // triplet 2
    };
    for (const auto& p : presets) s.cameraEntries[static_cast<uint16_t>(p[0])] = p[1];
    s.cameraEntries[80] = 1;
    s.cameraEntries[81] = -1;
    s.cameraEntries[82] = 0;

    s.userEntries = {
        {96, 0}, {97, 0}, {99, 6000}, {144, 128}, {146, 128}, {148, 128}, {150, 128},
        {160, 128}, {211, 128}, {212, 128}, {213, 128}, {214, 128}, {215, 128}, {216, 128},
        {217, 128}, {218, 0x8000}, {219, 0x8000}, {220, 0x8000}, {221, 1}, {222, 0}, {224, 1},
    };
    s.toneCurves[0] = {0, 0, 128, 100, 511, 511};
    s.toneCurves[1] = {0, 0, 511, 511};
    s.toneCurves[2] = {0, 10, 255, 300, 400, 420, 511, 500};
    s.toneCurves[3] = {0, 0, 511, 511};
    return s;
}

uint16_t PatternSample(int32_t x, int32_t width) { return x < width / 2 ? kPatternBright : kPatternDark; }

namespace {

// The camera registers the reader maps, holding `image`; the others keep
// what the plan had. The user settings get the same registers.
void StoreRegisters(WjxPlan& s, const voxa_tavik::AsicReg& image)
{
    size_t count = 0;
    const voxa_tavik::wjx1::RegisterItem* map = voxa_tavik::wjx1::RegisterMap(&count);
    for (size_t i = 0; i < count; ++i)
        if (map[i].hi >= 0) s.cameraRegs[size_t(map[i].reg)] = 0;
    for (size_t i = 0; i < count; ++i) {
        const voxa_tavik::wjx1::RegisterItem& item = map[i];
        if (item.hi < 0) continue;
        const uint32_t bits = uint32_t(item.hi - item.lo + 1);
        const uint32_t field = image[item.word] & ((1u << bits) - 1u);
        s.cameraRegs[size_t(item.reg)] = static_cast<uint16_t>(s.cameraRegs[size_t(item.reg)] | (field << item.lo));
    }
    s.userRegs = s.cameraRegs;
}

// Identity curves: 96 points of the 97-point curves (the first is 0; the
// reader keeps 12 bits). The luma curve is a straight line from 0 with
// `lumaTop` at the end of its input (1280), held at 2047 once it gets there.
// Straight tone curves.
void StoreStraightCurves(WjxPlan& s, int lumaTop)
{
    for (int c = 0; c < 3; ++c) {
        s.cameraCurves[c].resize(96);
        for (int k = 0; k < 96; ++k)
            s.cameraCurves[c][size_t(k)] =
                static_cast<uint16_t>(std::min(voxa_tavik::testfix::Curve97Point(k + 1), 4095));
    }
    s.cameraCurves[3].resize(80);
    for (int i = 0; i < 80; ++i)
        s.cameraCurves[3][size_t(i)] = static_cast<uint16_t>(std::min((lumaTop * (i + 1) + 40) / 80, 2047));
    for (int c = 0; c < 4; ++c) {
        s.userCurves[c] = s.cameraCurves[c];
        s.toneCurves[c] = {0, 0, 511, 511};
    }
}

} // namespace

WjxPlan WjxPlan::Pattern()
{
    WjxPlan s = Default();
    // Colour matrix rows of kPatternMatrixGain times unity: the neutral
    // state leaves a 12-bit sensor value at 9 bits, which would keep the
    // whole picture in the darkest part of the output.
    voxa_tavik::AsicReg neutral = voxa_tavik::testfix::NeutralRegisters();
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k) neutral[216 + 8 * row + 2 * k] *= kPatternMatrixGain;
    StoreRegisters(s, neutral);
    // The luma curve reaches the top of the output (2047) at the end of its
    // input (1280) rather than stopping at 1280.
    StoreStraightCurves(s, 2047);
    s.halves = true;
    return s;
}

const double kScenePresetKelvin[10] = {6500, 5500, 4500, 3200, 0, 10000, 2850, 0, 0, 0};

int SceneBand(int32_t x, int32_t width) { return x < width / 3 ? 0 : x < 2 * (width / 3) ? 1 : 2; }

int SceneChannel(int32_t x, int32_t y) { return (y & 1) == 0 ? ((x & 1) == 0 ? 1 : 0) : ((x & 1) == 0 ? 2 : 1); }

SceneColour SceneLight(double kelvin)
{
    return SceneColour{0.55 * std::pow(5500.0 / kelvin, 1.5), 1.0, 0.75 * std::pow(kelvin / 5500.0, 1.3)};
}

void SceneGains(double kelvin, int32_t* r, int32_t* b)
{
    const SceneColour light = SceneLight(kelvin);
    *r = static_cast<int32_t>(std::lround(256.0 / light.r));
    *b = static_cast<int32_t>(std::lround(256.0 / light.b));
}

uint16_t SceneSample(int32_t x, int32_t y, int32_t width, double lightKelvin)
{
    static const SceneColour kBands[3] = {kSceneGrey, kSceneSkin, kSceneSky};
    const SceneColour& patch = kBands[SceneBand(x, width)];
    const SceneColour light = SceneLight(lightKelvin);
    const int channel = SceneChannel(x, y);
    const double v = channel == 0 ? patch.r * light.r : channel == 1 ? patch.g * light.g : patch.b * light.b;
    return static_cast<uint16_t>(std::lround(v * kSceneWhite));
}

WjxPlan WjxPlan::Scene(double lightKelvin, double asShotKelvin)
{
    WjxPlan s = Default();
    voxa_tavik::testfix::NeutralOptions options;
    options.c1Path = true;
    voxa_tavik::AsicReg regs = voxa_tavik::testfix::NeutralRegisters(options);
    // c1top's four colours: 1 the R photosites, 2 and 4 the two G ones, 3 B.
    const uint32_t unit = 128 * kPatternMatrixGain;
    const uint32_t rows[3][4] = {{unit, 0, 0, 0}, {0, unit / 2, 0, unit / 2}, {0, 0, unit, 0}};
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 4; ++k) regs[216 + 8 * row + 2 * k] = rows[row][k];
    int32_t r = 0, b = 0;
    SceneGains(asShotKelvin, &r, &b);
    regs[56] = static_cast<uint32_t>(r);
    regs[58] = 256;
    regs[60] = static_cast<uint32_t>(b);
    regs[168] = 19;
    regs[170] = 38;
    regs[172] = 7;
    StoreRegisters(s, regs);
    // Slope two: the luma comes out on the chroma's scale.
    StoreStraightCurves(s, 2 * 1280);

    // Preset triplets (R, G, B) in the camera-settings entries that hold
    // them, triplet k at its temperature.
    const struct { int triplet; uint16_t entry; } kPresetEntries[] = {
        {1, 192}, {0, 195}, {6, 198}, {3, 201}, {5, 204}, {2, 208}};
    for (const auto& p : kPresetEntries) {
        SceneGains(kScenePresetKelvin[p.triplet], &r, &b);
        s.cameraEntries[p.entry] = r;
        s.cameraEntries[uint16_t(p.entry + 1)] = 256;
        s.cameraEntries[uint16_t(p.entry + 2)] = b;
    }
    s.sceneLightKelvin = lightKelvin;
    return s;
}

WjxFile BuildWjx(const WjxPlan& plan)
{
    WjxFile out;
    WjxLayout& L = out.layout;
    TiffEmitter t(plan.bigEndian);

    // IFD0, IFD1, model text, Exif, maker note.
    L.ifd0 = 8;
    const size_t ifd0Entries = plan.hasOrientation ? 5 : 4;
    L.ifd1 = L.ifd0 + DirSize(ifd0Entries);
    const uint32_t modelText = L.ifd1 + DirSize(1);
    L.exif = Align4(modelText + static_cast<uint32_t>(plan.modelName.size()) + 1);
    L.maker = L.exif + DirSize(1 + plan.exifEntries.size());
    std::vector<TiffEntry> exifEntries = plan.exifEntries;
    uint32_t exifData = L.maker + DirSize(1);
    for (TiffEntry& e : exifEntries)
        if (!e.rawField && e.at == 0 && e.data.size() > 4) {
            e.at = exifData;
            exifData = Align4(exifData + static_cast<uint32_t>(e.data.size()));
        }
    L.block1Start = Align4(exifData);
    L.block1End = L.block1Start + kBlock1Size;
    L.keyPos = L.block1End + 4u * plan.b;
    L.previewStart = L.block1End;
    const uint32_t previewSize =
        static_cast<uint32_t>(2 * (plan.width / 10) * 2 * (plan.height / 10) * 2);
    L.previewEnd = L.previewStart + previewSize;
    L.block2Start = plan.block2RightBehindKey ? Align4(L.keyPos + 4)
                                              : Align4(std::max(L.previewEnd, L.keyPos + 4));

    t.Header(L.ifd0);
    TiffDir ifd0 = t.Dir();
    ifd0.Long(256, static_cast<uint32_t>(plan.width));
    ifd0.Long(257, static_cast<uint32_t>(plan.height));
    // A name of up to 3 characters lies in the value field, as TIFF has it.
    ifd0.Ascii(272, plan.modelName, plan.modelName.size() + 1 > 4 ? modelText : 0);
    if (plan.hasOrientation) ifd0.Long(274, plan.orientation);
    ifd0.Long(34665, L.exif);
    t.WriteDir(L.ifd0, ifd0, L.ifd1);
    TiffDir ifd1 = t.Dir();
    ifd1.Long(259, 1);
    t.WriteDir(L.ifd1, ifd1, 0);
    TiffDir exif = t.Dir();
    for (const TiffEntry& e : exifEntries) exif.Add(e);
    exif.Raw(37500, 7, DirSize(1), L.maker);
    t.WriteDir(L.exif, exif, 0);
    TiffDir maker = t.Dir();
    maker.Bytes(3, 7, {0, 0, static_cast<uint8_t>(plan.modelIndex), static_cast<uint8_t>(plan.generation)});
    t.WriteDir(L.maker, maker, L.block1Start);

    // Block 1: the key directory, then filler.
    for (uint32_t i = 0; i < kBlock1Size; ++i) t.U8(L.block1Start + i, static_cast<uint8_t>(i * 13 + 7));
    TiffDir keys = t.Dir();
    keys.Long(1, plan.key2);
    keys.Long(2, plan.mosaicKey);
    t.WriteDir(L.block1Start, keys, L.block2Start);

    // Preview.
    out.preview = plan.preview;
    if (out.preview.empty()) {
        out.preview.resize(previewSize);
        for (uint32_t i = 0; i < previewSize; ++i) out.preview[i] = static_cast<uint8_t>(i * 5 + 3);
    }
    out.preview.resize(previewSize);
    t.Put(L.previewStart, out.preview);

    // Block 2: camera directory, user directory, then their data.
    std::map<uint16_t, TiffEntry> cam, user;
    auto entryOf = [&t](TiffDir d) { return d.entries().front(); };
    for (const auto& kv : plan.cameraEntries) cam[kv.first] = entryOf(t.Dir().Long(kv.first, static_cast<uint32_t>(kv.second)));
    if (plan.colorModeByte >= 0)
        cam[254] = entryOf(t.Dir().Bytes(254, 7, {0, static_cast<uint8_t>(plan.colorModeByte), 0, 0}));
    for (const auto& kv : plan.userEntries) user[kv.first] = entryOf(t.Dir().Long(kv.first, static_cast<uint32_t>(kv.second)));
    static const uint16_t kCurveTags[4] = {32, 34, 36, 38};
    const size_t camCount = cam.size() + 5;
    size_t userCount = user.size() + 5;
    for (int i = 0; i < 4; ++i) userCount += plan.toneCurves[i].empty() ? 0 : 1;
    L.cameraDir = L.block2Start;
    L.userDir = L.cameraDir + DirSize(camCount);
    uint32_t cursor = L.userDir + DirSize(userCount);

    auto placeSettings = [&](std::map<uint16_t, TiffEntry>& entries, const std::vector<uint16_t>& regs,
                             const std::vector<uint16_t>* curves, uint32_t* regData) {
        *regData = cursor;
        entries[3] = entryOf(t.Dir().Bytes(3, 7, BigEndianPairs(regs), cursor));
        cursor = Align4(cursor + static_cast<uint32_t>(regs.size() * 2));
        for (int i = 0; i < 4; ++i) {
            entries[kCurveTags[i]] = entryOf(t.Dir().Bytes(kCurveTags[i], 7, BigEndianPairs(curves[i]), cursor));
            cursor = Align4(cursor + static_cast<uint32_t>(curves[i].size() * 2));
        }
    };
    placeSettings(cam, plan.cameraRegs, plan.cameraCurves, &L.cameraRegData);
    placeSettings(user, plan.userRegs, plan.userCurves, &L.userRegData);
    for (int i = 0; i < 4; ++i) {
        if (plan.toneCurves[i].empty()) continue;
        const uint16_t tag = static_cast<uint16_t>(56 + 2 * i);
        // Two SHORTs fit the value field; longer lists go to the data area.
        const uint32_t at = plan.toneCurves[i].size() > 2 ? cursor : 0;
        user[tag] = entryOf(t.Dir().Shorts(tag, plan.toneCurves[i], at));
        L.toneCurveData[i] = at;
        if (at) cursor = Align4(cursor + static_cast<uint32_t>(plan.toneCurves[i].size() * 2));
    }
    auto applyOverrides = [](std::map<uint16_t, TiffEntry>& entries, const std::map<uint16_t, uint32_t>& fields) {
        for (const auto& kv : fields) {
            auto it = entries.find(kv.first);
            if (it == entries.end()) continue; // only entries the directory has
            TiffEntry& e = it->second;
            e.rawField = true;
            e.field = kv.second;
            e.at = 0; // nothing written behind an overridden field
            e.data.clear();
        }
    };
    applyOverrides(cam, plan.cameraFieldOverride);
    applyOverrides(user, plan.userFieldOverride);
    TiffDir camDir = t.Dir();
    for (const auto& kv : cam) camDir.Add(kv.second);
    TiffDir userDir = t.Dir();
    for (const auto& kv : user) userDir.Add(kv.second);
    t.WriteDir(L.cameraDir, camDir, L.userDir);
    t.WriteDir(L.userDir, userDir, 0);
    // One spare byte: a reader's memory block never yields its last byte.
    L.headerSize = cursor + plan.block2Padding + 1;
    t.Resize(L.headerSize);

    // Scramble, then store b and the block-1 key behind block 1.
    std::vector<uint8_t>& bytes = t.bytes();
    voxa_tavik::WJXBase::Descramble(&bytes[L.block1Start], &bytes[L.block1End], plan.key1);
    voxa_tavik::WJXBase::Descramble(&bytes[L.block2Start], bytes.data() + L.headerSize, plan.key2);
    t.U8(L.block1End, plan.b);
    t.BE32(L.keyPos, plan.key1);
    for (uint32_t i = 0; i < previewSize; ++i) out.preview[i] = bytes[L.previewStart + i];

    // The mosaic.
    const size_t samples = static_cast<size_t>(plan.width) * static_cast<size_t>(plan.height);
    out.mosaic.resize(samples * 2);
    for (int32_t y = 0; y < plan.height; ++y)
        for (int32_t x = 0; x < plan.width; ++x) {
            const uint16_t v = plan.mosaic                   ? plan.mosaic(x, y)
                               : plan.sceneLightKelvin > 0 ? SceneSample(x, y, plan.width, plan.sceneLightKelvin)
                               : plan.halves               ? PatternSample(x, plan.width)
                                                           : DefaultMosaicSample(x, y);
            const size_t i = (static_cast<size_t>(y) * plan.width + x) * 2;
            out.mosaic[i] = static_cast<uint8_t>(v >> 8);
            out.mosaic[i + 1] = static_cast<uint8_t>(v & 0xFF);
        }
    out.bytes = bytes;
    out.bytes.insert(out.bytes.end(), out.mosaic.begin(), out.mosaic.end());
    voxa_tavik::WJXBase::Descramble(out.bytes.data() + L.headerSize, out.bytes.data() + out.bytes.size(),
                                    plan.mosaicKey);
    L.fileSize = static_cast<uint32_t>(out.bytes.size());
    return out;
}

} // namespace rawtest
