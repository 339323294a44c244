// Tone-table snapshots: the four 16-bit tone tables of an image's tone
// curves (R, G, B, Y), fixed at one moment, for the pixel converters and the
// pixel read-out.
//
// A curve rebuilds its table in place when it is edited, and frees it when a
// table of another size is asked for, so a table read straight from a curve
// can change or vanish while a tile is being converted on a worker thread. A
// snapshot is taken from a copy of the development parameters made under
// their lock and is never changed afterwards: any number of threads may read
// it, for as long as they hold it.
#pragma once

#include "ZfPixelCvter.h"

#include "XpDevelopmentParameters.h"

#include <cstdint>
#include <memory>

class ZfToneTables {
public:
    enum { kRed = 0, kGreen = 1, kBlue = 2, kLuminance = 3, kCount = 4 };
    // Every table is indexed by a whole 16-bit value.
    static constexpr int kEntryCount = 65536;

    // The snapshot of `parameters`' four curves. A curve that has no table
    // (no segment to build one from) reads as the identity, and HasTable
    // says so. The last snapshot is handed out again (the same object)
    // while the curves have the same points. Null when memory runs out.
    static std::shared_ptr<const ZfToneTables> Take(XpDevelopmentParameters& parameters);
    // Four identity tables, none of them a curve's; shared by every caller.
    static std::shared_ptr<const ZfToneTables> Identity();

    ~ZfToneTables();
    ZfToneTables(const ZfToneTables&) = delete;
    ZfToneTables& operator=(const ZfToneTables&) = delete;

    // The table of channel kRed .. kLuminance; never null.
    const uint16_t* GetTable(int channel) const { return m_tables[channel]; }
    // Whether the curve had a table of its own.
    bool HasTable(int channel) const { return m_present[channel]; }
    // The four tables as the pixel loops take them.
    zf_pixel::ToneTables GetPixelTables() const {
        return zf_pixel::ToneTables{m_tables[kRed], m_tables[kGreen], m_tables[kBlue], m_tables[kLuminance]};
    }

private:
    ZfToneTables();
    // A new snapshot of `parameters`' curves.
    static std::shared_ptr<const ZfToneTables> Build(XpDevelopmentParameters& parameters);

    // The private copy of the parameters whose curves own the tables (null
    // for the identity snapshot).
    std::unique_ptr<XpDevelopmentParameters> m_pParameters;
    const uint16_t* m_tables[kCount];
    bool m_present[kCount];
};
