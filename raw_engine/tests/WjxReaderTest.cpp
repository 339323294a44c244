// ".wjx" reader: round trips through the fixture builder, the mapping
// tables, saving in place, and files broken at every structure.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "AsicReg.h"
#include "ToneCurveData.h"
#include "WJX.h"
#include "WJX1.h"
#include "WjxBuilder.h"
#include "XpTestSupport.h"

using namespace voxa_tavik;
using rawtest::BuildWjx;
using rawtest::WjxFile;
using rawtest::WjxLayout;
using rawtest::WjxPlan;

namespace {

// Opens `bytes` as "<name>.wjx" in the directory; returns the status.
int OpenBytes(WJX& wjx, const xptest::TempDir& dir, const std::vector<uint8_t>& bytes,
              const std::string& name = "f.wjx")
{
    // The write is checked with EXPECT, not ASSERT, so a failed write is reported and Open still
    // supplies the status. Cases that share a directory and keep the default name replace the
    // previous case's file, so a test that needs two files at once must pass its own names.
    const std::string path = dir.file(name);
    EXPECT_TRUE(rawtest::WriteBytes(path, bytes));
    return wjx.Open(path.c_str());
}

// The cast yields null when the facade holds a reader of another class or none at all, so a caller
// has to test the result before using it.
WJX1* Reader(WJX& wjx) { return dynamic_cast<WJX1*>(wjx.GetReader()); }

// Stores v as four bytes from offset at. With big set the high byte comes first: 0x11223344 is
// shifted by 24, 16, 8 and 0 and gives 11 22 33 44, otherwise 44 33 22 11. There is no bounds
// check, so at + 3 must lie inside b.
void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v, bool big)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(big ? v >> (8 * (3 - i)) : v >> (8 * i));
}

// The two-byte counterpart of Put32, with the same precondition: at + 1 must lie inside b.
void Put16(std::vector<uint8_t>& b, uint32_t at, uint16_t v, bool big)
{
    b[at] = static_cast<uint8_t>(big ? v >> 8 : v);
    b[at + 1] = static_cast<uint8_t>(big ? v : v >> 8);
}

// Returns the entry names without "." and "..", in whatever order readdir gives them, so callers
// compare only the count. A directory that cannot be opened yields an empty list, which makes an
// expected count of 1 fail instead of passing unnoticed.
std::vector<std::string> ListDir(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

} // namespace

// Builds the same plan in both byte orders and expects identical values from the getters. The
// expectations come from three places: literals, the plan that went into the builder, and the
// layout offsets the builder reports back.
TEST(WjxReader, RoundTripInBothByteOrders)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        xptest::TempDir dir;
        WjxPlan plan = WjxPlan::Default();
        plan.bigEndian = big;
        // In TIFF, 6 means the picture needs a quarter turn clockwise to stand upright. That
        // equals three quarter turns the other way, hence the 3 expected from GetOrientation
        // below.
        plan.orientation = 6;
        const WjxFile f = BuildWjx(plan);
        WJX wjx;
        ASSERT_EQ(OpenBytes(wjx, dir, f.bytes), kRawOk);

        EXPECT_EQ(wjx.GetFormatGeneration(), 1);
        EXPECT_EQ(wjx.GetModelNumber(), 0);
        EXPECT_STREQ(wjx.GetModelName(), "VX-10");
        int turns = -1;
        wjx.GetOrientation(&turns);
        EXPECT_EQ(turns, 3);
        EXPECT_EQ(wjx.GetWidth(), 40);
        EXPECT_EQ(wjx.GetHeight(), 30);
        EXPECT_EQ(wjx.GetPreviewWidth(), 8);
        EXPECT_EQ(wjx.GetPreviewHeight(), 6);
        // The sizes follow from the dimensions: the mosaic takes two bytes per pixel, 40 x 30 x 2
        // = 2400, and the preview is a fifth of each side at two bytes per pixel, 8 x 6 x 2 = 96.
        EXPECT_EQ(wjx.GetPreviewDataSize(), 96);
        EXPECT_EQ(wjx.GetRawDataSize(), 2400);
        EXPECT_EQ(wjx.GetFileSize(), f.bytes.size());
        EXPECT_EQ(wjx.GetFileColorMode(), 2);
        EXPECT_EQ(wjx.GetAdjusterCount(), 1);
        EXPECT_EQ(wjx.HasAdjuster(2), 1);
        EXPECT_EQ(wjx.HasAdjuster(3), 0);
        EXPECT_STREQ(wjx.GetPath(), dir.file("f.wjx").c_str());

        WJX1* r = Reader(wjx);
        // ASSERT leaves the test here on a null reader, because the lines below dereference it.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->GetBlock1Start(), f.layout.block1Start);
        EXPECT_EQ(r->GetBlock2Start(), f.layout.block2Start);
        EXPECT_EQ(r->GetUserSettingsOffset(), f.layout.userDir);
        EXPECT_EQ(r->GetBlock1Key(), plan.key1);
        EXPECT_EQ(r->GetBlock2Key(), plan.key2);
        EXPECT_EQ(r->GetMosaicKey(), plan.mosaicKey);
        EXPECT_EQ(r->GetExifContrast(), 2);   // entry 80 = 1
        EXPECT_EQ(r->GetExifSaturation(), 1); // entry 81 = -1
        EXPECT_EQ(r->GetExifSharpness(), 0);

        // Colour-mode Adjuster: the camera state, no settings applied.
        Adjuster* cm = wjx.GetFileColorModeAdjuster();
        // Pointer equality matters here: the colour-mode getter hands out the object in the list,
        // not a copy, so a change made through one is seen through the other.
        ASSERT_EQ(cm, wjx.GetAdjusters()[0]);
        EXPECT_EQ(cm->GetColorMode(), 2);
        EXPECT_EQ(cm->GetColorSpace(), 0);
        EXPECT_EQ(cm->GetModelNumber(), 0);
        EXPECT_EQ(cm->m_effectMode, 1);
        EXPECT_EQ(cm->m_whiteBalanceMode, 1);
        // The camera state holds 128 in word 46 while the user state further down holds 140. The
        // two differ on purpose, so that a mix-up of the two register sets in the file would show.
        EXPECT_EQ((*cm->m_pCameraRegisters)[46], 128u);
        EXPECT_EQ((*cm->m_pCameraRegisters)[50], 800u);
        EXPECT_EQ((*cm->m_pCameraRegisters)[70], 100u);
        EXPECT_EQ((*cm->m_pCameraRegisters)[260], 200u);
        EXPECT_EQ((*cm->m_pRegisters)[46], 128u);
        // Curve table: the stored parts masked to 12 bits between the lists.
        EXPECT_EQ(cm->m_pCameraCurves[128], 0);
        EXPECT_EQ(cm->m_pCameraCurves[129], plan.cameraCurves[0][0]);
        EXPECT_EQ(cm->m_pCameraCurves[129 + 5], plan.cameraCurves[0][5]);
        // This part needs the mask in the expectation because only the low 12 bits of a stored
        // curve value are kept: 0xF123 would be read as 0x123.
        EXPECT_EQ(cm->m_pCameraCurves[385 + 5], plan.cameraCurves[1][5] & 0x0FFF);
        EXPECT_EQ(cm->m_pCameraCurves[641], plan.cameraCurves[2][0]);
        EXPECT_EQ(cm->m_pCameraCurves[768 + 79], plan.cameraCurves[3][79]);
        // 4352 is above 0x0FFF, so this element cannot be a masked value from the file; it has to
        // come from the reader's own constants around the stored parts.
        EXPECT_EQ(cm->m_pCameraCurves[225], 4352);
        EXPECT_EQ(cm->m_pCameraCurves[895], 2047);
        // Presets: file triplets and the model table.
        const int32_t want[10][3] = {
            {1250, 256, 575}, {1000, 256, 700}, {875, 256, 950}, {550, 256, 1600}, {256, 256, 256},
            {1505, 256, 1705}, {1606, 256, 1706}, {400, 256, 703}, {455, 256, 595}, {286, 256, 1015},
        };
        // Rows 4, 7, 8 and 9 depend on the model number, here 0; PresetsByModel checks the same
        // rows for other models. The row and column are printed because a bare number would not
        // show which gain is wrong.
        for (int t = 0; t < 10; ++t)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(cm->m_presetGains[t][c], want[t][c]) << t << " " << c;

        // Current Adjuster: the user's chip state with neutral settings
        // applied.
        Adjuster* cur = wjx.GetCurrentAdjuster();
        // The current Adjuster must be a separate object from the camera one, since editing the
        // user's settings would otherwise change the camera state too.
        ASSERT_NE(cur, cm);
        EXPECT_EQ(cur->GetColorMode(), 2);
        EXPECT_EQ((*cur->m_pCameraRegisters)[46], 140u);
        // With neutral settings, applying them must leave this word as it was in the user's camera
        // registers, so both sets hold 140.
        EXPECT_EQ((*cur->m_pRegisters)[46], 140u);
        EXPECT_EQ((*cur->m_pRegisters)[50], 810u);
        EXPECT_EQ(cur->m_pCameraCurves[129], plan.userCurves[0][0]);
        EXPECT_EQ(cur->m_whiteBalanceMode, 1);
        EXPECT_EQ(cur->m_effectMode, 1);
        EXPECT_EQ(cur->m_colorTemperature, 0.0f);
        EXPECT_EQ(cur->m_saturation, 0.0f);
        EXPECT_EQ(cur->m_nrRange, 0.0f);
        // 0x8000 is distinguishable from 0x7FFF, the value given when the settings are marked as
        // unset, so this also shows that the stored entries were used.
        EXPECT_EQ(cur->m_spoitY, 0x8000);
        EXPECT_EQ(cur->m_presetGains[7][2], 703);

        // Tone curves Y, R, G, B.
        ASSERT_EQ(wjx.GetToneCurveCount(), 4);
        ToneCurveData** tc = wjx.GetToneCurves();
        for (int i = 0; i < 4; ++i) {
            const std::vector<uint16_t>& pts = plan.toneCurves[i];
            // The plan keeps a curve as a flat list x0, y0, x1, y1 and so on, so the number of
            // points is half the number of values.
            const int n = static_cast<int>(pts.size() / 2);
            EXPECT_EQ(tc[i]->m_kind, 2);
            EXPECT_EQ(tc[i]->m_curveIndex, -1);
            ASSERT_EQ(tc[i]->m_pointCount, n) << i;
            for (int j = 0; j < n; ++j) {
                EXPECT_EQ(tc[i]->m_points[j][0], pts[2 * j]);
                EXPECT_EQ(tc[i]->m_points[j][1], pts[2 * j + 1]);
            }
            // m_range holds the first point followed by the last. With three points the list has
            // six values, and the last point is at indexes 4 and 5.
            EXPECT_EQ(tc[i]->m_range[0], pts[0]);
            EXPECT_EQ(tc[i]->m_range[1], pts[1]);
            EXPECT_EQ(tc[i]->m_range[2], pts[2 * n - 2]);
            EXPECT_EQ(tc[i]->m_range[3], pts[2 * n - 1]);
        }
        EXPECT_EQ(wjx.GetCurveOption(), 0);

        // ReadRawData takes a pointer and no length, so the caller must size the buffer from
        // GetRawDataSize beforehand. The comparison is with the mosaic as it was before the
        // builder put it into the file.
        std::vector<uint8_t> mosaic(static_cast<size_t>(wjx.GetRawDataSize()));
        ASSERT_EQ(wjx.ReadRawData(mosaic.data()), kRawOk);
        EXPECT_EQ(mosaic, f.mosaic);
        std::vector<uint8_t> preview(static_cast<size_t>(wjx.GetPreviewDataSize()));
        ASSERT_EQ(wjx.ReadPreview(preview.data()), kRawOk);
        EXPECT_EQ(preview, f.preview);
    }
}

