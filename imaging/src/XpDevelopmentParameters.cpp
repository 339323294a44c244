// Development parameter sets: the Adjuster map with its current entry, the
// display texts and the settings tree form. Read gathers everything into
// temporaries and stores nothing until every value has been read.
#include "XpDevelopmentParameters.h"

#include <memory>
#include <new>
#include <utility>

#include "XpIniElement.h"
#include "XpResult.h"

using voxa_tavik::Adjuster;

namespace {

// Indexed by curve number, so the order ties each m_toneCurve entry to its key in the settings
// tree.
const char* const kCurveLetters[XpDevelopmentParameters::kCurveCount] = {"R", "G", "B", "Y"};

// The slider values in their serialised order.
struct FloatSetting {
    const char* key;
    float Adjuster::*member;
};
// Write, Read and CopySettingValues all walk this table, so a new row is saved, loaded and copied
// at once. Read fails on a key it can't read, so a new row also makes trees without that key
// unreadable.
const FloatSetting kFloatSettings[] = {
    {"ColorTemperature", &Adjuster::m_colorTemperature},
    {"TemperatureAdjust", &Adjuster::m_temperatureAdjust},
    {"ColorRendering", &Adjuster::m_colorRendering},
    {"Saturation", &Adjuster::m_saturation},
    {"Contrast", &Adjuster::m_contrast},
    {"Exposure", &Adjuster::m_exposure},
    {"Hue", &Adjuster::m_hue},
    {"ApConGain", &Adjuster::m_apConGain},
    {"OverShoot", &Adjuster::m_overShoot},
    {"UnderShoot", &Adjuster::m_underShoot},
    {"Threshold", &Adjuster::m_threshold},
    {"nrGain", &Adjuster::m_nrGain},
    {"nrRange", &Adjuster::m_nrRange},
};

struct SpoitSetting {
    const char* key;
    // Kept apart from the float table because these are stored as integers and narrowed to 16 bits
    // in Read.
    uint16_t Adjuster::*member;
};
const SpoitSetting kSpoitSettings[] = {
    {"SpoitY", &Adjuster::m_spoitY},
    {"SpoitCb", &Adjuster::m_spoitCb},
    {"SpoitCr", &Adjuster::m_spoitCr},
};

// Index 0 gives "ToneCurve_R". The index is not checked here; callers stay within 0 to kCurveCount
// - 1.
XpString CurveKey(int index) {
    XpString key;
    key.Format("ToneCurve_%s", kCurveLetters[index]);
    return key;
}

// A null node gives null, so look-ups can be chained and only the last result tested. A child of
// another type counts as absent.
XpIniElement* FindDict(XpIniElement* node, const char* key) {
    XpIniElement* child = node ? node->Find(key) : nullptr;
    return child && child->GetType() == XpIniElement::kDict ? child : nullptr;
}

} // namespace

XpDevelopmentParameters::XpDevelopmentParameters() : m_currentColorMode(0), m_pCurrentAdjuster(nullptr) {}

// The members start out empty because the assignment compares and replaces them as it would those
// of a finished object.
XpDevelopmentParameters::XpDevelopmentParameters(const XpDevelopmentParameters& other)
    : XpSerialize(), m_currentColorMode(0), m_pCurrentAdjuster(nullptr) {
    *this = other;
}

XpDevelopmentParameters::~XpDevelopmentParameters() = default;

