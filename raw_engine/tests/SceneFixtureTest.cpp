// The colour scene (WjxPlan::Scene): grey, skin and sky bands photographed
// under a light of known colour through the camera's colour filter
// pattern. The mosaic holds what the scene and the light say, and the
// development settings that work on colour do to it what they say: "As
// Shot" removes the light's cast as the file's recorded white balance says,
// each preset and colour temperature moves the grey the way its colour
// temperature should, and saturation and hue scale and turn the chroma of
// skin and sky.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "RawStatus.h"
#include "RawTestPaths.h"
#include "Renderer.h"
#include "WJX.h"
#include "WjxBuilder.h"
#include "XpTestSupport.h"

using namespace voxa_tavik;

namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 64;

// Mean developed colour of a band, in 8-bit levels: luma, and the two
// colour differences with 0 for none.
struct Colour {
    double y = 0, cb = 0, cr = 0;
    double Chroma() const { return std::hypot(cb, cr); }
    // Direction in the (Cb, Cr) plane, degrees.
    double Angle() const { return std::atan2(cr, cb) * 180.0 / M_PI; }
};
struct Bands {
    Colour grey, skin, sky;
};

// The scene file, opened: its mosaic and current settings.
struct Scene {
    xptest::TempDir dir;
    WJX wjx;
    std::vector<uint8_t> mosaic;

    Scene(double lightKelvin, double asShotKelvin, const char* tool = nullptr) {
        const std::string path = dir.file("scene.wjx");
        if (tool == nullptr) {
            rawtest::WjxPlan plan = rawtest::WjxPlan::Scene(lightKelvin, asShotKelvin);
            plan.width = kWidth;
            plan.height = kHeight;
            EXPECT_TRUE(rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes));
        } else {
            const std::string command = std::string(tool) + " '" + path + "' --scene " +
                                        std::to_string(int(lightKelvin)) + " " + std::to_string(int(asShotKelvin)) +
                                        " --size " + std::to_string(kWidth) + " " + std::to_string(kHeight) +
                                        " --model 7 > /dev/null";
            EXPECT_EQ(0, std::system(command.c_str())) << command;
        }
        EXPECT_EQ(wjx.Open(path.c_str()), kRawOk);
        mosaic.resize(static_cast<size_t>(wjx.GetRawDataSize()));
        EXPECT_EQ(wjx.ReadRawData(mosaic.data()), kRawOk);
    }

    // The file's current settings as the reader gives them.
    Adjuster Settings() { return wjx.GetCurrentAdjuster() ? *wjx.GetCurrentAdjuster() : Adjuster(); }

    // The whole picture developed with `settings` (applied here), each
    // band's mean over its inner part.
    Bands Develop(Adjuster settings) {
        settings.Apply();
        std::vector<uint16_t> crcby(size_t(kWidth) * kHeight * 3, 0);
        Parameter p;
        p.m_pAdjuster = &settings;
        p.m_pRawData = mosaic.data();
        p.m_width = kWidth;
        p.m_height = kHeight;
        p.m_left = 0;
        p.m_right = kWidth - 1;
        p.m_top = 0;
        p.m_bottom = kHeight - 1;
        p.m_pCrCbY = crcby.data();
        Renderer r;
        r.Render(&p);
        EXPECT_EQ(r.GetStatus(), Renderer::kStatusRan);
        Colour means[3];
        for (int band = 0; band < 3; ++band) {
            const int left = band * (kWidth / 3) + 12, right = (band + 1) * (kWidth / 3) - 12;
            int n = 0;
            for (int y = 16; y < kHeight - 16; ++y)
                for (int x = left; x < right; ++x, ++n) {
                    const uint16_t* v = &crcby[(size_t(y) * kWidth + size_t(x)) * 3];
                    means[band].cr += v[0] / 257.0 - 128.0;
                    means[band].cb += v[1] / 257.0 - 128.0;
                    means[band].y += v[2] / 257.0;
                }
            means[band].cr /= n;
            means[band].cb /= n;
            means[band].y /= n;
        }
        return Bands{means[0], means[1], means[2]};
    }
};

// Neutral within a few levels.
void ExpectNeutral(const Colour& c, const std::string& what) {
    EXPECT_LT(std::fabs(c.cb), 3.0) << what << ": Cb " << c.cb << ", Cr " << c.cr;
    EXPECT_LT(std::fabs(c.cr), 3.0) << what << ": Cb " << c.cb << ", Cr " << c.cr;
}