TEST(WjxReader, Orientation)
{
    // The TIFF values 1, 8, 3 and 6 are the four plain rotations and map to 0, 1, 2 and 3 turns. A
    // mirrored value (5) and an undefined one (0) are accepted and read as no turn, but a missing
    // entry makes Open fail.
    struct Case { bool present; uint32_t tiff; int status, turns; } cases[] = {
        {true, 1, kRawOk, 0}, {true, 8, kRawOk, 1}, {true, 3, kRawOk, 2}, {true, 6, kRawOk, 3},
        {true, 5, kRawOk, 0}, {true, 0, kRawOk, 0}, {false, 0, kRawInvalid, 0},
    };
    xptest::TempDir dir;
    for (const Case& c : cases) {
        WjxPlan plan = WjxPlan::Default();
        plan.hasOrientation = c.present;
        plan.orientation = c.tiff;
        WJX wjx;
        ASSERT_EQ(OpenBytes(wjx, dir, BuildWjx(plan).bytes), c.status) << c.tiff;
        if (c.status != kRawOk) continue;
        // Starting from -1 tells a getter that wrote 0 apart from one that wrote nothing.
        int turns = -1;
        wjx.GetOrientation(&turns);
        EXPECT_EQ(turns, c.turns) << c.tiff;
    }
}

TEST(WjxReader, ColorModeByte)
{
    // Byte 0 selects mode 2 and byte 1 selects mode 3. Other values are refused at Open instead of
    // falling back to a default, unlike an unknown white balance, which still opens.
    struct Case { int32_t byte; int status, mode; } cases[] = {
        {0, kRawOk, 2}, {1, kRawOk, 3}, {2, kRawInvalid, 0}, {255, kRawInvalid, 0},
        {-1, kRawInvalid, 0}, // -1: no entry 254
    };
    xptest::TempDir dir;
    for (const Case& c : cases) {
        WjxPlan plan = WjxPlan::Default();
        plan.colorModeByte = c.byte;
        WJX wjx;
        ASSERT_EQ(OpenBytes(wjx, dir, BuildWjx(plan).bytes), c.status) << c.byte;
        if (c.status != kRawOk) {
            // The mode getter is checked only when a byte was stored; for the missing entry this
            // test requires just the status and the empty Adjuster list.
            if (c.byte >= 0) {
                EXPECT_EQ(wjx.GetFileColorMode(), 0);
            }
            EXPECT_EQ(wjx.GetAdjusterCount(), 0);
            continue;
        }
        EXPECT_EQ(wjx.GetFileColorMode(), c.mode);
        EXPECT_EQ(wjx.GetFileColorModeAdjuster()->GetColorMode(), c.mode);
        EXPECT_EQ(wjx.GetCurrentAdjuster()->GetColorMode(), c.mode);
        EXPECT_EQ(wjx.HasAdjuster(c.mode), 1);
        // Picks the mode that the file does not use: only the Adjuster for the file's own mode may
        // exist.
        EXPECT_EQ(wjx.HasAdjuster(c.mode == 2 ? 3 : 2), 0);
    }
}

