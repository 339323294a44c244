// Development parameter sets: the Adjuster map and its current entry, the
// display texts, the settings tree form with its all-or-nothing Read, the
// pasteboard, and concurrent use of one set.
#import <Foundation/Foundation.h>

#include "XpDevelopmentParameters.h"
#include "XpIniElement.h"
#include "XpTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using voxa_tavik::Adjuster;

namespace {

struct Root {
    Root() : p(XpIniDict::CreateRoot()) {}
    ~Root() { XpIniDict::DeleteRoot(p); }
    XpIniDict* p;
};

// An Adjuster of colour mode `mode` whose setting values all differ from
// the defaults and from each other (`seed` shifts them).
Adjuster MakeAdjuster(int mode, int colorSpace, float seed) {
    voxa_tavik::AsicReg regs;
    Adjuster a(nullptr, regs, 7, mode, colorSpace);
    a.m_effectMode = 2 + static_cast<int>(seed);
    a.m_whiteBalanceMode = 3 + static_cast<int>(seed);
    float* floats[] = {&a.m_colorTemperature, &a.m_temperatureAdjust, &a.m_colorRendering, &a.m_saturation,
                       &a.m_contrast,         &a.m_exposure,          &a.m_hue,            &a.m_apConGain,
                       &a.m_overShoot,        &a.m_underShoot,        &a.m_threshold,      &a.m_nrGain,
                       &a.m_nrRange};
    for (int i = 0; i < 13; ++i)
        *floats[i] = 0.01f * static_cast<float>(i + 1) + seed / 10.0f;
    a.m_spoitY = static_cast<uint16_t>(100 + seed);
    a.m_spoitCb = static_cast<uint16_t>(200 + seed);
    a.m_spoitCr = static_cast<uint16_t>(60000 + seed);
    a.m_keepWhiteBalance = 1;
    a.m_fixedAperture = 1;
    a.m_keepCurves = 1;
    a.m_presetGains[4][1] = 999;
    return a;
}

void ExpectSameSettings(const Adjuster& a, const Adjuster& b) {
    static float Adjuster::*const kFloats[] = {
        &Adjuster::m_colorTemperature, &Adjuster::m_temperatureAdjust, &Adjuster::m_colorRendering,
        &Adjuster::m_saturation,       &Adjuster::m_contrast,          &Adjuster::m_exposure,
        &Adjuster::m_hue,              &Adjuster::m_apConGain,         &Adjuster::m_overShoot,
        &Adjuster::m_underShoot,       &Adjuster::m_threshold,         &Adjuster::m_nrGain,
        &Adjuster::m_nrRange};
    EXPECT_EQ(a.m_effectMode, b.m_effectMode);
    EXPECT_EQ(a.m_whiteBalanceMode, b.m_whiteBalanceMode);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(a.*kFloats[i], b.*kFloats[i]) << i;
    EXPECT_EQ(a.m_spoitY, b.m_spoitY);
    EXPECT_EQ(a.m_spoitCb, b.m_spoitCb);
    EXPECT_EQ(a.m_spoitCr, b.m_spoitCr);
}

// A set with a name, modes 1 and 4 (4 current) and a bent red curve.
void Fill(XpDevelopmentParameters& s) {
    s.SetName("Evening");
    s.SetAdjuster(4, MakeAdjuster(4, 1, 1));
    s.SetAdjuster(1, MakeAdjuster(1, 0, 2));
    XpToneCurve red;
    red.InsertControlPoint(XpToneCurve::Point(0.5, 0.7));
    s.SetToneCurve(0, red);
}

// Everything Read may change, for all-or-nothing checks.
struct Snapshot {
    explicit Snapshot(XpDevelopmentParameters& s)
        : name(s.GetName().c_str()), mode(s.GetCurrentColorMode()), modes(s.GetColorModes()),
          current(s.GetCurrentAdjuster()) {
        for (int i = 0; i < 4; ++i)
            curves.push_back(s.GetToneCurve(i)->GetControlPoints().size());
        if (current)
            exposure = current->m_exposure;
    }
    void ExpectSame(XpDevelopmentParameters& s) const {
        EXPECT_EQ(name, s.GetName().c_str());
        EXPECT_EQ(mode, s.GetCurrentColorMode());
        EXPECT_EQ(modes, s.GetColorModes());
        EXPECT_EQ(current, s.GetCurrentAdjuster());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(curves[i], s.GetToneCurve(i)->GetControlPoints().size()) << i;
        if (current) {
            EXPECT_EQ(exposure, current->m_exposure);
        }
    }
    std::string name;
    int mode;
    std::vector<xpColorMode> modes;
    Adjuster* current;
    std::vector<size_t> curves;
    float exposure = 0;
};

} // namespace