XpDevelopmentParameters& XpDevelopmentParameters::operator=(const XpDevelopmentParameters& other) {
    // Only the target's lock is taken. The caller has to keep the source from changing meanwhile,
    // as Clone does by holding its own lock.
    XpSingleLock lock(&m_adjusterLock);
    if (this == &other)
        return *this;
    if (HasTheModesOf(other)) {
        // The same colour modes (every copy of a file's set has them): each
        // Adjuster is assigned in place, which allocates nothing and cannot
        // fail. Set copies of a slider drag come this way.
        auto from = other.m_tavikAdjusters.cbegin();
        // Both maps are sorted by mode and hold equal keys, so stepping them together pairs the
        // right entries. Pointers from GetAdjuster stay valid on this path.
        for (auto to = m_tavikAdjusters.begin(); to != m_tavikAdjusters.end(); ++to, ++from)
            to->second = from->second;
    } else {
        // Copy first, so that a failed Adjuster copy leaves the map whole.
        std::map<xpColorMode, Adjuster> copy(other.m_tavikAdjusters);
        // The old entries now belong to the local map and are destroyed with it, which ends the
        // life of pointers GetAdjuster gave out earlier.
        m_tavikAdjusters.swap(copy);
    }
    m_name = other.m_name;
    m_currentColorMode = other.m_currentColorMode;
    // The source's pointer leads into the source's map and must not be copied; SelectColorMode
    // below finds the matching entry in this map.
    m_pCurrentAdjuster = nullptr;
    for (int i = 0; i < kCurveCount; ++i)
        m_toneCurve[i] = other.m_toneCurve[i];
    // Takes m_adjusterLock a second time on this thread, so the lock has to be recursive.
    SelectColorMode(m_currentColorMode);
    return *this;
}

bool XpDevelopmentParameters::HasTheModesOf(const XpDevelopmentParameters& other) const {
    // Equal sizes are what allow the loop to advance both iterators while testing only one for the
    // end.
    if (m_tavikAdjusters.size() != other.m_tavikAdjusters.size())
        return false;
    auto theirs = other.m_tavikAdjusters.cbegin();
    for (auto mine = m_tavikAdjusters.cbegin(); mine != m_tavikAdjusters.cend(); ++mine, ++theirs)
        if (mine->first != theirs->first)
            return false;
    return true;
}

void XpDevelopmentParameters::Swap(XpDevelopmentParameters& other) {
    if (this == &other)
        return;
    // Address order: two opposite swaps of one pair cannot wait for each
    // other. The curves are swapped under these locks, as assignment copies
    // them.
    XpDevelopmentParameters* first = this < &other ? this : &other;
    XpDevelopmentParameters* second = first == this ? &other : this;
    XpSingleLock firstLock(&first->m_adjusterLock);
    XpSingleLock secondLock(&second->m_adjusterLock);
    std::swap(m_name, other.m_name);
    // The map's nodes change owner without moving, so each current-Adjuster
    // pointer stays valid and goes with its map.
    m_tavikAdjusters.swap(other.m_tavikAdjusters);
    std::swap(m_currentColorMode, other.m_currentColorMode);
    std::swap(m_pCurrentAdjuster, other.m_pCurrentAdjuster);
    for (int i = 0; i < kCurveCount; ++i)
        m_toneCurve[i].Swap(other.m_toneCurve[i]);
}

XpDevelopmentParameters* XpDevelopmentParameters::Clone() {
    XpSingleLock lock(&m_adjusterLock);
    // Owned here until release, so an exception during the assignment does not leak the copy.
    // Afterwards the caller owns it.
    std::unique_ptr<XpDevelopmentParameters> copy(new XpDevelopmentParameters);
    *copy = *this;
    return copy.release();
}

void XpDevelopmentParameters::SetAdjuster(xpColorMode mode, const Adjuster& adjuster) {
    XpSingleLock lock(&m_adjusterLock);
    // An existing entry is overwritten in place, so a current pointer to it stays valid and sees
    // the new values.
    m_tavikAdjusters[mode] = adjuster;
    // The first Adjuster stored becomes the current one; later calls leave the selection alone.
    if (!m_pCurrentAdjuster)
        SelectColorMode(mode);
}

// The lock covers the look-up only. The result points into the map, not to a copy, so it lasts
// just as long as its entry.
Adjuster* XpDevelopmentParameters::GetAdjuster(xpColorMode mode) {
    XpSingleLock lock(&m_adjusterLock);
    auto it = m_tavikAdjusters.find(mode);
    return it == m_tavikAdjusters.end() ? nullptr : &it->second;
}

