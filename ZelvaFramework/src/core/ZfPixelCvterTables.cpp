// Tone-table snapshots (see ZfPixelCvterTables.h).
//
// The parameters are copied with their own Clone, which holds their lock
// while it copies the curves' points; the copy's curves then build their
// tables from those points. The copy belongs to the snapshot alone, so no
// one edits its curves or asks them for a table of another size: the tables
// stay as built for the snapshot's life.
//
// The last snapshot is kept and handed out again while the curves have the
// same points: a request builds a converter per level from the same
// parameters, and most development changes leave the curves alone, while
// building the four tables anew was most of a request's building time.
#include "ZfPixelCvterTables.h"

#include <mutex>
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

// The last snapshot Take made, under its lock.
std::mutex& LastSnapshotLock() {
    static std::mutex lock;
    return lock;
}
std::shared_ptr<const ZfToneTables>& LastSnapshot() {
    static std::shared_ptr<const ZfToneTables> last;
    return last;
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
    {
        std::lock_guard<std::mutex> lock(LastSnapshotLock());
        const std::shared_ptr<const ZfToneTables>& last = LastSnapshot();
        // The snapshot's own copy never changes: only `parameters` is locked.
        if (last && parameters.HasTheToneCurvesOf(*last->m_pParameters)) return last;
    }
    std::shared_ptr<const ZfToneTables> taken = Build(parameters);
    if (taken) {
        std::lock_guard<std::mutex> lock(LastSnapshotLock());
        LastSnapshot() = taken;
    }
    return taken;
}

std::shared_ptr<const ZfToneTables> ZfToneTables::Build(XpDevelopmentParameters& parameters) {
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