TEST(WjxReader, WhiteBalanceEntries)
{
    // Entry 96 decides first: 1 gives mode 2 whatever entry 97 holds, and 2 gives mode 3. Only
    // when it is 0 does entry 97 choose, so {0, 3} gives 7 and {0, 5} gives 12. An unknown value
    // in the deciding entry gives mode 0, and the file still opens.
    struct Case { int32_t e96, e97; int mode; } cases[] = {
        {1, 0, 2}, {1, 4, 2}, {2, 0, 3}, {0, 0, 1}, {0, 1, 4}, {0, 2, 5}, {0, 3, 7},
        {0, 4, 11}, {0, 5, 12}, {0, 6, 0}, {0, -1, 0}, {3, 0, 0}, {-1, 1, 0},
    };
    xptest::TempDir dir;
    for (const Case& c : cases) {
        WjxPlan plan = WjxPlan::Default();
        plan.userEntries[96] = c.e96;
        plan.userEntries[97] = c.e97;
        WJX wjx;
        ASSERT_EQ(OpenBytes(wjx, dir, BuildWjx(plan).bytes), kRawOk);
        EXPECT_EQ(wjx.GetCurrentAdjuster()->m_whiteBalanceMode, c.mode) << c.e96 << " " << c.e97;
    }
}

// Opens one set of stored values twice, with entry 224 as 1 and as 0. With 0 the secondary
// settings and the curves stored in the file are ignored and replaced by defaults, while the
// primary sliders keep their stored values.
TEST(WjxReader, UserSettingsAndTheUnsetBranch)
{
    xptest::TempDir dir;
    WjxPlan plan = WjxPlan::Default();
    plan.userEntries[99] = 7500;
    // Slider bytes are centred on 128 and scaled by 1/128, so 192 gives (192 - 128) / 128 = 0.5
    // and 0 gives -1. The top byte 255 gives 127/128, which means +1 itself cannot be stored.
    plan.userEntries[146] = 192; // saturation +0.5
    plan.userEntries[148] = 64;  // contrast -0.5
    plan.userEntries[144] = 160;
    plan.userEntries[150] = 0;
    plan.userEntries[160] = 255;
    // The seven tags get 96, 104, 112 and so on up to 144. Tag 211 reads as -32/128 = -0.25, tag
    // 212 as -24/128 = -0.1875 and tag 217 as 16/128 = 0.125. A different value per tag exposes
    // swapped fields.
    for (uint16_t tag = 211; tag <= 217; ++tag) plan.userEntries[tag] = 96 + 8 * (tag - 211);
    // Wider than 16 bits on purpose: only the low half, 0x2345, may reach m_spoitY.
    plan.userEntries[218] = 0x12345;
    plan.userEntries[219] = 0x4000;
    plan.userEntries[220] = 0xC000;
    plan.userEntries[221] = 4;
    plan.userEntries[222] = 9;
    // Three points, so that this curve can be told from the two-point straight line that replaces
    // it in the unset case.
    plan.toneCurves[1] = {0, 0, 100, 200, 511, 511};

    for (int32_t set : {1, 0}) {
        plan.userEntries[224] = set;
        WJX wjx;
        ASSERT_EQ(OpenBytes(wjx, dir, BuildWjx(plan).bytes), kRawOk);
        // This reference points into an object held by wjx and must not be used after the loop
        // body ends.
        const Adjuster& a = *wjx.GetCurrentAdjuster();
        // The primary sliders are read either way.
        EXPECT_FLOAT_EQ(a.m_colorTemperature, 0.5f);
        EXPECT_FLOAT_EQ(a.m_saturation, 0.5f);
        EXPECT_FLOAT_EQ(a.m_contrast, -0.5f);
        EXPECT_FLOAT_EQ(a.m_exposure, 0.25f);
        EXPECT_FLOAT_EQ(a.m_hue, -1.0f);
        EXPECT_FLOAT_EQ(a.m_apConGain, 127.0f / 128);
        ToneCurveData** tc = wjx.GetToneCurves();
        if (set) {
            EXPECT_FLOAT_EQ(a.m_temperatureAdjust, -0.25f);
            EXPECT_FLOAT_EQ(a.m_colorRendering, -0.1875f);
            EXPECT_FLOAT_EQ(a.m_nrRange, 0.125f);
            EXPECT_EQ(a.m_spoitY, 0x2345);
            EXPECT_EQ(a.m_spoitCb, 0x4000);
            EXPECT_EQ(a.m_spoitCr, 0xC000);
            EXPECT_EQ(a.m_effectMode, 4);
            EXPECT_EQ(wjx.GetCurveOption(), 9);
            EXPECT_EQ(tc[1]->m_pointCount, 3);
            // Apply ran: monochrome effect cleared the chroma gains.
            EXPECT_EQ((*a.m_pRegisters)[70], 0u);
        } else {
            // Six of the seven stored bytes are different from the neutral 128 (only tag 215 holds
            // it), so zeros here mean that the stored values were not taken over.
            const float secondary[] = {a.m_temperatureAdjust, a.m_colorRendering, a.m_overShoot,
                                       a.m_underShoot, a.m_threshold, a.m_nrGain, a.m_nrRange};
            for (float v : secondary) EXPECT_EQ(v, 0.0f);
            EXPECT_EQ(a.m_spoitY, 0x7FFF);
            EXPECT_EQ(a.m_spoitCb, 0x7FFF);
            EXPECT_EQ(a.m_spoitCr, 0x7FFF);
            EXPECT_EQ(a.m_effectMode, 1);
            EXPECT_EQ(wjx.GetCurveOption(), 0);
            // Every curve has to become the straight line ending at (511, 511), including index 1,
            // for which the file holds three points.
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(tc[i]->m_kind, 2);
                ASSERT_EQ(tc[i]->m_pointCount, 2);
                EXPECT_EQ(tc[i]->m_points[1][0], 511);
                EXPECT_EQ(tc[i]->m_points[1][1], 511);
                EXPECT_EQ(tc[i]->m_range[2], 511);
            }
        }
    }
}