void XpDevelopmentParameters::SelectColorMode(xpColorMode mode) {
    XpSingleLock lock(&m_adjusterLock);
    auto it = m_tavikAdjusters.find(mode);
    if (it == m_tavikAdjusters.end()) {
        // An unknown mode clears the pointer but leaves m_currentColorMode as it was. The getters
        // of display texts then return empty strings and Write fails.
        m_pCurrentAdjuster = nullptr;
        return;
    }
    m_pCurrentAdjuster = &it->second;
    m_currentColorMode = mode;
}

Adjuster* XpDevelopmentParameters::GetCurrentAdjuster() {
    XpSingleLock lock(&m_adjusterLock);
    return m_pCurrentAdjuster;
}

// The modes come out in ascending order, that of the map's keys.
std::vector<xpColorMode> XpDevelopmentParameters::GetColorModes() {
    XpSingleLock lock(&m_adjusterLock);
    std::vector<xpColorMode> modes;
    modes.reserve(m_tavikAdjusters.size());
    for (const auto& entry : m_tavikAdjusters)
        modes.push_back(entry.first);
    return modes;
}

void XpDevelopmentParameters::CopyAdjusterSettings(xpColorMode from, xpColorMode to) {
    XpSingleLock lock(&m_adjusterLock);
    auto source = m_tavikAdjusters.find(from);
    auto target = m_tavikAdjusters.find(to);
    // Both modes must already exist: find is used rather than the index operator, which would add
    // an empty entry for an unknown mode.
    if (source == m_tavikAdjusters.end() || target == m_tavikAdjusters.end())
        return;
    CopySettingValues(source->second, target->second);
}

void XpDevelopmentParameters::CopyCurrentSettingsFrom(const XpDevelopmentParameters& other) {
    XpSingleLock lock(&m_adjusterLock);
    // Each side's entry is looked up by its own current mode, so the two modes may differ. If
    // either is missing, the tone curves are left alone as well.
    auto source = other.m_tavikAdjusters.find(other.m_currentColorMode);
    auto target = m_tavikAdjusters.find(m_currentColorMode);
    if (source == other.m_tavikAdjusters.end() || target == m_tavikAdjusters.end())
        return;
    // The entries are the same one when an object is passed to itself.
    if (&source->second != &target->second)
        CopySettingValues(source->second, target->second);
    for (int i = 0; i < kCurveCount; ++i)
        m_toneCurve[i] = other.m_toneCurve[i];
}

// Colour space 0 gives 1 and colour space 1 gives 2. The result 0 covers both an unknown mode and
// any other colour space.
int XpDevelopmentParameters::GetColorSpaceOfColorMode(xpColorMode mode) {
    XpSingleLock lock(&m_adjusterLock);
    auto it = m_tavikAdjusters.find(mode);
    if (it == m_tavikAdjusters.end())
        return 0;
    switch (it->second.GetColorSpace()) {
    case 0:
        return 1;
    case 1:
        return 2;
    default:
        return 0;
    }
}

bool XpDevelopmentParameters::HasTheToneCurvesOf(const XpDevelopmentParameters& other) {
    if (this == &other)
        return true;
    XpSingleLock lock(&m_adjusterLock);
    for (int i = 0; i < kCurveCount; ++i)
        if (!m_toneCurve[i].HasThePointsOf(other.m_toneCurve[i]))
            return false;
    return true;
}

XpToneCurve* XpDevelopmentParameters::GetToneCurve(int index) {
    {
        // The empty scope waits for a thread that is changing the set under the lock, then lets go
        // before the pointer is handed out. Use of the curve afterwards is not covered by the
        // lock.
        XpSingleLock lock(&m_adjusterLock);
    }
    if (index < 0 || index >= kCurveCount)
        return nullptr;
    return &m_toneCurve[index];
}

void XpDevelopmentParameters::SetToneCurve(int index, const XpToneCurve& curve) {
    XpSingleLock lock(&m_adjusterLock);
    if (index < 0 || index >= kCurveCount)
        return;
    m_toneCurve[index] = curve;
}

