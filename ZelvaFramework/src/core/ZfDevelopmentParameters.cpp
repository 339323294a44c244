// Development parameter sets of the framework (see ZfDevelopmentParameters.h).
//
// The set's lock belongs to the imaging library's class and is reachable only
// through its own operations. Its Clone holds the lock while it copies, so a
// locked read of the whole set is a Clone: the framework's Clone and the two
// display texts read from such a snapshot and never from an Adjuster that a
// concurrent assignment could replace under them.
#include "ZfDevelopmentParameters.h"

#include "ZfApplication.h"

#include <memory>
#include <new>
#include <vector>

namespace {

// The white-balance mode that names a colour temperature.
constexpr int kWhiteBalanceColorTemperature = 2;

// Kelvin of a temperature slider value in [-1, 1]: 3000 K to 9000 K.
int Kelvin(float value) { return int(value * 3000 + 6000 + 0.5); }

} // namespace

ZfDevelopmentParameters::ZfDevelopmentParameters() = default;

ZfDevelopmentParameters::ZfDevelopmentParameters(const ZfDevelopmentParameters& other)
    : XpDevelopmentParameters(other) {}

ZfDevelopmentParameters::~ZfDevelopmentParameters() = default;

ZfDevelopmentParameters& ZfDevelopmentParameters::operator=(const ZfDevelopmentParameters& other) {
    XpDevelopmentParameters::operator=(other);
    return *this;
}

namespace {

// Sets given back on this thread, for CopyOf. Each thread keeps its own: no
// lock, and a set is reused on the thread whose allocator made it.
std::vector<std::unique_ptr<ZfDevelopmentParameters>>& SpareSets() {
    thread_local std::vector<std::unique_ptr<ZfDevelopmentParameters>> spares;
    return spares;
}

} // namespace

std::unique_ptr<ZfDevelopmentParameters> ZfDevelopmentParameters::CopyOf(const ZfDevelopmentParameters& source) {
    std::vector<std::unique_ptr<ZfDevelopmentParameters>>& spares = SpareSets();
    if (spares.empty()) return std::unique_ptr<ZfDevelopmentParameters>(new ZfDevelopmentParameters(source));
    std::unique_ptr<ZfDevelopmentParameters> copy = std::move(spares.back());
    spares.pop_back();
    *copy = source;  // on std::bad_alloc the spare is simply freed
    return copy;
}

void ZfDevelopmentParameters::Recycle(std::unique_ptr<ZfDevelopmentParameters> set) {
    if (set == nullptr) return;
    std::vector<std::unique_ptr<ZfDevelopmentParameters>>& spares = SpareSets();
    if (spares.size() >= kSpareSetsPerThread) return;  // `set` is deleted
    try {
        spares.reserve(kSpareSetsPerThread);
    } catch (const std::bad_alloc&) {
        return;  // kept nowhere: deleted
    }
    spares.push_back(std::move(set));
}

ZfDevelopmentParameters* ZfDevelopmentParameters::Clone() {
    std::unique_ptr<XpDevelopmentParameters> snapshot(XpDevelopmentParameters::Clone());
    std::unique_ptr<ZfDevelopmentParameters> copy(new (std::nothrow) ZfDevelopmentParameters);
    if (!snapshot || !copy) return nullptr;
    // The snapshot is private to this call: reading it needs no lock.
    static_cast<XpDevelopmentParameters&>(*copy) = *snapshot;
    return copy.release();
}

XpString ZfDevelopmentParameters::GetWhiteBalanceName() {
    XpString name;
    // Asked of this set itself: a copy selects the stored mode number again
    // and would show an adjuster where a missing mode left none.
    if (GetCurrentAdjuster() == nullptr) return name;
    std::unique_ptr<XpDevelopmentParameters> snapshot(XpDevelopmentParameters::Clone());
    const voxa_tavik::Adjuster* adjuster = snapshot ? snapshot->GetCurrentAdjusterUnlocked() : nullptr;
    if (adjuster == nullptr) return name;

    XpString key;
    key.Format("WBPreset/%d", adjuster->m_whiteBalanceMode);
    name = ZfGetString(key.c_str());
    if (adjuster->m_whiteBalanceMode == kWhiteBalanceColorTemperature)
        name.AppendFormat(" %dK", Kelvin(adjuster->m_colorTemperature));
    return name;
}

XpString ZfDevelopmentParameters::GetSpecialEffectName() {
    XpString name;
    if (GetCurrentAdjuster() == nullptr) return name;
    std::unique_ptr<XpDevelopmentParameters> snapshot(XpDevelopmentParameters::Clone());
    const voxa_tavik::Adjuster* adjuster = snapshot ? snapshot->GetCurrentAdjusterUnlocked() : nullptr;
    if (adjuster == nullptr) return name;

    XpString key;
    key.Format("SpecialEffect/%d", adjuster->m_effectMode);
    return ZfGetString(key.c_str());
}
