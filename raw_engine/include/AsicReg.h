// The chip's register image and curve table. Registers are named by word
// index (only even words are used); the curve table holds 7 blocks of 128
// unsigned 16-bit values. Filled by the raw readers, adjusted by the
// Adjuster, read by the chip model and the post-processor.
#pragma once

#include <cstdint>
#include <cstring>

namespace voxa_tavik {

class AsicReg {
public:
    static constexpr int kWords = 624;

    AsicReg() { std::memset(m_reg, 0, sizeof(m_reg)); }
    AsicReg(const AsicReg& other) { std::memcpy(m_reg, other.m_reg, sizeof(m_reg)); }
    AsicReg& operator=(const AsicReg& other)
    {
        if (this != &other) std::memcpy(m_reg, other.m_reg, sizeof(m_reg));
        return *this;
    }
    virtual ~AsicReg() {}

    // Sets all 624 words to 0.
    virtual void Clear() { std::memset(m_reg, 0, sizeof(m_reg)); }

    // No range check: i must lie in 0..kWords-1.
    uint32_t& operator[](int i) { return m_reg[i]; }
    const uint32_t& operator[](int i) const { return m_reg[i]; }
    uint32_t* Data() { return m_reg; }
    const uint32_t* Data() const { return m_reg; }

    uint32_t m_reg[kWords];
};

// 7 blocks of 128 values.
constexpr int kCurveBlocks = 7;
constexpr int kCurveBlockSize = 128;
constexpr int kCurveTableSize = kCurveBlocks * kCurveBlockSize; // 896

} // namespace voxa_tavik