void XpDevelopmentParameters::Synchronize() {
    // Changes nothing: the call returns once no other thread holds the lock, so an update under
    // way at that moment has finished.
    XpSingleLock lock(&m_adjusterLock);
}

// Copies the two modes and the values in the tables; any other field of the target keeps its
// value. Read relies on this when it loads into an Adjuster that already exists.
void XpDevelopmentParameters::CopySettingValues(const Adjuster& from, Adjuster& to) {
    to.m_effectMode = from.m_effectMode;
    to.m_whiteBalanceMode = from.m_whiteBalanceMode;
    for (const FloatSetting& s : kFloatSettings)
        to.*s.member = from.*s.member;
    for (const SpoitSetting& s : kSpoitSettings)
        to.*s.member = from.*s.member;
}

// Scales the stored value for display and always shows a sign. A contrast of -0.25 with factor 100
// gives "-25", and an exposure of 0.5 with factor 2 gives "+1.00EV". Without a current Adjuster
// the text is empty.
XpString XpDevelopmentParameters::FormatValue(float Adjuster::*member, double factor, bool exposure) {
    XpSingleLock lock(&m_adjusterLock);
    XpString text;
    if (!m_pCurrentAdjuster)
        return text;
    double value = static_cast<double>(m_pCurrentAdjuster->*member) * factor;
    if (exposure)
        text.Format("%+.2fEV", value);
    else
        text.Format("%+.0f", value);
    return text;
}

XpString XpDevelopmentParameters::GetTemperatureAdjustText() {
    // With this factor a stored 0.5 reads "+250".
    return FormatValue(&Adjuster::m_temperatureAdjust, 500.0, false);
}
XpString XpDevelopmentParameters::GetColorRenderingText() {
    return FormatValue(&Adjuster::m_colorRendering, 100.0, false);
}
XpString XpDevelopmentParameters::GetSaturationText() {
    return FormatValue(&Adjuster::m_saturation, 100.0, false);
}
XpString XpDevelopmentParameters::GetContrastText() {
    return FormatValue(&Adjuster::m_contrast, 100.0, false);
}
XpString XpDevelopmentParameters::GetExposureText() {
    return FormatValue(&Adjuster::m_exposure, 2.0, true);
}
XpString XpDevelopmentParameters::GetHueText() {
    return FormatValue(&Adjuster::m_hue, 100.0, false);
}
XpString XpDevelopmentParameters::GetApConGainText() {
    return FormatValue(&Adjuster::m_apConGain, 100.0, false);
}
XpString XpDevelopmentParameters::GetOverShootText() {
    return FormatValue(&Adjuster::m_overShoot, 100.0, false);
}
XpString XpDevelopmentParameters::GetUnderShootText() {
    return FormatValue(&Adjuster::m_underShoot, 100.0, false);
}
XpString XpDevelopmentParameters::GetThresholdText() {
    return FormatValue(&Adjuster::m_threshold, 100.0, false);
}
XpString XpDevelopmentParameters::GetNrGainText() {
    return FormatValue(&Adjuster::m_nrGain, 100.0, false);
}
XpString XpDevelopmentParameters::GetNrRangeText() {
    return FormatValue(&Adjuster::m_nrRange, 100.0, false);
}

int XpDevelopmentParameters::LoadFromPasteboard(NSString* type) {
    XpIniDict* root = XpIniDict::CreateRoot();
    if (!root)
        return XP_E_NO_MEMORY;
    // Read copies what it needs out of the tree, so the root can be deleted whether or not loading
    // worked.
    int rc = root->LoadFromPasteboard(type);
    if (rc == 0)
        rc = Read(root);
    XpIniDict::DeleteRoot(root);
    return rc;
}