// Warmth of a colour: how far red-yellow (up) or blue (down) it leans.
double Warmth(const Colour& c) { return c.cr - c.cb; }

} // namespace

// A few photosites of each colour in each band hold the band's reflectance
// in that colour times the light's, at the scene's white level; the camera
// records the as-shot light's gains and the presets' gains at their
// temperatures. The raw_fixture tool writes the same file (of a model no
// camera has, as only those take a mosaic this small).
TEST(SceneFixture, TheMosaicHoldsTheSceneUnderItsLight) {
    struct Case {
        double light, asShot;
        const char* tool;
    } const cases[] = {{3200, 3200, nullptr}, {5500, 3200, nullptr}, {3200, 5500, XP_RAW_FIXTURE_TOOL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.light)) + " K light, " + std::to_string(int(c.asShot)) + " K as shot" +
                     (c.tool ? ", raw_fixture" : ""));
        Scene scene(c.light, c.asShot, c.tool);
        ASSERT_EQ(scene.wjx.GetWidth(), kWidth);
        const rawtest::SceneColour light = rawtest::SceneLight(c.light);
        const rawtest::SceneColour patches[3] = {rawtest::kSceneGrey, rawtest::kSceneSkin, rawtest::kSceneSky};
        // R at (odd column, even row), B at (even column, odd row), G at both
        // others; three sites each, in the middle of each band.
        struct Site {
            int dx, dy, channel;
        } const sites[] = {{1, 0, 0}, {5, 2, 0}, {9, 4, 0}, {0, 0, 1}, {1, 1, 1}, {4, 2, 1}, {0, 1, 2}, {4, 3, 2}, {8, 5, 2}};
        for (int band = 0; band < 3; ++band) {
            const double reflectance[3] = {patches[band].r, patches[band].g, patches[band].b};
            const double lit[3] = {light.r, light.g, light.b};
            for (const Site& s : sites) {
                const int x = band * (kWidth / 3) + 10 + s.dx, y = 20 + s.dy;
                const size_t i = (size_t(y) * kWidth + size_t(x)) * 2;
                const int sample = scene.mosaic[i] << 8 | scene.mosaic[i + 1];
                EXPECT_EQ(sample, std::lround(reflectance[s.channel] * lit[s.channel] * rawtest::kSceneWhite))
                    << "band " << band << " at " << x << ", " << y;
            }
        }
        // The grey reaches neither end of the sensor's range.
        EXPECT_GT(rawtest::kSceneGrey.g * rawtest::kSceneWhite, 400);

        const Adjuster settings = scene.Settings();
        int32_t r = 0, b = 0;
        rawtest::SceneGains(c.asShot, &r, &b);
        EXPECT_EQ((*settings.m_pCameraRegisters)[56], uint32_t(r));
        EXPECT_EQ((*settings.m_pCameraRegisters)[60], uint32_t(b));
        for (int triplet : {0, 1, 2, 3, 5, 6}) {
            rawtest::SceneGains(rawtest::kScenePresetKelvin[triplet], &r, &b);
            EXPECT_EQ(settings.m_presetGains[triplet][0], r) << "triplet " << triplet;
            EXPECT_EQ(settings.m_presetGains[triplet][2], b) << "triplet " << triplet;
        }
    }
}

// "As Shot" gives the grey as the recorded white balance leaves it: neutral
// when the camera recorded the light it was under, warm when it took a
// tungsten light for daylight, blue the other way round; skin stays warm
// and sky blue whenever the grey is neutral.
TEST(SceneDevelopment, AsShotRemovesTheCastTheFileRecords) {
    struct Case {
        double light, asShot;
        int warmth;  // the grey: 0 neutral, 1 warm, -1 blue
    } const cases[] = {{3200, 3200, 0}, {5500, 5500, 0}, {3200, 5500, 1}, {5500, 3200, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.light)) + " K light, " + std::to_string(int(c.asShot)) + " K as shot");
        Scene scene(c.light, c.asShot);
        Adjuster settings = scene.Settings();
        ASSERT_EQ(settings.m_whiteBalanceMode, 1);  // as shot
        const Bands bands = scene.Develop(settings);
        if (c.warmth == 0) {
            ExpectNeutral(bands.grey, "grey");
            EXPECT_GT(bands.skin.cr, 8.0);
            EXPECT_LT(bands.skin.cb, -4.0);
            EXPECT_GT(bands.sky.cb, 8.0);
            EXPECT_LT(bands.sky.cr, -4.0);
        } else {
            EXPECT_GT(c.warmth * Warmth(bands.grey), 30.0) << "Cb " << bands.grey.cb << ", Cr " << bands.grey.cr;
        }
        // Middle greys, far from either end.
        EXPECT_GT(bands.grey.y, 60.0);
        EXPECT_LT(bands.grey.y, 180.0);
    }
}