TEST(XpDevelopmentParameters, NewSet) {
    XpDevelopmentParameters s;
    Root root;
    EXPECT_EQ(s.Write(root.p), XP_E_GENERIC);
    EXPECT_EQ(root.p->GetCount(), 0);
    EXPECT_STREQ(s.GetName().c_str(), "");
    EXPECT_EQ(s.GetCurrentColorMode(), 0);
    EXPECT_EQ(s.GetCurrentAdjuster(), nullptr);
    EXPECT_TRUE(s.GetColorModes().empty());
    EXPECT_EQ(s.GetColorSpaceOfColorMode(0), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(s.GetToneCurve(i)->IsIdentity());
    EXPECT_EQ(s.GetToneCurve(4), nullptr);
    EXPECT_EQ(s.GetToneCurve(-1), nullptr);
    XpString texts[] = {s.GetTemperatureAdjustText(), s.GetColorRenderingText(), s.GetSaturationText(),
                        s.GetContrastText(), s.GetExposureText(), s.GetHueText(), s.GetApConGainText(),
                        s.GetOverShootText(), s.GetUnderShootText(), s.GetThresholdText(), s.GetNrGainText(),
                        s.GetNrRangeText()};
    for (const XpString& t : texts)
        EXPECT_STREQ(t.c_str(), "");
}

TEST(XpDevelopmentParameters, AdjusterMapAndCurrentMode) {
    XpDevelopmentParameters s;
    s.SetAdjuster(3, MakeAdjuster(3, 0, 1));
    EXPECT_EQ(s.GetCurrentColorMode(), 3);
    Adjuster* three = s.GetCurrentAdjuster();
    ASSERT_NE(three, nullptr);
    s.SetAdjuster(2, MakeAdjuster(2, 1, 2));
    for (int m : {7, 0, 5, -4})
        s.SetAdjuster(m, Adjuster());
    EXPECT_EQ(s.GetCurrentColorMode(), 3);
    EXPECT_EQ(s.GetColorModes(), (std::vector<xpColorMode>{-4, 0, 2, 3, 5, 7}));
    EXPECT_EQ(s.GetAdjuster(3), three); // entries keep their addresses
    EXPECT_EQ(s.GetCurrentAdjuster(), three);
    EXPECT_EQ(three->m_effectMode, 3);

    // Replacing an entry assigns the whole Adjuster in place.
    s.SetAdjuster(3, MakeAdjuster(9, 1, 5));
    EXPECT_EQ(s.GetAdjuster(3), three);
    EXPECT_EQ(three->GetColorMode(), 9);
    EXPECT_EQ(three->m_effectMode, 7);

    s.SelectColorMode(6);
    EXPECT_EQ(s.GetCurrentAdjuster(), nullptr);
    EXPECT_EQ(s.GetCurrentAdjusterUnlocked(), nullptr);
    EXPECT_EQ(s.GetCurrentColorMode(), 3);
    EXPECT_EQ(s.GetAdjuster(6), nullptr);
    // Without a current Adjuster the next SetAdjuster selects its mode.
    s.SetAdjuster(2, MakeAdjuster(2, 1, 2));
    EXPECT_EQ(s.GetCurrentColorMode(), 2);
    s.SelectColorMode(5);
    EXPECT_EQ(s.GetCurrentAdjuster(), s.GetAdjuster(5));
    EXPECT_EQ(s.GetCurrentColorMode(), 5);
}

TEST(XpDevelopmentParameters, ColorSpaceCodes) {
    XpDevelopmentParameters s;
    const int codes[][2] = {{0, 1}, {1, 2}, {-1, 0}, {2, 0}, {5, 0}};
    for (int i = 0; i < 5; ++i)
        s.SetAdjuster(i, MakeAdjuster(i, codes[i][0], 0));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.GetColorSpaceOfColorMode(i), codes[i][1]) << codes[i][0];
    EXPECT_EQ(s.GetColorSpaceOfColorMode(99), 0);
}