int XpDevelopmentParameters::Write(XpIniElement* parent) {
    Adjuster* adjuster = m_pCurrentAdjuster;
    if (!adjuster || !parent)
        return XP_E_GENERIC;
    parent->Add("DevelopmentParameters", XpIniElement::kDict, 0);
    // The new node is fetched by key, and a null result here is how a failed Add is noticed.
    XpIniElement* set = parent->Find("DevelopmentParameters");
    if (!set)
        return XP_E_GENERIC;
    // From here ok carries the first failure forward and the later writes are skipped. Nodes
    // already added stay in the parent, so after an error the caller should not use the tree.
    bool ok = WriteString(set, "Name", m_name);
    set->Add("Adjuster", XpIniElement::kDict, 0);
    XpIniElement* values = set->Find("Adjuster");
    ok = ok && values;
    // The mode written is the Adjuster's own, not m_currentColorMode.
    ok = ok && WriteInt(values, "ColorModeByNum", adjuster->GetColorMode());
    ok = ok && WriteInt(values, "EffectMode", adjuster->m_effectMode);
    ok = ok && WriteInt(values, "WhiteBalanceMode", adjuster->m_whiteBalanceMode);
    for (const FloatSetting& s : kFloatSettings)
        ok = ok && WriteDouble(values, s.key, static_cast<double>(adjuster->*s.member));
    for (const SpoitSetting& s : kSpoitSettings)
        ok = ok && WriteInt(values, s.key, adjuster->*s.member);
    for (int i = 0; ok && i < kCurveCount; ++i) {
        XpString key = CurveKey(i);
        set->Add(key, XpIniElement::kDict, 0);
        XpIniElement* node = set->Find(key);
        // The curve reports success as 0, which is turned into the bool used here.
        ok = node && m_toneCurve[i].Write(node) == 0;
    }
    return ok ? 0 : XP_E_GENERIC;
}

int XpDevelopmentParameters::Read(XpIniElement* parent) {
    XpIniElement* set = FindDict(parent, "DevelopmentParameters");
    XpIniElement* values = FindDict(set, "Adjuster");
    // One test is enough for a missing parent, set or Adjuster node, since FindDict passes null
    // along.
    if (!values)
        return XP_E_GENERIC;

    XpString name;
    int32_t mode = 0;
    Adjuster read;
    bool ok = ReadString(set, "Name", &name);
    ok = ok && ReadInt(values, "ColorModeByNum", &mode);
    ok = ok && ReadInt(values, "EffectMode", &read.m_effectMode);
    ok = ok && ReadInt(values, "WhiteBalanceMode", &read.m_whiteBalanceMode);
    for (const FloatSetting& s : kFloatSettings)
        ok = ok && ReadFloat(values, s.key, &(read.*s.member));
    for (const SpoitSetting& s : kSpoitSettings) {
        int32_t spoit = 0;
        ok = ok && ReadInt(values, s.key, &spoit);
        // Keeps the low 16 bits: 65537 becomes 1 and -1 becomes 65535. Values out of range do not
        // make the read fail.
        if (ok)
            read.*s.member = static_cast<uint16_t>(spoit & 0xFFFF);
    }
    XpToneCurve curves[kCurveCount];
    for (int i = 0; ok && i < kCurveCount; ++i) {
        XpIniElement* node = FindDict(set, CurveKey(i));
        // All four curves are required; a missing or unreadable one fails the whole read.
        ok = node && curves[i].Read(node) == 0;
    }
    if (!ok)
        return XP_E_GENERIC;

    // Stored under the lock, so that other threads never see half a set.
    XpSingleLock lock(&m_adjusterLock);
    m_name = name;
    m_currentColorMode = mode;
    // The index operator adds an Adjuster if the mode is new. Adjusters of other modes stay in the
    // map untouched.
    CopySettingValues(read, m_tavikAdjusters[mode]);
    // Has to follow the line above, which makes sure that the entry exists; otherwise the current
    // pointer would be cleared for a new mode.
    SelectColorMode(mode);
    for (int i = 0; i < kCurveCount; ++i)
        m_toneCurve[i] = curves[i];
    return 0;
}