// Under a 3200 K light recorded as such, each white balance that assumes a
// bluer light warms the grey more: shade (7000 K) more than cloudy (6500 K),
// the colour-temperature default (6000 K), daylight (5500 K) and a colour
// temperature of 4500 K; the preset at 3200 K and the colour temperature of
// 3200 K leave it neutral; the 2850 K preset turns it a little blue, and
// the 10000 K one warmest of all.
TEST(SceneDevelopment, PresetsAndColourTemperaturesMoveTheGreyByTheirTemperature) {
    Scene scene(3200, 3200);
    struct Case {
        const char* name;
        int mode;
        float temperature;  // mode 2: kelvin
    } const warmestFirst[] = {
        {"10000 K preset", 12, 0}, {"shade", 6, 0},           {"cloudy", 5, 0},           {"6000 K", 2, 6000},
        {"daylight", 4, 0},        {"4500 K", 2, 4500},       {"3200 K preset", 11, 0},   {"2850 K preset", 7, 0},
    };
    double warmer = 1e9;
    for (const Case& c : warmestFirst) {
        SCOPED_TRACE(c.name);
        Adjuster settings = scene.Settings();
        settings.m_whiteBalanceMode = c.mode;
        if (c.mode == 2) settings.m_colorTemperature = (c.temperature - 6000) / 3000;
        const Bands bands = scene.Develop(settings);
        EXPECT_LT(Warmth(bands.grey), warmer - 4.0) << "Cb " << bands.grey.cb << ", Cr " << bands.grey.cr;
        warmer = Warmth(bands.grey);
        if (c.mode == 11) {
            ExpectNeutral(bands.grey, "grey");
        } else if (c.mode == 7) {
            EXPECT_LT(Warmth(bands.grey), -3.0);
        }
    }
    Adjuster settings = scene.Settings();
    settings.m_whiteBalanceMode = 2;
    settings.m_colorTemperature = (3200.0f - 6000.0f) / 3000.0f;
    ExpectNeutral(scene.Develop(settings).grey, "3200 K colour temperature");
}

// Saturation scales the chroma of skin and sky and leaves the grey grey (at
// -1 everything is grey); hue turns skin and sky the same way by about the
// same angle. The chip turns by mixing each colour difference into the
// other, which lengthens the chroma a little as it turns (1 / cos of the
// angle).
TEST(SceneDevelopment, SaturationAndHueScaleAndTurnSkinAndSky) {
    Scene scene(3200, 3200);
    const Bands plain = scene.Develop(scene.Settings());
    struct Case {
        float saturation, hue;
        double chromaLow, chromaHigh;  // of skin and sky over their plain chroma
        double turnLow, turnHigh;      // degrees, counterclockwise in (Cb, Cr)
    } const cases[] = {
        {0.5f, 0, 2.0, 3.0, -3, 3},     {-0.5f, 0, 0.4, 0.6, -5, 5},  {-1, 0, 0, 0.15, -180, 180},
        {0, 0.5f, 0.95, 1.3, 15, 40},   {0, -0.5f, 0.95, 1.3, -40, -15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("saturation " + std::to_string(c.saturation) + ", hue " + std::to_string(c.hue));
        Adjuster settings = scene.Settings();
        settings.m_saturation = c.saturation;
        settings.m_hue = c.hue;
        const Bands bands = scene.Develop(settings);
        ExpectNeutral(bands.grey, "grey");
        const std::pair<const Colour*, const Colour*> patches[] = {{&plain.skin, &bands.skin}, {&plain.sky, &bands.sky}};
        for (const auto& p : patches) {
            const double ratio = p.second->Chroma() / p.first->Chroma();
            EXPECT_GE(ratio, c.chromaLow);
            EXPECT_LE(ratio, c.chromaHigh);
            if (c.chromaLow == 0) continue;  // no direction left
            double turn = p.second->Angle() - p.first->Angle();
            if (turn > 180) turn -= 360;
            if (turn < -180) turn += 360;
            EXPECT_GE(turn, c.turnLow);
            EXPECT_LE(turn, c.turnHigh);
        }
    }
}