TEST(XpDevelopmentParameters, CopySettingValuesTouchesNothingElse) {
    Adjuster from = MakeAdjuster(5, 1, 3);
    voxa_tavik::AsicReg regs;
    regs.m_reg[10] = 1234;
    Adjuster to(nullptr, regs, 42, 2, 0);
    XpDevelopmentParameters::CopySettingValues(from, to);
    ExpectSameSettings(from, to);
    EXPECT_EQ(to.GetModelNumber(), 42);
    EXPECT_EQ(to.GetColorMode(), 2);
    EXPECT_EQ(to.GetColorSpace(), 0);
    EXPECT_EQ(to.m_keepWhiteBalance, 0);
    EXPECT_EQ(to.m_fixedAperture, 0);
    EXPECT_EQ(to.m_keepCurves, 0);
    EXPECT_EQ(to.m_presetGains[4][1], 256);
    EXPECT_EQ(to.m_pRegisters->m_reg[10], 1234u);

    XpDevelopmentParameters s;
    s.SetAdjuster(1, MakeAdjuster(1, 0, 1));
    s.SetAdjuster(2, MakeAdjuster(2, 1, 4));
    s.CopyAdjusterSettings(2, 1);
    ExpectSameSettings(*s.GetAdjuster(1), *s.GetAdjuster(2));
    EXPECT_EQ(s.GetAdjuster(1)->GetColorSpace(), 0);
    float before = s.GetAdjuster(1)->m_exposure;
    s.CopyAdjusterSettings(3, 1);
    s.CopyAdjusterSettings(1, 3);
    EXPECT_EQ(s.GetAdjuster(1)->m_exposure, before);
    EXPECT_EQ(s.GetAdjuster(3), nullptr);
}

TEST(XpDevelopmentParameters, AssignmentCloneAndCurrentSettings) {
    XpDevelopmentParameters a;
    Fill(a);
    XpDevelopmentParameters b(a);
    EXPECT_STREQ(b.GetName().c_str(), "Evening");
    EXPECT_EQ(b.GetCurrentColorMode(), 4);
    ASSERT_NE(b.GetCurrentAdjuster(), nullptr);
    EXPECT_EQ(b.GetCurrentAdjuster(), b.GetAdjuster(4)); // its own entry
    EXPECT_NE(b.GetCurrentAdjuster(), a.GetCurrentAdjuster());
    EXPECT_EQ(b.GetToneCurve(0)->GetControlPointCount(), 3);
    a.GetAdjuster(4)->m_exposure = 0.9f;
    EXPECT_NE(b.GetAdjuster(4)->m_exposure, 0.9f);

    // Assignment replaces every entry and points at its own copy.
    XpDevelopmentParameters c;
    c.SetAdjuster(8, Adjuster());
    c = a;
    EXPECT_EQ(c.GetColorModes(), (std::vector<xpColorMode>{1, 4}));
    EXPECT_EQ(c.GetCurrentAdjuster(), c.GetAdjuster(4));
    // Between sets of the same modes each Adjuster is assigned in place:
    // the entries keep their addresses and take the other's values.
    Adjuster* held = c.GetAdjuster(1);
    a.GetAdjuster(1)->m_hue = 0.33f;
    a.SetName("Dusk");
    c = a;
    EXPECT_EQ(c.GetAdjuster(1), held);
    EXPECT_EQ(held->m_hue, 0.33f);
    EXPECT_STREQ(c.GetName().c_str(), "Dusk");
    EXPECT_EQ(c.GetCurrentAdjuster(), c.GetAdjuster(4));
    a.SetName("Evening");
    c = c;
    EXPECT_EQ(c.GetCurrentAdjuster(), c.GetAdjuster(4));

    std::unique_ptr<XpDevelopmentParameters> d(a.Clone());
    EXPECT_STREQ(d->GetName().c_str(), "Evening");
    EXPECT_EQ(d->GetCurrentAdjuster(), d->GetAdjuster(4));
    EXPECT_EQ(d->GetCurrentAdjuster()->m_exposure, 0.9f);

    // Current settings: the other's current entry into this set's current
    // entry (modes may differ), curves along; nothing else of the Adjuster.
    XpDevelopmentParameters e;
    e.SetAdjuster(1, MakeAdjuster(1, 0, 6));
    e.CopyCurrentSettingsFrom(a);
    ExpectSameSettings(*e.GetAdjuster(1), *a.GetAdjuster(4));
    EXPECT_EQ(e.GetAdjuster(1)->GetColorMode(), 1);
    EXPECT_EQ(e.GetColorSpaceOfColorMode(1), 1);
    EXPECT_EQ(e.GetToneCurve(0)->GetControlPointCount(), 3);

    // A source without an entry for its current mode changes nothing, not
    // even the curves.
    XpDevelopmentParameters empty;
    XpToneCurve bent;
    bent.InsertControlPoint(XpToneCurve::Point(0.2, 0.6));
    bent.InsertControlPoint(XpToneCurve::Point(0.4, 0.7));
    empty.SetToneCurve(0, bent);
    float exposure = e.GetAdjuster(1)->m_exposure;
    e.CopyCurrentSettingsFrom(empty);
    EXPECT_EQ(e.GetToneCurve(0)->GetControlPointCount(), 3);
    EXPECT_EQ(e.GetAdjuster(1)->m_exposure, exposure);
    // Nor does a target without one.
    empty.CopyCurrentSettingsFrom(a);
    EXPECT_EQ(empty.GetToneCurve(0)->GetControlPointCount(), 4);
}