TEST(WjxReader, ToneCurvesAreCutToTenPoints)
{
    xptest::TempDir dir;
    WjxPlan plan = WjxPlan::Default();
    plan.toneCurves[0].clear();
    // Writes twelve points (40j, 30j + 1), two more than the reader keeps. The last one kept is j
    // = 9, at x = 360 and y = 271, and m_range must end there and not at the twelfth point.
    for (uint16_t j = 0; j < 12; ++j) {
        plan.toneCurves[0].push_back(static_cast<uint16_t>(j * 40));
        plan.toneCurves[0].push_back(static_cast<uint16_t>(j * 30 + 1));
    }
    plan.toneCurves[2].clear();                 // absent: straight
    plan.toneCurves[3] = {0, 0, 700, 60000};    // coordinates above 511 are limited
    WJX wjx;
    ASSERT_EQ(OpenBytes(wjx, dir, BuildWjx(plan).bytes), kRawOk);
    ToneCurveData** tc = wjx.GetToneCurves();
    EXPECT_EQ(tc[0]->m_pointCount, 10);
    EXPECT_EQ(tc[0]->m_points[9][0], 360);
    EXPECT_EQ(tc[0]->m_range[2], 360);
    EXPECT_EQ(tc[0]->m_range[3], 271);
    EXPECT_EQ(tc[2]->m_pointCount, 2);
    EXPECT_EQ(tc[2]->m_points[1][0], 511);
    // The stored x of 700 and y of 60000 both come back as 511, the top of the curve's coordinate
    // range.
    EXPECT_EQ(tc[3]->m_points[1][0], 511);
    EXPECT_EQ(tc[3]->m_points[1][1], 511);
}

TEST(WjxReader, PresetsByModel)
{
    // Lists only the preset rows that change with the model. Model 5 stands for a number without
    // gains of its own and gets 256 in these rows, while Open still succeeds.
    struct Case { int32_t model; int32_t t4[3], t7[3], t8[3], t9[3]; } cases[] = {
        {1, {256, 256, 256}, {556, 256, 455}, {632, 256, 385}, {397, 256, 657}},
        {2, {576, 256, 335}, {476, 256, 442}, {576, 256, 367}, {307, 256, 703}},
        {5, {256, 256, 256}, {256, 256, 256}, {256, 256, 256}, {256, 256, 256}},
    };
    xptest::TempDir dir;
    for (const Case& c : cases) {
        WjxPlan plan = WjxPlan::Default();
        plan.modelIndex = c.model;
        WJX wjx;
        ASSERT_EQ(OpenBytes(wjx, dir, BuildWjx(plan).bytes), kRawOk);
        EXPECT_EQ(wjx.GetModelNumber(), c.model);
        // Both Adjusters are checked because each carries its own model number and its own preset
        // table.
        for (Adjuster* a : {wjx.GetFileColorModeAdjuster(), wjx.GetCurrentAdjuster()}) {
            EXPECT_EQ(a->GetModelNumber(), c.model);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(a->m_presetGains[4][k], c.t4[k]) << c.model;
                EXPECT_EQ(a->m_presetGains[7][k], c.t7[k]) << c.model;
                EXPECT_EQ(a->m_presetGains[8][k], c.t8[k]) << c.model;
                EXPECT_EQ(a->m_presetGains[9][k], c.t9[k]) << c.model;
            }
            // Row 1 stays at 1000 for each model tried, which shows that the model number does not
            // disturb the other kind of row, the one read from the file.
            EXPECT_EQ(a->m_presetGains[1][0], 1000);
        }
    }
}

// Puts bit patterns into single chip registers and checks which word of the register table each
// bit field ends up in, including its width and sign.
TEST(WjxReader, RegisterMap)
{
    xptest::TempDir dir;
    WjxPlan plan = WjxPlan::Default();
    auto& c = plan.cameraRegs;
    c[530] = 0xBEEF;        // 38: whole value
    c[538] = 0xF123;        // 48: bits 11..0
    c[658] = 0x0005;        // 82: bit 0, 386: bit 2, 500: bit 1
    // Each half is a signed byte extended to 32 bits: 0x80 is -128 and becomes 0xFFFFFF80, and
    // 0xFE is -2 and becomes 0xFFFFFFFE.
    c[1085] = 0x80FE;       // 346, 348: signed bytes
    c[1087] = 0x7F01;       // 366 (signed +127), 374 (signed +1)
    // The terms combine to 0xD600: bit 15 is 1, bits 14 to 12 are 101 = 5, and bits 10 to 9 are 11
    // = 3. Bit 14 is set by two of the terms, which does no harm because 5 needs it anyway.
    c[923] = 0xC000 | (5 << 12) | (3 << 9); // 124 bit 15, 126 bits 14..12, 128 bits 10..9
    c[58] = 0x1234;         // not read: word 58 is the constant 256
    WJX wjx;
    ASSERT_EQ(OpenBytes(wjx, dir, BuildWjx(plan).bytes), kRawOk);
    // Checks the camera registers and not m_pRegisters, since the latter hold the outcome of
    // applying settings and could hide a wrong mapping.
    const AsicReg& r = *wjx.GetFileColorModeAdjuster()->m_pCameraRegisters;
    struct Check { int word; uint32_t value; } checks[] = {
        {30, 2}, {32, 0}, {34, 0}, {36, 0}, {58, 256},
        {38, 0xBEEF}, {48, 0x123}, {82, 1}, {386, 1}, {500, 0},
        {346, 0xFFFFFF80u}, {348, 0xFFFFFFFEu}, {366, 127}, {374, 1},
        {124, 1}, {126, 5}, {128, 3}, {0, 0}, {568, 0},
    };
    for (const Check& k : checks) EXPECT_EQ(r[k.word], k.value) << "word " << k.word;
}

TEST(WjxReader, RegisterBytesPastTheHeaderReadAsFF)
{
    xptest::TempDir dir;
    WjxPlan plan = WjxPlan::Default();
    // A first build is needed only to learn the header size, from which the field's new value is
    // worked out.
    const WjxFile plain = BuildWjx(plan);
    // Point the user registers so that register 1100 starts at the header's
    // last byte (never fetched) and 1101.. lie past it.
    plan.userFieldOverride[3] = plain.layout.headerSize - 1 - 2 * 1100;
    // Register n lies 2n bytes after the start, so 1109 begins 17 bytes past the header's end. The
    // file does hold mosaic bytes there, and reading 0xFF proves that the fetch stops at the
    // header and does not run on into the mosaic.
    WJX wjx;
    ASSERT_EQ(OpenBytes(wjx, dir, BuildWjx(plan).bytes), kRawOk);
    const AsicReg& r = *wjx.GetCurrentAdjuster()->m_pCameraRegisters;
    EXPECT_EQ(r[212], 0xFFu); // 1109:15-8
    EXPECT_EQ(r[214], 0xFFu); // 1109:7-0
    EXPECT_EQ(r[204], 1u);    // 1108:3
}

