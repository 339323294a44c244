// Tone-table snapshots (see ZfPixelCvterTables.h).
//
// The parameters are copied with their own Clone, which holds their lock
// while it copies the curves' points; the copy's curves then build their
// tables from those points. The copy belongs to the snapshot alone, so no
// one edits its curves or asks them for a table of another size: the tables
// stay as built for the snapshot's life.
#include "ZfPixelCvterTables.h"

#include <new>
#include <vector>

namespace {

// The identity table: entry v holds v.
const uint16_t* IdentityTable() {
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> t(ZfToneTables::kEntryCount);
        for (int v = 0; v < ZfToneTables::kEntryCount; ++v) t[size_t(v)] = uint16_t(v);
        return t;
    }();
    return table.data();
}

} // namespace

ZfToneTables::ZfToneTables() {
    for (int i = 0; i < kCount; ++i) {
        m_tables[i] = IdentityTable();
        m_present[i] = false;
    }
}

ZfToneTables::~ZfToneTables() = default;

std::shared_ptr<const ZfToneTables> ZfToneTables::Identity() {
    static const std::shared_ptr<const ZfToneTables> identity(new ZfToneTables);
    return identity;
}

std::shared_ptr<const ZfToneTables> ZfToneTables::Take(XpDevelopmentParameters& parameters) {
    std::unique_ptr<ZfToneTables> snapshot(new (std::nothrow) ZfToneTables);
    if (!snapshot) return nullptr;
    try {
        snapshot->m_pParameters.reset(parameters.XpDevelopmentParameters::Clone());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!snapshot->m_pParameters) return nullptr;
    for (int i = 0; i < kCount; ++i) {
        XpToneCurve* curve = snapshot->m_pParameters->GetToneCurve(i);
        // Null when the curve has no segment (or the table cannot be had):
        // the channel then stays as it is.
        const uint16_t* table = curve ? curve->GetLUT16(kEntryCount) : nullptr;
        if (table) {
            snapshot->m_tables[i] = table;
            snapshot->m_present[i] = true;
        }
    }
    try {
        return std::shared_ptr<const ZfToneTables>(snapshot.release());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