// Swap hands each Adjuster over without moving it: a pointer taken before
// stays valid, belongs to the other set and is that set's current one; the
// curves' points and computed tables change sides with it.
TEST(XpDevelopmentParameters, SwapExchangesEverythingAndKeepsAdjustersInPlace) {
    XpDevelopmentParameters a;
    Fill(a);
    XpDevelopmentParameters b;
    b.SetName("Morning");
    b.SetAdjuster(2, MakeAdjuster(2, 1, 7));
    Adjuster* aCurrent = a.GetCurrentAdjuster();
    Adjuster* bCurrent = b.GetCurrentAdjuster();
    const unsigned short* bentTable = a.GetToneCurve(0)->GetLUT16(256);
    ASSERT_NE(bentTable, nullptr);
    const unsigned short middle = bentTable[128];

    a.Swap(b);
    EXPECT_STREQ(a.GetName().c_str(), "Morning");
    EXPECT_STREQ(b.GetName().c_str(), "Evening");
    EXPECT_EQ(a.GetColorModes(), std::vector<xpColorMode>{2});
    EXPECT_EQ(b.GetColorModes(), (std::vector<xpColorMode>{1, 4}));
    EXPECT_EQ(a.GetCurrentColorMode(), 2);
    EXPECT_EQ(b.GetCurrentColorMode(), 4);
    EXPECT_EQ(a.GetCurrentAdjuster(), bCurrent);
    EXPECT_EQ(b.GetCurrentAdjuster(), aCurrent);
    EXPECT_EQ(b.GetAdjuster(4), aCurrent);
    EXPECT_EQ(a.GetToneCurve(0)->GetControlPointCount(), 2);
    EXPECT_EQ(b.GetToneCurve(0)->GetControlPointCount(), 3);
    // The bent curve's table went with its points; the identity curve
    // computes its own.
    EXPECT_EQ(b.GetToneCurve(0)->GetLUT16(256)[128], middle);
    EXPECT_NE(a.GetToneCurve(0)->GetLUT16(256)[128], middle);

    // Each set goes on working on its own: a copy and a change of one leave
    // the other alone.
    XpDevelopmentParameters c(b);
    EXPECT_EQ(c.GetCurrentAdjuster(), c.GetAdjuster(4));
    b.GetCurrentAdjuster()->m_exposure = 0.9f;
    EXPECT_NE(a.GetCurrentAdjuster()->m_exposure, 0.9f);
    EXPECT_NE(c.GetCurrentAdjuster()->m_exposure, 0.9f);

    a.Swap(a);
    EXPECT_EQ(a.GetCurrentAdjuster(), bCurrent);
    EXPECT_STREQ(a.GetName().c_str(), "Morning");
}