TEST(WjxReader, SaveInPlaceKeepsEverythingElse)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        xptest::TempDir dir;
        WjxPlan plan = WjxPlan::Default();
        plan.bigEndian = big;
        const WjxFile f = BuildWjx(plan);
        const std::string path = dir.file("s.wjx");
        ASSERT_TRUE(rawtest::WriteBytes(path, f.bytes));
        // The mode is set explicitly so that the check after Save can tell whether the file's
        // permissions were kept.
        chmod(path.c_str(), 0640);
        WJX wjx;
        ASSERT_EQ(wjx.Open(path.c_str()), kRawOk);

        // Edits go into a separate copy, which is handed over below. The copy is also what the
        // reopened values are compared with at the end.
        Adjuster a(*wjx.GetCurrentAdjuster());
        a.m_whiteBalanceMode = 5;
        a.m_colorTemperature = 0.3f;
        a.m_saturation = 0.5f;
        a.m_contrast = -0.25f;
        a.m_exposure = 0.9f;
        a.m_hue = -1.0f;
        a.m_apConGain = 1.0f;
        a.m_temperatureAdjust = 0.33f;
        a.m_colorRendering = -0.6f;
        a.m_overShoot = 0.1f;
        a.m_underShoot = -0.1f;
        a.m_threshold = 2.0f; // stored limited to 255
        a.m_nrGain = -0.75f;
        a.m_nrRange = 0.4f;
        a.m_spoitY = 0x1111;
        a.m_spoitCb = 0x2222;
        a.m_spoitCr = 0x3333;
        a.m_effectMode = 6;
        wjx.SetCurrentAdjuster(&a);
        wjx.SetOrientation(2);
        ToneCurveData* tc = wjx.GetToneCurves()[2]; // G held 4 points
        // A curve may shrink in place, since three points fit where four were stored. Growing it
        // beyond the stored count is refused, as SaveRefusalsLeaveTheFileAlone shows.
        tc->m_pointCount = 3;
        tc->m_points[1][0] = 200;
        tc->m_points[1][1] = 100;
        tc->m_points[2][0] = 511;
        tc->m_points[2][1] = 480;
        wjx.SetCurveOption(3);
        // A null path saves to the file that was opened.
        ASSERT_EQ(wjx.Save(nullptr, 0), kRawOk);
        EXPECT_EQ(ListDir(dir.path()).size(), 1u); // no stray file
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);

        // Only the orientation field, the user directory and the G curve's
        // values changed; scrambling is position-wise, so compare directly.
        const std::vector<uint8_t> saved = rawtest::ReadBytes(path);
        // Saving patches values and moves nothing, so the size must match; the byte-by-byte loop
        // below relies on it when indexing both buffers.
        ASSERT_EQ(saved.size(), f.bytes.size());
        // A TIFF directory is a two-byte count followed by 12-byte entries whose value sits at
        // byte 8. Orientation is the fourth entry, hence the three entries skipped.
        const uint32_t orientationField = f.layout.ifd0 + 2 + 3 * 12 + 8;
        // An upper bound that leaves room for 100 directory entries, 2 + 12 x 100 = 1202 bytes.
        const uint32_t userEnd = f.layout.userDir + 2 + 12 * 100;
        for (size_t i = 0; i < saved.size(); ++i) {
            if (saved[i] == f.bytes[i]) continue;
            // The last range covers the G curve's original four points: 4 points x 2 coordinates x
            // 2 bytes = 16 bytes.
            const bool allowed = (i >= orientationField && i < orientationField + 4) ||
                                 (i >= f.layout.userDir && i < userEnd) ||
                                 (i >= f.layout.toneCurveData[2] && i < f.layout.toneCurveData[2] + 16);
            ASSERT_TRUE(allowed) << "byte " << i << " changed";
        }
        EXPECT_TRUE(std::equal(f.bytes.begin() + f.layout.headerSize, f.bytes.end(),
                               saved.begin() + f.layout.headerSize));

        WJX again;
        ASSERT_EQ(again.Open(path.c_str()), kRawOk);
        const Adjuster& b = *again.GetCurrentAdjuster();
        int turns = -1;
        again.GetOrientation(&turns);
        EXPECT_EQ(turns, 2);
        EXPECT_EQ(b.m_whiteBalanceMode, 5);
        EXPECT_NEAR(b.m_colorTemperature, 0.3f, 1.0 / 3000);
        const float Adjuster::*sliders[] = {
            &Adjuster::m_saturation, &Adjuster::m_contrast, &Adjuster::m_exposure, &Adjuster::m_hue,
            &Adjuster::m_temperatureAdjust, &Adjuster::m_colorRendering, &Adjuster::m_overShoot,
            &Adjuster::m_underShoot, &Adjuster::m_nrGain, &Adjuster::m_nrRange};
        // A slider is rounded to a whole byte, so it may be off by half a step of 1/128. For
        // example -0.6 x 128 + 128 = 51.2 is stored as 51 and read as -0.6016. The extra 1e-6
        // covers float rounding.
        for (auto s : sliders) EXPECT_NEAR(b.*s, a.*s, 0.5 / 128 + 1e-6);
        EXPECT_FLOAT_EQ(b.m_apConGain, 127.0f / 128); // 255 is the top byte
        EXPECT_FLOAT_EQ(b.m_threshold, 127.0f / 128);
        EXPECT_EQ(b.m_spoitY, 0x1111);
        EXPECT_EQ(b.m_spoitCb, 0x2222);
        EXPECT_EQ(b.m_spoitCr, 0x3333);
        EXPECT_EQ(b.m_effectMode, 6);
        EXPECT_EQ(again.GetCurveOption(), 3);
        const ToneCurveData* g = again.GetToneCurves()[2];
        ASSERT_EQ(g->m_pointCount, 3);
        EXPECT_EQ(g->m_points[1][0], 200);
        EXPECT_EQ(g->m_points[2][1], 480);
        // The test changed the points but not m_range, so these two values must have been worked
        // out again from the last point when the file was opened.
        EXPECT_EQ(g->m_range[2], 511);
        EXPECT_EQ(g->m_range[3], 480);
        EXPECT_EQ(again.GetToneCurves()[0]->m_pointCount, 3); // Y unchanged
        std::vector<uint8_t> mosaic(static_cast<size_t>(again.GetRawDataSize()));
        ASSERT_EQ(again.ReadRawData(mosaic.data()), kRawOk);
        EXPECT_EQ(mosaic, f.mosaic);
    }
}

TEST(WjxReader, SavedWhiteBalanceModes)
{
    // Modes without an entry pair of their own come back as the pair's mode.
    struct Case { int saved, read; } cases[] = {
        {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 1}, {7, 7}, {8, 7}, {9, 7}, {10, 7},
        {11, 11}, {12, 12}, {0, 1}, {40, 1},
    };
    xptest::TempDir dir;
    const std::string path = dir.file("m.wjx");
    ASSERT_TRUE(rawtest::WriteBytes(path, BuildWjx(WjxPlan::Default()).bytes));
    // Each case saves over the file left by the one before, so a mode must also replace whatever
    // pair of entries is already there.
    for (const Case& c : cases) {
        WJX wjx;
        ASSERT_EQ(wjx.Open(path.c_str()), kRawOk);
        // Changing the Adjuster through the pointer is enough; Save picks the change up without a
        // call to SetCurrentAdjuster.
        wjx.GetCurrentAdjuster()->m_whiteBalanceMode = c.saved;
        ASSERT_EQ(wjx.Save(nullptr, 0), kRawOk);
        WJX again;
        ASSERT_EQ(again.Open(path.c_str()), kRawOk);
        // Modes 8, 9 and 10 share the pair of mode 7. Mode 6, mode 0 and the unknown 40 are stored
        // as the pair of mode 1.
        EXPECT_EQ(again.GetCurrentAdjuster()->m_whiteBalanceMode, c.read) << c.saved;
    }
}

