// One named set of development settings for raw images: an Adjuster per
// colour mode of the camera (one of them current) and four tone curves (red,
// green, blue, luminance) that apply whatever the mode. The set stores itself
// under "DevelopmentParameters" in a settings tree; that tree travels on the
// pasteboard and in the configuration file.
//
// The set is shared between the user interface and the development work:
// accessors of the map, the current pair and the curves take m_adjusterLock
// (recursive). Pointers they return are used after the lock is released;
// Synchronize waits until no other thread is inside a locked operation.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Adjuster.h"
#include "XpSerialize.h"
#include "XpString.h"
#include "XpSyncObject.h"
#include "XpToneCurve.h"

typedef int32_t xpColorMode;

class XpDevelopmentParameters : public XpSerialize {
public:
    enum { kCurveRed = 0, kCurveGreen = 1, kCurveBlue = 2, kCurveY = 3, kCurveCount = 4 };

    // Empty name, no Adjuster, current mode 0, four identity curves.
    XpDevelopmentParameters();
    XpDevelopmentParameters(const XpDevelopmentParameters& other);
    ~XpDevelopmentParameters() override;

    // Copies name, current mode, every Adjuster and the curves, then selects
    // the mode again in the own map. Locks only this set. When both sets
    // have the same colour modes, each Adjuster is assigned in place (no
    // allocation; the Adjusters keep their addresses); otherwise the map is
    // copied first, and an Adjuster copy that runs out of memory throws
    // std::bad_alloc and leaves the map as it was.
    XpDevelopmentParameters& operator=(const XpDevelopmentParameters& other);
    // Exchanges the whole contents (name, current mode, every Adjuster, the
    // curves) with `other` under both sets' locks, without copying or
    // allocating: each Adjuster keeps its address and moves to the other set
    // together with the current-Adjuster pointer, and each curve object stays
    // where it is with the other set's points. Swapping with itself does
    // nothing.
    void Swap(XpDevelopmentParameters& other);
    // A new set of this class (also on a derived object) owned by the caller.
    XpDevelopmentParameters* Clone();

    void SetName(const XpString& name) { m_name = name; }
    const XpString& GetName() const { return m_name; }

    // Creates the mode's entry when absent and assigns `adjuster` to it as a
    // whole; the first Adjuster of a set without a current one becomes
    // current.
    void SetAdjuster(xpColorMode mode, const voxa_tavik::Adjuster& adjuster);
    // The mode's Adjuster (owned by the set), or null.
    voxa_tavik::Adjuster* GetAdjuster(xpColorMode mode);
    // A present mode becomes current; an absent one leaves no current
    // Adjuster and the current mode as it was.
    void SelectColorMode(xpColorMode mode);
    xpColorMode GetCurrentColorMode() const { return m_currentColorMode; }
    voxa_tavik::Adjuster* GetCurrentAdjuster();
    // Without the lock, for presence tests.
    voxa_tavik::Adjuster* GetCurrentAdjusterUnlocked() const { return m_pCurrentAdjuster; }
    // The modes that have an Adjuster, ascending.
    std::vector<xpColorMode> GetColorModes();

    // Setting values of `from`'s Adjuster into `to`'s when both exist.
    void CopyAdjusterSettings(xpColorMode from, xpColorMode to);
    // When both sets have an entry for their own current mode: the other's
    // setting values into this set's entry and the other's four curves into
    // this set's; otherwise nothing. Locks only this set.
    void CopyCurrentSettingsFrom(const XpDevelopmentParameters& other);
    // 1 (sRGB) or 2 (Adobe RGB) from the mode's Adjuster; 0 for any other
    // code or an absent mode.
    int GetColorSpaceOfColorMode(xpColorMode mode);

    // Curve 0 red, 1 green, 2 blue, 3 Y; null (Get) or nothing (Set) for any
    // other index.
    XpToneCurve* GetToneCurve(int index);
    void SetToneCurve(int index, const XpToneCurve& curve);
    // True when each of the four curves has exactly the points of `other`'s
    // (XpToneCurve::HasThePointsOf). Locks this set only, as assignment
    // does: `other` must not change meanwhile.
    bool HasTheToneCurvesOf(const XpDevelopmentParameters& other);

    void Synchronize();

    // The current Adjuster's value scaled and formatted for display; "" when
    // there is no current Adjuster.
    XpString GetTemperatureAdjustText();
    XpString GetColorRenderingText();
    XpString GetSaturationText();
    XpString GetContrastText();
    XpString GetExposureText();
    XpString GetHueText();
    XpString GetApConGainText();
    XpString GetOverShootText();
    XpString GetUnderShootText();
    XpString GetThresholdText();
    XpString GetNrGainText();
    XpString GetNrRangeText();

    // Reads the set from the general pasteboard's data of `type` through the
    // virtual Read. 0x8401 when no root can be made; the pasteboard load's
    // code when it fails; else Read's code.
    int LoadFromPasteboard(NSString* type);

    // "DevelopmentParameters" under `parent`. Write: 0x8000 without a current
    // Adjuster (nothing added) or at the first failed write (what was added
    // stays). Read: all or nothing; 0x8000 on a missing or mistyped node, the
    // set unchanged.
    int Read(XpIniElement* parent) override;
    int Write(XpIniElement* parent) override;

    // Exactly the setting values: effect and white-balance mode, the 13
    // sliders and the three dropper values; nothing else of `to` changes.
    static void CopySettingValues(const voxa_tavik::Adjuster& from, voxa_tavik::Adjuster& to);

private:
    // True when both maps have exactly the same colour modes.
    bool HasTheModesOf(const XpDevelopmentParameters& other) const;
    // value × factor as "%+.0f", or "%+.2fEV" for the exposure.
    XpString FormatValue(float voxa_tavik::Adjuster::*member, double factor, bool exposure);

    XpString m_name;
    std::map<xpColorMode, voxa_tavik::Adjuster> m_tavikAdjusters;
    xpColorMode m_currentColorMode;
    voxa_tavik::Adjuster* m_pCurrentAdjuster;
    XpToneCurve m_toneCurve[kCurveCount];
    XpCriticalSection m_adjusterLock;
};