TEST(XpDevelopmentParameters, Texts) {
    struct Case {
        float Adjuster::*member;
        float value;
        XpString (XpDevelopmentParameters::*text)();
        const char* expected;
    } cases[] = {
        {&Adjuster::m_exposure, 0.25f, &XpDevelopmentParameters::GetExposureText, "+0.50EV"},
        {&Adjuster::m_exposure, -1.0f, &XpDevelopmentParameters::GetExposureText, "-2.00EV"},
        {&Adjuster::m_contrast, -0.1f, &XpDevelopmentParameters::GetContrastText, "-10"},
        {&Adjuster::m_temperatureAdjust, 0.02f, &XpDevelopmentParameters::GetTemperatureAdjustText, "+10"},
        {&Adjuster::m_hue, 0.0f, &XpDevelopmentParameters::GetHueText, "+0"},
        {&Adjuster::m_colorRendering, 0.5f, &XpDevelopmentParameters::GetColorRenderingText, "+50"},
        {&Adjuster::m_saturation, -0.33f, &XpDevelopmentParameters::GetSaturationText, "-33"},
        {&Adjuster::m_apConGain, 1.0f, &XpDevelopmentParameters::GetApConGainText, "+100"},
        {&Adjuster::m_overShoot, 0.07f, &XpDevelopmentParameters::GetOverShootText, "+7"},
        {&Adjuster::m_underShoot, -0.07f, &XpDevelopmentParameters::GetUnderShootText, "-7"},
        {&Adjuster::m_threshold, 0.2f, &XpDevelopmentParameters::GetThresholdText, "+20"},
        {&Adjuster::m_nrGain, 0.4f, &XpDevelopmentParameters::GetNrGainText, "+40"},
        {&Adjuster::m_nrRange, -0.6f, &XpDevelopmentParameters::GetNrRangeText, "-60"},
    };
    for (const Case& k : cases) {
        XpDevelopmentParameters s;
        Adjuster a;
        a.*k.member = k.value;
        s.SetAdjuster(0, a);
        EXPECT_STREQ((s.*k.text)().c_str(), k.expected) << k.expected;
    }
}

TEST(XpDevelopmentParameters, WriteAndReadBack) {
    XpDevelopmentParameters s;
    Fill(s);
    // The Adjuster's own colour mode is written, not the key it is filed under.
    s.SetAdjuster(6, MakeAdjuster(2, 1, 3));
    s.SelectColorMode(6);
    Root root;
    ASSERT_EQ(s.Write(root.p), 0);
    int32_t mode = -1;
    ASSERT_EQ(root.p->Find("DevelopmentParameters/Adjuster/ColorModeByNum")->GetInt(&mode), 0);
    EXPECT_EQ(mode, 2);
    struct Key {
        const char* path;
        int type;
    } keys[] = {
        {"DevelopmentParameters", XpIniElement::kDict},
        {"DevelopmentParameters/Name", XpIniElement::kString},
        {"DevelopmentParameters/Adjuster/EffectMode", XpIniElement::kInt},
        {"DevelopmentParameters/Adjuster/WhiteBalanceMode", XpIniElement::kInt},
        {"DevelopmentParameters/Adjuster/ColorTemperature", XpIniElement::kReal},
        {"DevelopmentParameters/Adjuster/nrRange", XpIniElement::kReal},
        {"DevelopmentParameters/Adjuster/SpoitCr", XpIniElement::kInt},
        {"DevelopmentParameters/ToneCurve_R/ToneCurve/ControlPointCount", XpIniElement::kInt},
        {"DevelopmentParameters/ToneCurve_R/ToneCurve/ControlPoint2/Y", XpIniElement::kReal},
        {"DevelopmentParameters/ToneCurve_Y/ToneCurve/ControlPoint1/X", XpIniElement::kReal},
    };
    for (const Key& k : keys) {
        XpIniElement* e = root.p->Find(k.path);
        ASSERT_NE(e, nullptr) << k.path;
        EXPECT_EQ(e->GetType(), k.type) << k.path;
    }
    EXPECT_EQ(root.p->Find("DevelopmentParameters")->GetCount(), 6); // Name, Adjuster, 4 curves
    EXPECT_EQ(root.p->Find("DevelopmentParameters/Adjuster")->GetCount(), 19);

    // Into a set that has other modes: the entry of mode 2 is created, the
    // others stay as they were.
    XpDevelopmentParameters t;
    t.SetAdjuster(1, MakeAdjuster(1, 0, 9));
    Adjuster* one = t.GetAdjuster(1);
    ASSERT_EQ(t.Read(root.p), 0);
    EXPECT_STREQ(t.GetName().c_str(), "Evening");
    EXPECT_EQ(t.GetCurrentColorMode(), 2);
    ASSERT_NE(t.GetCurrentAdjuster(), nullptr);
    ExpectSameSettings(*t.GetCurrentAdjuster(), *s.GetAdjuster(6));
    EXPECT_EQ(t.GetAdjuster(1), one);
    EXPECT_EQ(one->m_effectMode, 11);
    EXPECT_EQ(t.GetToneCurve(0)->GetControlPointCount(), 3);
    EXPECT_NEAR(t.GetToneCurve(0)->GetControlPoint(1)->y, 0.7, 1e-6);
    // A new entry is a placeholder Adjuster: colour space -1, colour mode 0.
    EXPECT_EQ(t.GetColorSpaceOfColorMode(2), 0);
    Root again;
    ASSERT_EQ(t.Write(again.p), 0);
    ASSERT_EQ(again.p->Find("DevelopmentParameters/Adjuster/ColorModeByNum")->GetInt(&mode), 0);
    EXPECT_EQ(mode, 0);

    // A parent that already holds a "Name": nothing after it is written.
    Root taken;
    ASSERT_EQ(taken.p->Add("DevelopmentParameters", XpIniElement::kDict, 0), 0);
    ASSERT_EQ(taken.p->Add("DevelopmentParameters/Name", XpIniElement::kString, 0), 0);
    EXPECT_EQ(s.Write(taken.p), XP_E_GENERIC);
    XpIniElement* adjuster = taken.p->Find("DevelopmentParameters/Adjuster");
    EXPECT_TRUE(adjuster == nullptr || adjuster->GetCount() == 0);
    EXPECT_EQ(taken.p->Find("DevelopmentParameters/ToneCurve_R"), nullptr);
}