TEST(WjxReader, SaveToAnotherPathAndWj2Mode)
{
    xptest::TempDir dir;
    const WjxFile f = BuildWjx(WjxPlan::Default());
    const std::string path = dir.file("a.wjx");
    const std::string other = dir.file("b.wjx");
    ASSERT_TRUE(rawtest::WriteBytes(path, f.bytes));
    WJX wjx;
    ASSERT_EQ(wjx.Open(path.c_str()), kRawOk);
    wjx.SetOrientation(1);
    ASSERT_EQ(wjx.Save(other.c_str(), 0), kRawOk);
    // The new orientation may go only to the other path; the file that was opened must stay as it
    // was, byte for byte.
    EXPECT_EQ(rawtest::ReadBytes(path), f.bytes);
    WJX b;
    ASSERT_EQ(b.Open(other.c_str()), kRawOk);
    int turns = -1;
    b.GetOrientation(&turns);
    EXPECT_EQ(turns, 1);

    // Mode 2 writes a ".wj2" file to the path instead (Wj2WriterTest.cpp).
    EXPECT_EQ(wjx.Save(dir.file("c.wj2").c_str(), 2), kRawOk);
    EXPECT_TRUE(xptest::FileExists(dir.file("c.wj2")));
}

TEST(WjxReader, SaveRefusalsLeaveTheFileAlone)
{
    xptest::TempDir dir;
    const WjxFile f = BuildWjx(WjxPlan::Default());
    const std::string path = dir.file("r.wjx");
    ASSERT_TRUE(rawtest::WriteBytes(path, f.bytes));

    // R held 2 points: 3 would overwrite what lies behind its values.
    {
        // Each block uses a new object, so a change refused in one block cannot be carried into
        // the next.
        WJX wjx;
        ASSERT_EQ(wjx.Open(path.c_str()), kRawOk);
        wjx.SetOrientation(3);
        wjx.GetToneCurves()[1]->m_pointCount = 3;
        EXPECT_EQ(wjx.Save(nullptr, 0), kRawInvalid);
    }
    // The file changed size since Open: its layout is no longer the one read.
    {
        WJX wjx;
        ASSERT_EQ(wjx.Open(path.c_str()), kRawOk);
        // One added byte is enough to be noticed. Save must refuse and also leave the longer file
        // as it is, which is checked before the original bytes are put back.
        std::vector<uint8_t> longer = f.bytes;
        longer.push_back(0);
        ASSERT_TRUE(rawtest::WriteBytes(path, longer));
        EXPECT_EQ(wjx.Save(nullptr, 0), kRawInvalid);
        EXPECT_EQ(rawtest::ReadBytes(path), longer);
        ASSERT_TRUE(rawtest::WriteBytes(path, f.bytes));
    }
    // The file is gone: 3 with errno.
    {
        WJX wjx;
        ASSERT_EQ(wjx.Open(path.c_str()), kRawOk);
        const std::string moved = dir.file("moved");
        // The file is renamed and not deleted, so that the same bytes can return to the path for
        // the checks that follow.
        ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
        EXPECT_EQ(wjx.Save(nullptr, 0), kRawFileError);
        EXPECT_EQ(wjx.GetLastError(), ENOENT);
        // 2400 bytes is the full mosaic size of the default plan and more than the 96 of the
        // preview. Both reads must fail because they go back to the file and do not answer from
        // memory.
        uint8_t one[2400];
        EXPECT_EQ(wjx.ReadRawData(one), kRawFileError);
        EXPECT_EQ(wjx.ReadPreview(one), kRawFileError);
        ASSERT_EQ(std::rename(moved.c_str(), path.c_str()), 0);
    }
    EXPECT_EQ(rawtest::ReadBytes(path), f.bytes);
    EXPECT_EQ(ListDir(dir.path()).size(), 1u);

    // Before a successful Open nothing is read or written.
    WJX1 unopened;
    // Four bytes suffice only because the calls have to refuse before they write anything into the
    // buffer.
    uint8_t buf[4];
    EXPECT_EQ(unopened.ReadRawData(buf), kRawInvalid);
    EXPECT_EQ(unopened.ReadPreview(buf), kRawInvalid);
    EXPECT_EQ(unopened.Save(path.c_str(), 0), kRawInvalid);
}

