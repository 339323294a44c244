#include "ZfApplication.h"
#include "ZfDevelopmentParameters.h"
#include "ZfStringsManager.h"
#include "ZfTestPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

using voxa_tavik::Adjuster;

namespace {

// An adjuster of `mode` whose settings all carry `seed`.
Adjuster MakeAdjuster(int mode, float seed) {
    voxa_tavik::AsicReg registers;
    Adjuster a(nullptr, registers, 3, mode, 0);
    a.m_effectMode = 1 + int(seed) % 6;
    a.m_whiteBalanceMode = 4 + int(seed) % 9;
    float* floats[] = {&a.m_colorTemperature, &a.m_temperatureAdjust, &a.m_colorRendering, &a.m_saturation,
                       &a.m_contrast,         &a.m_exposure,          &a.m_hue,            &a.m_apConGain,
                       &a.m_overShoot,        &a.m_underShoot,        &a.m_threshold,      &a.m_nrGain,
                       &a.m_nrRange};
    for (int i = 0; i < 13; ++i) *floats[i] = 0.01f * float(i + 1) + seed / 100.0f;
    a.m_spoitY = uint16_t(100 + seed);
    a.m_spoitCb = uint16_t(200 + seed);
    a.m_spoitCr = uint16_t(300 + seed);
    return a;
}

// A recognisable set: its name, the modes present and every value say
// which of two sets a copy came from, and any mixture shows.
struct Fingerprint {
    std::string name;
    std::vector<xpColorMode> modes;
    xpColorMode current;
    std::vector<float> values;  // per mode: exposure, hue; then curve point counts
    bool operator==(const Fingerprint& o) const {
        return name == o.name && modes == o.modes && current == o.current && values == o.values;
    }
};

Fingerprint FingerprintOf(ZfDevelopmentParameters& p) {
    Fingerprint f;
    f.name = p.GetName().c_str();
    f.modes = p.GetColorModeList();
    f.current = p.GetCurrentColorMode();
    for (xpColorMode m : f.modes) {
        const Adjuster* a = p.GetAdjuster(m);
        f.values.push_back(a->m_exposure);
        f.values.push_back(a->m_hue);
        f.values.push_back(float(a->m_spoitCr));
    }
    for (int c = 0; c < 4; ++c) f.values.push_back(float(p.GetToneCurve(c)->GetControlPointCount()));
    return f;
}

void MakeSet(ZfDevelopmentParameters& p, const char* name, std::initializer_list<int> modes, float seed,
             int curvePoints) {
    p.SetName(XpString(name));
    for (int m : modes) p.SetAdjuster(m, MakeAdjuster(m, seed + float(m)));
    XpToneCurve curve;
    for (int i = 1; i <= curvePoints; ++i) curve.InsertControlPoint(XpToneCurve::Point(i / 10.0, i / 12.0));
    for (int c = 0; c < 4; ++c) p.SetToneCurve(c, curve);
}

TEST(ZfDevelopmentParameters, CopiesSelectTheModeInTheirOwnMap) {
    ZfDevelopmentParameters source;
    MakeSet(source, "set", {2, 4, 3}, 1, 2);
    source.SelectColorMode(4);
    const Fingerprint expected = FingerprintOf(source);
    EXPECT_EQ(source.GetColorModeList(), (std::vector<xpColorMode>{2, 3, 4}));

    ZfDevelopmentParameters copied(source);
    ZfDevelopmentParameters assigned;
    assigned = source;
    std::unique_ptr<ZfDevelopmentParameters> cloned(source.Clone());
    ASSERT_TRUE(cloned);
    EXPECT_EQ(typeid(*cloned), typeid(ZfDevelopmentParameters));
    for (ZfDevelopmentParameters* p : {&copied, &assigned, cloned.get()}) {
        EXPECT_TRUE(FingerprintOf(*p) == expected);
        EXPECT_EQ(p->GetCurrentColorMode(), 4);
        // The current adjuster lies in the copy's own map, not the source's.
        EXPECT_EQ(p->GetCurrentAdjusterUnlocked(), p->GetAdjuster(4));
        EXPECT_NE(p->GetCurrentAdjusterUnlocked(), source.GetAdjuster(4));
    }
    cloned->GetAdjuster(4)->m_exposure = 0.75f;
    EXPECT_TRUE(FingerprintOf(source) == expected) << "the clone is independent";

    assigned = assigned;
    EXPECT_TRUE(FingerprintOf(assigned) == expected) << "self-assignment changes nothing";
}

// CopyOf reuses what Recycle gave back on the same thread, whatever its
// former contents (other modes too), keeps only a few, and never hands a set
// to another thread.
TEST(ZfDevelopmentParameters, CopiesReuseTheSetsGivenBackOnTheirThread) {
    ZfDevelopmentParameters source;
    MakeSet(source, "source", {2, 4}, 1, 2);
    source.SelectColorMode(4);
    const Fingerprint expected = FingerprintOf(source);

    // Earlier work on this thread may have left spares: take them out.
    for (size_t i = 0; i < ZfDevelopmentParameters::kSpareSetsPerThread; ++i) (void)ZfDevelopmentParameters::CopyOf(source);

    std::unique_ptr<ZfDevelopmentParameters> spare(new ZfDevelopmentParameters);
    MakeSet(*spare, "spare", {1, 2, 3}, 7, 5);
    const ZfDevelopmentParameters* spareAddress = spare.get();
    ZfDevelopmentParameters::Recycle(std::move(spare));
    ZfDevelopmentParameters::Recycle(nullptr);

    std::unique_ptr<ZfDevelopmentParameters> elsewhere;
    std::thread([&] { elsewhere = ZfDevelopmentParameters::CopyOf(source); }).join();
    EXPECT_NE(elsewhere.get(), spareAddress);
    EXPECT_TRUE(FingerprintOf(*elsewhere) == expected);

    std::unique_ptr<ZfDevelopmentParameters> copy = ZfDevelopmentParameters::CopyOf(source);
    EXPECT_EQ(copy.get(), spareAddress);
    EXPECT_TRUE(FingerprintOf(*copy) == expected);
    EXPECT_EQ(copy->GetCurrentAdjusterUnlocked(), copy->GetAdjuster(4));
    EXPECT_NE(ZfDevelopmentParameters::CopyOf(source).get(), spareAddress) << "a spare is reused once";

    // Beyond the few kept, sets given back are deleted (run under the leak
    // checker, a set kept for ever would show).
    for (size_t i = 0; i <= ZfDevelopmentParameters::kSpareSetsPerThread; ++i)
        ZfDevelopmentParameters::Recycle(ZfDevelopmentParameters::CopyOf(source));
    std::vector<std::unique_ptr<ZfDevelopmentParameters>> taken;
    for (size_t i = 0; i < ZfDevelopmentParameters::kSpareSetsPerThread; ++i)
        taken.push_back(ZfDevelopmentParameters::CopyOf(source));
    for (const auto& t : taken) EXPECT_TRUE(FingerprintOf(*t) == expected);
}

TEST(ZfDevelopmentParameters, SelectingAMissingModeLeavesNoCurrentAdjuster) {
    ZfDevelopmentParameters p;
    EXPECT_EQ(p.GetCurrentAdjusterUnlocked(), nullptr);
    EXPECT_TRUE(p.GetColorModeList().empty());
    p.SetAdjuster(3, MakeAdjuster(3, 0));
    EXPECT_EQ(p.GetCurrentColorMode(), 3) << "the first adjuster becomes current";
    p.SetAdjuster(5, MakeAdjuster(5, 0));
    EXPECT_EQ(p.GetCurrentColorMode(), 3);
    p.SelectColorMode(5);
    EXPECT_EQ(p.GetCurrentAdjusterUnlocked(), p.GetAdjuster(5));
    p.SelectColorMode(2);
    EXPECT_EQ(p.GetCurrentAdjusterUnlocked(), nullptr);
    EXPECT_EQ(p.GetCurrentColorMode(), 5) << "the mode number stays";
    std::unique_ptr<ZfDevelopmentParameters> cloned(p.Clone());
    EXPECT_EQ(cloned->GetCurrentAdjusterUnlocked(), cloned->GetAdjuster(5))
        << "a copy selects the stored mode again";
}

// One thread assigns two different sets to the same parameters by turns
// while another clones them: every clone is one set or the other, whole.
TEST(ZfDevelopmentParametersStress, ClonesWhileAssigningAreNeverMixed) {
    ZfDevelopmentParameters first, second, target;
    MakeSet(first, "first", {2, 3}, 10, 1);
    MakeSet(second, "second", {3, 4, 5}, 20, 3);
    second.SelectColorMode(5);
    const Fingerprint a = FingerprintOf(first), b = FingerprintOf(second);
    target = first;

    const int clones = 200;
    std::atomic<bool> done{false};
    std::atomic<int> assignments{0};
    std::thread assigner([&] {
        for (int i = 0; !done.load(); ++i) {
            target = (i % 2) ? first : second;
            assignments.fetch_add(1);
        }
    });
    int mixed = 0;
    for (int i = 0; i < clones; ++i) {
        // Let at least one assignment happen between clones (yielding, so
        // that a loaded machine still gives the assigner its turn).
        const int seen = assignments.load();
        while (assignments.load() == seen) std::this_thread::yield();
        std::unique_ptr<ZfDevelopmentParameters> copy(target.Clone());
        const Fingerprint f = FingerprintOf(*copy);
        if (!(f == a) && !(f == b)) ++mixed;
    }
    done.store(true);
    assigner.join();
    EXPECT_EQ(mixed, 0);
}

// The texts come from the strings file the application ships.
class ZfDevelopmentParametersNames : public ::testing::Test {
protected:
    void SetUp() override {
        ZfCreateApplication();
        ASSERT_NE(ZfGetApplication(), nullptr);
        ASSERT_EQ(ZfGetApplication()->GetStringsManager()->Load(ZF_APP_STRINGS_FILE), 0);
    }
    void TearDown() override { delete ZfGetApplication(); }
};

TEST_F(ZfDevelopmentParametersNames, EveryPresetAndEffectHasAText) {
    for (int mode = 0; mode <= 13; ++mode)
        EXPECT_FALSE(ZfGetString(("WBPreset/" + std::to_string(mode)).c_str()).IsEmpty()) << mode;
    for (int effect = 1; effect <= 6; ++effect)
        EXPECT_FALSE(ZfGetString(("SpecialEffect/" + std::to_string(effect)).c_str()).IsEmpty()) << effect;
}

TEST_F(ZfDevelopmentParametersNames, WhiteBalanceAndEffectNames) {
    ZfDevelopmentParameters p;
    EXPECT_TRUE(p.GetWhiteBalanceName().IsEmpty()) << "no adjuster";
    EXPECT_TRUE(p.GetSpecialEffectName().IsEmpty());

    Adjuster a = MakeAdjuster(3, 0);
    a.m_whiteBalanceMode = 2;
    a.m_effectMode = 4;
    const std::string temperature = ZfGetString("WBPreset/2").c_str();
    const struct {
        float value;
        const char* kelvin;
    } temperatures[] = {{0.0f, " 6000K"}, {-1.0f, " 3000K"}, {1.0f, " 9000K"}, {0.1f, " 6300K"}};
    for (const auto& t : temperatures) {
        a.m_colorTemperature = t.value;
        p.SetAdjuster(3, a);
        EXPECT_EQ(std::string(p.GetWhiteBalanceName().c_str()), temperature + t.kelvin);
    }
    EXPECT_EQ(std::string(p.GetSpecialEffectName().c_str()), std::string(ZfGetString("SpecialEffect/4").c_str()));

    a.m_whiteBalanceMode = 9;  // a preset: its text alone
    p.SetAdjuster(3, a);
    EXPECT_EQ(std::string(p.GetWhiteBalanceName().c_str()), std::string(ZfGetString("WBPreset/9").c_str()));

    p.SelectColorMode(5);  // not present: no current adjuster
    EXPECT_TRUE(p.GetWhiteBalanceName().IsEmpty());
    EXPECT_TRUE(p.GetSpecialEffectName().IsEmpty());
}

} // namespace