namespace {

// Writes the set into a settings file at `path` and reads the file into
// `target`.
void SaveAndRead(XpDevelopmentParameters& source, const std::string& path, XpDevelopmentParameters& target) {
    Root written;
    ASSERT_EQ(source.Write(written.p), 0);
    ASSERT_EQ(written.p->Save(path.c_str()), 0);
    Root loaded;
    ASSERT_EQ(loaded.p->Load(path.c_str()), 0);
    ASSERT_EQ(target.Read(loaded.p), 0);
}

// Name, current mode, setting values and every curve point, bit for bit;
// `rounded` compares the points of curve 3 with a's rounded to float.
void ExpectSameSet(XpDevelopmentParameters& a, XpDevelopmentParameters& b, bool rounded = false) {
    EXPECT_STREQ(a.GetName().c_str(), b.GetName().c_str());
    EXPECT_EQ(a.GetCurrentColorMode(), b.GetCurrentColorMode());
    ASSERT_NE(a.GetCurrentAdjuster(), nullptr);
    ASSERT_NE(b.GetCurrentAdjuster(), nullptr);
    ExpectSameSettings(*a.GetCurrentAdjuster(), *b.GetCurrentAdjuster());
    for (int c = 0; c < 4; ++c) {
        const std::vector<XpToneCurve::Point>& pa = a.GetToneCurve(c)->GetControlPoints();
        const std::vector<XpToneCurve::Point>& pb = b.GetToneCurve(c)->GetControlPoints();
        ASSERT_EQ(pa.size(), pb.size()) << "curve " << c;
        for (size_t i = 0; i < pa.size(); ++i) {
            const bool round = rounded && c == 3;
            EXPECT_EQ(round ? static_cast<double>(static_cast<float>(pa[i].x)) : pa[i].x, pb[i].x) << c << "/" << i;
            EXPECT_EQ(round ? static_cast<double>(static_cast<float>(pa[i].y)) : pa[i].y, pb[i].y) << c << "/" << i;
        }
    }
}

} // namespace

