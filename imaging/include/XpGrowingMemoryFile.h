// A memory file for streams of many megabytes written in small pieces (an
// encoder's output buffers): it grows by half its capacity at a time rather
// than by the base class's 64 KiB step, so the bytes are not copied again
// for every piece. Shrinking and everything else behave as XpMemoryFile.
#pragma once

#include <algorithm>

#include "XpMemoryFile.h"

class XpGrowingMemoryFile : public XpMemoryFile {
public:
    long long RoundCapacity(long long size) override {
        const long long step = XpMemoryFile::RoundCapacity(size);
        if (size <= m_capacity || m_capacity >= kLargestGrowth) return step;
        return std::max(step, m_capacity + m_capacity / 2);
    }

private:
    // Beyond this the base step is taken (no overflow of the sum above).
    static constexpr long long kLargestGrowth = 1ll << 40;
};
