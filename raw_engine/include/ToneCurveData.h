// The raw formats' tone-curve record (four per file: Y, R, G, B).
#pragma once

#include <cstdint>
#include <cstring>

namespace voxa_tavik {

struct ToneCurveData {
    static constexpr int kMaxPoints = 10;
    static constexpr int kTableBytes = 1024;

    // A record without a curve: index -1, kind -1, no points, table space
    // cleared, range (0, 0) - (511, 511).
    ToneCurveData() { Clear(); }

    void Clear() {
        m_curveIndex = -1;
        std::memset(m_table, 0, sizeof(m_table));
        m_kind = -1;
        m_pointCount = 0;
        std::memset(m_points, 0, sizeof(m_points));
        m_range[0] = 0;
        m_range[1] = 0;
        m_range[2] = 511;
        m_range[3] = 511;
    }

    // A straight curve: kind 2 with the points (0, 0) and (511, 511).
    void SetStraight() {
        Clear();
        m_kind = 2;
        m_pointCount = 2;
        m_points[1][0] = 511;
        m_points[1][1] = 511;
    }

    int32_t m_curveIndex;               // -1 in records made from a file
    uint8_t m_table[kTableBytes];       // not used by the engine
    int32_t m_kind;                     // 2 = control points, -1 = no curve
    int32_t m_pointCount;               // 0..10
    uint16_t m_points[kMaxPoints][2];   // (x, y), each 0..511
    uint16_t m_range[4];                // x0, y0, x1, y1
};

} // namespace voxa_tavik