// A set saved to a file and read back, twice: the slider values and the
// curve points that a float holds come back exactly from the first save on;
// points that need a double (a raw file's curve, in 511ths) are rounded to
// float once and then stay.
TEST(XpDevelopmentParameters, SavedAndReadBackTwiceStaysTheSame) {
    XpDevelopmentParameters s;
    s.SetName("Dusk \xE2\x80\x94 \xC3\xA9t\xC3\xA9");
    Adjuster a = MakeAdjuster(3, 0, 0);
    const float values[13] = {1.0f / 3,   0.1f,   -0.7f,  std::nextafter(1.0f, 0.0f), -1.0f / 3, 0.2f,  -0.9f,
                              FLT_MIN / 3, 0.55f, -0.05f, 0.123456789f,              0.3f,      -0.6f};
    float* floats[] = {&a.m_colorTemperature, &a.m_temperatureAdjust, &a.m_colorRendering, &a.m_saturation,
                       &a.m_contrast,         &a.m_exposure,          &a.m_hue,            &a.m_apConGain,
                       &a.m_overShoot,        &a.m_underShoot,        &a.m_threshold,      &a.m_nrGain,
                       &a.m_nrRange};
    for (int i = 0; i < 13; ++i)
        *floats[i] = values[i];
    s.SetAdjuster(3, a);
    XpToneCurve red;
    red.InsertControlPoint(XpToneCurve::Point(1.0f / 3, 0.1f));
    red.InsertControlPoint(XpToneCurve::Point(0.7f, 0.9f));
    s.SetToneCurve(0, red);
    XpToneCurve luma;
    luma.InsertControlPoint(XpToneCurve::Point(100 / 511.0, 160 / 511.0));
    luma.InsertControlPoint(XpToneCurve::Point(300 / 511.0, 290 / 511.0));
    s.SetToneCurve(3, luma);

    // Read into sets that hold the raw file's own Adjuster of the mode, as a
    // document's set does (a set without one gets a placeholder whose own
    // colour mode, written the next time, is 0).
    xptest::TempDir dir;
    XpDevelopmentParameters once, twice;
    once.SetAdjuster(3, MakeAdjuster(3, 0, 5));
    twice.SetAdjuster(3, MakeAdjuster(3, 0, 6));
    SaveAndRead(s, dir.file("once.xml"), once);
    SaveAndRead(once, dir.file("twice.xml"), twice);
    ExpectSameSet(s, once, true);
    ExpectSameSet(once, twice);
}

TEST(XpDevelopmentParameters, SpoitKeepsTheLow16Bits) {
    XpDevelopmentParameters s;
    Fill(s);
    Root root;
    ASSERT_EQ(s.Write(root.p), 0);
    ASSERT_EQ(root.p->Find("DevelopmentParameters/Adjuster/SpoitY")->SetInt(70000), 0);
    ASSERT_EQ(root.p->Find("DevelopmentParameters/Adjuster/SpoitCb")->SetInt(-1), 0);
    XpDevelopmentParameters t;
    ASSERT_EQ(t.Read(root.p), 0);
    EXPECT_EQ(t.GetCurrentAdjuster()->m_spoitY, 4464);
    EXPECT_EQ(t.GetCurrentAdjuster()->m_spoitCb, 65535);
}