TEST(WjxReader, FailedWritesLeaveTheTargetAndNoStrayFile)
{
    xptest::TempDir dir;
    const WjxFile f = BuildWjx(WjxPlan::Default());
    // The target gets a folder of its own, so that a count of 1 means exactly the target and no
    // leftover temporary file.
    const std::string sub = dir.file("ro");
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const std::string path = sub + "/t.wjx";
    ASSERT_TRUE(rawtest::WriteBytes(path, f.bytes));
    chmod(path.c_str(), 0644);

    // An unprivileged user may read the file but neither rewrite it nor add
    // a file to its folder (owned by root, or by us when not root).
    const int child = xptest::RunAsUnprivileged([&]() {
        WJX wjx;
        // A separate return code for each step tells the parent which one failed.
        if (wjx.Open(path.c_str()) != kRawOk) return 1;
        wjx.SetOrientation(1);
        if (wjx.Save(nullptr, 0) != kRawFileError) return 2;
        if (wjx.GetLastError() != EACCES) return 3;
        return 0;
    });
    if (getuid() == 0) {
        EXPECT_EQ(child, 0);
    } else {
        // Not root: the child keeps our rights; make the target read-only.
        chmod(path.c_str(), 0444);
        // The folder stays writable here and only the file is read-only. Save must therefore
        // respect the target's own mode, even where putting a new file in its place would be
        // possible.
        WJX wjx;
        ASSERT_EQ(wjx.Open(path.c_str()), kRawOk);
        EXPECT_EQ(wjx.Save(nullptr, 0), kRawFileError);
        EXPECT_EQ(wjx.GetLastError(), EACCES);
        chmod(path.c_str(), 0644);
    }
    EXPECT_EQ(rawtest::ReadBytes(path), f.bytes);
    EXPECT_EQ(ListDir(sub).size(), 1u);

    // The disk fills while writing: a file-size limit smaller than the file
    // makes a write, flush or close fail part-way.
    fflush(nullptr);
    // The streams were flushed just before the fork and the child leaves by _exit, so buffered
    // test output is not printed twice and the child does not run the destructor of dir, which the
    // parent still needs.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Exceeding the file-size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored, the write fails with EFBIG instead and Save can report it.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        // Half the file's size lets the writing begin and then stops it before the end. Reading is
        // not affected by this limit, so Open still works.
        limit.rlim_cur = limit.rlim_max = f.bytes.size() / 2;
        setrlimit(RLIMIT_FSIZE, &limit);
        WJX wjx;
        if (wjx.Open(path.c_str()) != kRawOk) _exit(1);
        wjx.SetOrientation(2);
        const int status = wjx.Save(nullptr, 0);
        // Exit code 0 requires both the right status and the right errno. Otherwise 10 is added to
        // the status, which keeps these codes apart from the 1 used for a failed Open.
        _exit(status == kRawFileError && wjx.GetLastError() == EFBIG ? 0 : 10 + status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WEXITSTATUS has a meaning only if the child ended by itself and was not killed by a signal,
    // so this has to be checked first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(rawtest::ReadBytes(path), f.bytes);
    EXPECT_EQ(ListDir(sub).size(), 1u);
}

// Every structure cut off: either the whole file (so the mosaic eats into
// the header) or only the header, with the mosaic kept behind it.
// A save that cannot get the memory for its copy of the file reports
// kRawNotOffered through the facade and writes nothing: in place (mode 0,
// the whole-file copy) and as a ".wj2" (mode 2, the new file's image).
TEST(WjxReader, SavesWithoutMemoryReportNotOfferedAndWriteNothing)
{
#ifdef XP_TEST_UNDER_SANITIZER
    GTEST_SKIP() << "address-space limits do not work under the sanitizers' shadow memory";
#else
    WjxPlan plan = WjxPlan::Default();
    plan.width = 2000;  // a 6 MB mosaic: both copies need more than the headroom
    plan.height = 1500;
    const WjxFile f = BuildWjx(plan);
    xptest::TempDir dir;
    const std::string path = dir.file("big.wjx");
    ASSERT_TRUE(rawtest::WriteBytes(path, f.bytes));
    const std::string wj2 = dir.file("big.wj2");
    // Each mode runs in a child of its own, because the limit on the address space would otherwise
    // stay with the test process and affect whatever runs afterwards.
    for (int mode : {0, 2}) {
        fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Open comes before the limit, so that only Save can run short of memory. The mosaic
            // alone is 2000 x 1500 x 2 = 6000000 bytes, against an allowance of 1048576.
            WJX wjx;
            if (wjx.Open(path.c_str()) != kRawOk) _exit(1);
            wjx.SetOrientation(1);
            // The address space may grow by 1 MB from here on.
            if (!xptest::LimitAddressSpace(1 << 20)) _exit(3);
            const int status = wjx.Save(mode == 2 ? wj2.c_str() : nullptr, mode);
            _exit(status == kRawNotOffered ? 0 : 10 + status);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << mode;
        EXPECT_EQ(WEXITSTATUS(status), 0) << mode;
        EXPECT_EQ(rawtest::ReadBytes(path), f.bytes) << mode;
        EXPECT_EQ(ListDir(dir.path()).size(), 1u) << mode;  // no ".wj2", no stray file
    }
#endif
}

TEST(WjxReader, TruncationAtEveryStructure)
{
    xptest::TempDir dir;
    for (bool big : {false, true}) {
        WjxPlan plan = WjxPlan::Default();
        plan.bigEndian = big;
        const WjxFile f = BuildWjx(plan);
        const WjxLayout& L = f.layout;
        // The cuts fall at the start of structures, inside them and one byte short of their end.
        // The first four lie within the 8-byte TIFF header.
        const uint32_t cuts[] = {0, 1, 4, 7, L.ifd0 + 1, L.ifd1, L.ifd1 + 10, L.exif, L.maker,
                                 L.maker + 6, L.block1Start, L.block1Start + 100, L.block1End - 1,
                                 L.block1End, L.keyPos + 2, L.previewEnd, L.block2Start,
                                 L.block2Start + 20, L.userDir, L.userDir + 30};
        for (uint32_t cut : cuts) {
            std::vector<uint8_t> header(f.bytes.begin(), f.bytes.begin() + cut);
            // With the mosaic put back behind the shortened header, the file still ends in valid
            // picture data, so the refusal has to come from the structure that was cut.
            std::vector<uint8_t> keepMosaic = header;
            keepMosaic.insert(keepMosaic.end(), f.bytes.begin() + L.headerSize, f.bytes.end());
            for (const auto* bytes : {&header, &keepMosaic}) {
                WJX wjx;
                const int s = OpenBytes(wjx, dir, *bytes);
                EXPECT_EQ(s, kRawInvalid) << (big ? "MM" : "II") << " cut at " << cut << " of " << L.headerSize
                                << (bytes == &header ? "" : " + mosaic");
            }
        }
        // Cut inside the settings data (behind both directories): the file
        // opens and the bytes that are gone read as 0xFF.
        {
            // Keeps user registers 0 to 999 and drops the rest. Word 212 is taken from register
            // 1109, which is therefore gone and reads as 0xFF.
            std::vector<uint8_t> m(f.bytes.begin(), f.bytes.begin() + L.userRegData + 2 * 1000);
            m.insert(m.end(), f.bytes.begin() + L.headerSize, f.bytes.end());
            WJX wjx;
            ASSERT_EQ(OpenBytes(wjx, dir, m), kRawOk);
            EXPECT_EQ((*wjx.GetCurrentAdjuster()->m_pCameraRegisters)[212], 0xFFu);
            EXPECT_EQ(wjx.GetToneCurves()[0]->m_points[1][0], 511); // Y read 0xFFFF: limited
        }
        // Exactly the mosaic's size, and one byte short of it.
        for (size_t n : {size_t(2400), size_t(2399)}) {
            // Takes the last n bytes of the file. With 2400 nothing is left for a header in front
            // of the mosaic, and with 2399 even the mosaic would not fit.
            WJX wjx;
            EXPECT_EQ(OpenBytes(wjx, dir, std::vector<uint8_t>(f.bytes.end() - n, f.bytes.end())), kRawInvalid) << n;
        }
    }
}

TEST(WjxReader, CorruptStructures)
{
    xptest::TempDir dir;
    const WjxPlan plan = WjxPlan::Default();
    const WjxFile f = BuildWjx(plan);
    const WjxLayout& L = f.layout;
    // The maker-note directory has one entry, so its next-directory offset follows the two-byte
    // count and 12 bytes of entry. That offset is where the start of block 1 is stored.
    const uint32_t makerNext = L.maker + 2 + 12;
    const uint32_t exifField = L.ifd0 + 2 + 4 * 12 + 8; // 34665 is the fifth entry
    const uint32_t makerField = L.exif + 2 + 8;
    // The generation is the last of the four bytes in this value field, which is why the cases
    // below write a single byte at versionField + 3.
    const uint32_t versionField = L.maker + 2 + 8;
    // Block 1 start such that b sits on the header's last bytes: its key
    // cannot lie inside the header.
    const uint32_t lateBlock1 = L.headerSize - WJX1::kBlock1Size - 2;
    // Each case damages one field of an otherwise good file. The size member gives the width of
    // the write: 1 for a plain byte, 2 for a count or tag, 4 for an offset or dimension.
    struct Case { const char* what; uint32_t at; uint32_t value; int size; } cases[] = {
        {"IFD0 count 1024", L.ifd0, 1024, 2},
        {"IFD0 count 0x8000", L.ifd0, 0x8000, 2},
        {"Exif offset past the file", exifField, 0xFFFFFFF0u, 4},
        {"Exif offset at the end", exifField, L.fileSize - 1, 4},
        {"maker note offset near 2^32", makerField, 0xFFFFFFFFu, 4},
        {"generation 2", versionField + 3, 2, 1},
        {"generation 0", versionField + 3, 0, 1},
        {"block 1 near 2^32", makerNext, 0xFFFFFFF8u, 4},
        {"block 1 past the header", makerNext, L.headerSize - 100, 4},
        {"block 1 at the mosaic", makerNext, L.headerSize, 4},
        {"key past the header", makerNext, lateBlock1, 4},
        {"b points the key past the header", L.block1End, 255, 1},
        {"width 0", L.ifd0 + 2 + 8, 0, 4},
        {"width negative", L.ifd0 + 2 + 8, 0xFFFFFFFBu, 4},
        {"height huge", L.ifd0 + 2 + 12 + 8, 0x7FFFFFFFu, 4},
        {"2 w h above 2^31 - 1", L.ifd0 + 2 + 12 + 8, 26844, 4}, // 2 x 40 x 26844 = 2147520
        {"no Exif entry", L.ifd0 + 2 + 4 * 12, 0x1234, 2},
        {"no maker-note entry", L.exif + 2, 0x1234, 2},
        {"no version entry", L.maker + 2, 0x1234, 2},
    };
    for (const Case& c : cases) {
        // A fresh copy for every case keeps the faults from adding up, so a refusal can be traced
        // to the one field changed.
        std::vector<uint8_t> b = f.bytes;
        if (c.size == 1) b[c.at] = static_cast<uint8_t>(c.value);
        else if (c.size == 2) Put16(b, c.at, static_cast<uint16_t>(c.value), plan.bigEndian);
        else Put32(b, c.at, c.value, plan.bigEndian);
        WJX wjx;
        EXPECT_EQ(OpenBytes(wjx, dir, b), kRawInvalid) << c.what;
    }
    // 2 w h = 2147534622, just above 2^31 - 1.
    std::vector<uint8_t> b = f.bytes;
    // Width and height are the first two entries of the directory. The literal false writes them
    // low byte first, which matches the file only while the default plan is little-endian.
    Put32(b, L.ifd0 + 2 + 8, 46341, false);
    Put32(b, L.ifd0 + 2 + 12 + 8, 23171, false);
    WJX wjx;
    EXPECT_EQ(OpenBytes(wjx, dir, b), kRawInvalid);
}

TEST(WjxReader, BrokenPrivateBlocks)
{
    xptest::TempDir dir;
    // A wrong block-1 key leaves the key directory scrambled.
    WjxPlan plan = WjxPlan::Default();
    WjxFile f = BuildWjx(plan);
    std::vector<uint8_t> b = f.bytes;
    // Flips a single bit of the stored key; the scrambled block itself stays intact.
    b[f.layout.keyPos] ^= 0x40;
    WJX w1;
    EXPECT_EQ(OpenBytes(w1, dir, b), kRawInvalid);

    // Block 2 start (the key directory's next offset) past the header, and
    // a wrong block-2 key: both descramble into something that is no
    // directory. Reached by scrambling a mutated key directory again.
    for (uint32_t next : {f.layout.headerSize, 0xFFFFFFFFu, f.layout.headerSize - 1}) {
        // The three offsets are the first byte past the header, the largest 32-bit value, and the
        // header's last byte, where not even a two-byte entry count fits.
        std::vector<uint8_t> m = f.bytes;
        // Descramble undoes itself when run twice with the same key. The block is opened, one
        // field is changed, and the second call scrambles it again, so only the changed field is
        // wrong.
        WJXBase::Descramble(&m[f.layout.block1Start], &m[f.layout.block1End], plan.key1);
        // The key directory has two entries, so its next offset lies behind the count and 24
        // bytes.
        Put32(m, f.layout.block1Start + 2 + 2 * 12, next, false);
        WJXBase::Descramble(&m[f.layout.block1Start], &m[f.layout.block1End], plan.key1);
        WJX w;
        EXPECT_EQ(OpenBytes(w, dir, m), kRawInvalid) << next;
    }
    {
        std::vector<uint8_t> m = f.bytes;
        WJXBase::Descramble(&m[f.layout.block1Start], &m[f.layout.block1End], plan.key1);
        // The XOR with a non-zero constant gives a key that differs from the right one whatever
        // key the plan holds.
        Put32(m, f.layout.block1Start + 2 + 8, plan.key2 ^ 0x5A5A5A5A, false);
        WJXBase::Descramble(&m[f.layout.block1Start], &m[f.layout.block1End], plan.key1);
        WJX w;
        EXPECT_EQ(OpenBytes(w, dir, m), kRawInvalid);
    }
}

TEST(WjxReader, PreviewOutsideTheHeader)
{
    xptest::TempDir dir;
    WjxPlan plan = WjxPlan::Default();
    plan.width = 400;
    plan.height = 300; // preview 80 x 60 x 2 = 9600 bytes, block 2 is smaller
    plan.block2RightBehindKey = true;
    const WjxFile f = BuildWjx(plan);
    // Guards the setup: if the builder's layout changed so that the preview fitted into the
    // header, the refusal expected below would no longer be tested.
    ASSERT_LT(f.layout.headerSize, f.layout.previewEnd);
    WJX wjx;
    ASSERT_EQ(OpenBytes(wjx, dir, f.bytes), kRawOk);
    // Filled with 0xAB so that a refused read which had already written part of the buffer would
    // be noticed.
    std::vector<uint8_t> preview(static_cast<size_t>(wjx.GetPreviewDataSize()), 0xAB);
    EXPECT_EQ(wjx.ReadPreview(preview.data()), kRawInvalid);
    EXPECT_EQ(preview, std::vector<uint8_t>(preview.size(), 0xAB));
    std::vector<uint8_t> mosaic(static_cast<size_t>(wjx.GetRawDataSize()));
    // A preview that cannot be read must not affect the mosaic, which is still delivered from the
    // same open file.
    ASSERT_EQ(wjx.ReadRawData(mosaic.data()), kRawOk);
    EXPECT_EQ(mosaic, f.mosaic);
}

TEST(WjxReader, ExtremeStoredValues)
{
    // Whatever a value field holds converts without overflow, and Save
    // stores the sliders limited to a byte.
    xptest::TempDir dir;
    // Slider conversion subtracts 128 first, and INT32_MIN - 128 does not fit in 32 bits, so these
    // entries show that the arithmetic is done in a wider type or in floating point. The result is
    // about -16777217 for saturation.
    WjxPlan plan = WjxPlan::Default();
    plan.userEntries[146] = INT32_MIN;
    plan.userEntries[148] = INT32_MAX;
    plan.userEntries[99] = INT32_MIN;
    plan.userEntries[221] = INT32_MIN;
    plan.userEntries[97] = INT32_MAX;
    const std::string path = dir.file("x.wjx");
    ASSERT_TRUE(rawtest::WriteBytes(path, BuildWjx(plan).bytes));
    WJX wjx;
    ASSERT_EQ(wjx.Open(path.c_str()), kRawOk);
    const Adjuster& a = *wjx.GetCurrentAdjuster();
    EXPECT_LT(a.m_saturation, -1.0e6f);
    EXPECT_GT(a.m_contrast, 1.0e6f);
    EXPECT_LT(a.m_colorTemperature, -1.0e5f);
    EXPECT_EQ(a.m_whiteBalanceMode, 0);
    // Saving limits the sliders: the huge negative saturation becomes byte 0 and reads as -1, and
    // the huge contrast becomes 255 and reads as 127/128. White balance mode 0 has no pair to
    // store and comes back as mode 1.
    ASSERT_EQ(wjx.Save(nullptr, 0), kRawOk);
    WJX again;
    ASSERT_EQ(again.Open(path.c_str()), kRawOk);
    EXPECT_FLOAT_EQ(again.GetCurrentAdjuster()->m_saturation, -1.0f);
    EXPECT_FLOAT_EQ(again.GetCurrentAdjuster()->m_contrast, 127.0f / 128);
    EXPECT_EQ(again.GetCurrentAdjuster()->m_whiteBalanceMode, 1);
}