// Every missing or mistyped node leaves the set exactly as it was.
TEST(XpDevelopmentParameters, FailedReadChangesNothing) {
    struct Case {
        const char* what;
        const char* remove;
        const char* addAs;
        int type;
    } cases[] = {
        {"Exposure is an integer", "DevelopmentParameters/Adjuster/Exposure",
         "DevelopmentParameters/Adjuster/Exposure", XpIniElement::kInt},
        {"no Y curve", "DevelopmentParameters/ToneCurve_Y", nullptr, 0},
        {"Y curve lacks a point", "DevelopmentParameters/ToneCurve_Y/ToneCurve/ControlPoint1", nullptr, 0},
        {"no name", "DevelopmentParameters/Name", nullptr, 0},
        {"name is a real", "DevelopmentParameters/Name", "DevelopmentParameters/Name", XpIniElement::kReal},
        {"no colour mode", "DevelopmentParameters/Adjuster/ColorModeByNum", nullptr, 0},
        {"no SpoitCr", "DevelopmentParameters/Adjuster/SpoitCr", nullptr, 0},
        {"Adjuster is an array", "DevelopmentParameters/Adjuster", "DevelopmentParameters/Adjuster",
         XpIniElement::kArray},
        {"no set", "DevelopmentParameters", nullptr, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        XpDevelopmentParameters source;
        source.SetName("Other");
        source.SetAdjuster(7, MakeAdjuster(7, 0, 4));
        XpToneCurve curve;
        curve.InsertControlPoint(XpToneCurve::Point(0.3, 0.3));
        for (int i = 0; i < 4; ++i)
            source.SetToneCurve(i, curve);
        Root root;
        ASSERT_EQ(source.Write(root.p), 0);
        if (k.remove) {
            ASSERT_EQ(root.p->Remove(k.remove), 0);
        }
        if (k.addAs) {
            ASSERT_EQ(root.p->Add(k.addAs, k.type, 0), 0);
        }

        XpDevelopmentParameters s;
        Fill(s);
        Snapshot before(s);
        EXPECT_EQ(s.Read(root.p), XP_E_GENERIC);
        before.ExpectSame(s);
        EXPECT_EQ(s.GetAdjuster(7), nullptr);
    }
    XpDevelopmentParameters s;
    EXPECT_EQ(s.Read(nullptr), XP_E_GENERIC);
    EXPECT_EQ(s.Write(nullptr), XP_E_GENERIC);
}

namespace {

// Counts the Read calls that LoadFromPasteboard makes through the virtual.
class CountingParameters : public XpDevelopmentParameters {
public:
    int Read(XpIniElement* parent) override {
        ++reads;
        return XpDevelopmentParameters::Read(parent);
    }
    int reads = 0;
};

} // namespace

TEST(XpDevelopmentParameters, PasteboardRoundTrip) {
    NSString* type = @"org.tervalon.test.developmentparameters";
    XpDevelopmentParameters s;
    Fill(s);
    Root root;
    ASSERT_EQ(s.Write(root.p), 0);
    ASSERT_EQ(root.p->SaveToPasteboard(type), 0);

    CountingParameters t;
    ASSERT_EQ(t.LoadFromPasteboard(type), 0);
    EXPECT_EQ(t.reads, 1);
    EXPECT_STREQ(t.GetName().c_str(), "Evening");
    EXPECT_EQ(t.GetCurrentColorMode(), 4);
    ASSERT_NE(t.GetCurrentAdjuster(), nullptr);
    ExpectSameSettings(*t.GetCurrentAdjuster(), *s.GetAdjuster(4));
    EXPECT_EQ(t.GetToneCurve(0)->GetControlPointCount(), 3);

    // Codes of the pasteboard load come back as they are; Read is not run.
    EXPECT_EQ(t.LoadFromPasteboard(@"org.tervalon.test.absent"), XP_E_GENERIC);
    EXPECT_EQ(t.reads, 1);

    // Data of the type that is no parameter set: Read's failure, set kept.
    Root other;
    ASSERT_EQ(other.p->Add("Something", XpIniElement::kInt, 3), 0);
    ASSERT_EQ(other.p->SaveToPasteboard(type), 0);
    EXPECT_EQ(t.LoadFromPasteboard(type), XP_E_GENERIC);
    EXPECT_EQ(t.reads, 2);
    EXPECT_STREQ(t.GetName().c_str(), "Evening");
}

namespace {

struct Shared {
    XpDevelopmentParameters set;
    std::atomic<bool> stop{false};
};

void Editor(Shared* s, int mode) {
    for (int i = 0; i < 300; ++i) {
        s->set.SetAdjuster(mode, MakeAdjuster(mode, mode & 1, static_cast<float>(i % 5)));
        s->set.SelectColorMode(mode);
        s->set.CopyAdjusterSettings(mode, 0);
    }
}

void Reader(Shared* s, std::atomic<int>* bad) {
    while (!s->stop.load()) {
        XpString t = s->set.GetExposureText();
        if (t.GetLength() != 0 && t[t.GetLength() - 1] != 'V')
            ++*bad;
        std::vector<xpColorMode> modes = s->set.GetColorModes();
        for (size_t i = 1; i < modes.size(); ++i)
            if (modes[i - 1] >= modes[i])
                ++*bad;
        std::unique_ptr<XpDevelopmentParameters> copy(s->set.Clone());
        Adjuster* current = copy->GetCurrentAdjusterUnlocked();
        if (current && current != copy->GetAdjuster(copy->GetCurrentColorMode()))
            ++*bad;
        s->set.Synchronize();
    }
}

} // namespace

// Editors and readers on one set at once: every locked accessor sees a whole
// map and a current pointer into it (run under ThreadSanitizer too).
TEST(XpDevelopmentParameters, ConcurrentUse) {
    Shared shared;
    shared.set.SetAdjuster(0, Adjuster());
    std::atomic<int> bad{0};
    std::vector<std::thread> readers, editors;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back(Reader, &shared, &bad);
    for (int m = 1; m <= 3; ++m)
        editors.emplace_back(Editor, &shared, m);
    for (std::thread& t : editors)
        t.join();
    shared.stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(shared.set.GetColorModes(), (std::vector<xpColorMode>{0, 1, 2, 3}));
}
