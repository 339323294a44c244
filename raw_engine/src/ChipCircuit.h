// Building blocks of the clocked chip model: the stage base TCircuit, the
// fixed-point helpers every stage shares and the small delay elements
// (rings and shift registers) the stages are made of.
//
// All arithmetic is 32-bit signed; >> is arithmetic; left shifts of values
// that may be negative go through unsigned so they never overflow. Where a
// register value outside its field width (a stored file may carry any 16-bit
// value) could take a product or sum past 32 bits, that step is done in 64
// bits and saturated by the clip that follows it in the model; for every
// value the camera writes the result is the 32-bit one.
#pragma once

#include <cstdint>
#include <cstring>

#include "AsicReg.h"

namespace voxa_tavik {

// Base of every stage. A stage copies the registers it needs when it is built
// and never reads the register image again; Clock advances it by one clock.
class TCircuit {
public:
    TCircuit() {}
    virtual void Clock() {}

protected:
    // Stages are owned and deleted as what they are, never through this
    // base (the destructor stays virtual: the stages' virtual table starts
    // with it).
    virtual ~TCircuit() {}

private:
    TCircuit(const TCircuit&);
    TCircuit& operator=(const TCircuit&);
};

namespace chip {

// R(x): halve, rounding halves up.
inline int32_t R(int32_t x) { return (x + 1) >> 1; }
inline int64_t R(int64_t x) { return (x + 1) >> 1; }

inline int32_t Clip(int32_t x, int32_t lo, int32_t hi) {
    return x < lo ? lo : (x > hi ? hi : x);
}

inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

// Left shift that is defined for negative values (wraps like the hardware).
inline int32_t Shl(int32_t x, int n) { return int32_t(uint32_t(x) << n); }

// Product that wraps like a 32-bit multiplier instead of overflowing.
inline int32_t Mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// A 64-bit intermediate saturated into lo..hi. Products of a register and a
// signal are formed in 64 bits where a register outside the camera's field
// width would take them past 32 bits; the model's own clip then bounds the
// result as it does for every value the camera writes.
inline int32_t Clip64(int64_t x, int32_t lo, int32_t hi) {
    return x < lo ? lo : (x > hi ? hi : int32_t(x));
}

// A register as a stage takes it in. A stored file sets each of these
// registers from a 16-bit entry; a word beyond 16 bits (which no file
// gives) is limited to 0xFFFF, so that the stages' arithmetic, laid out for
// 16-bit registers, holds for every word of the register image.
constexpr uint32_t kRegMax = 0xFFFFu;
inline int32_t Reg(const AsicReg& r, int i) { return int32_t(r[i] > kRegMax ? kRegMax : r[i]); }

// A register whose word holds a signed 32-bit number (the chroma gains of
// a developed file's other colour modes are computed, not stored).
inline int32_t RegWide(const AsicReg& r, int i) { return int32_t(r[i]); }

// Register read as a signed 4-bit / 3-bit / 8-bit number.
inline int32_t RegS4(const AsicReg& r, int i) {
    int32_t v = int32_t(r[i] & 15u);
    return (v & 8) ? v - 16 : v;
}
inline int32_t RegS3(const AsicReg& r, int i) {
    int32_t v = int32_t(r[i] & 7u);
    return (v & 4) ? v - 8 : v;
}
inline int32_t RegS8(const AsicReg& r, int i) {
    int32_t v = int32_t(r[i] & 255u);
    return (v & 128) ? v - 256 : v;
}

// A shift count taken from a register, kept inside what a 32-bit shift allows.
inline int ShiftCount(const AsicReg& r, int i) {
    uint32_t v = r[i];
    return v > 31u ? 31 : int(v);
}

// A ring of N slots: written, advanced and read each clock, so its output is
// its input delayed by N - 1 clocks. Starts at 0.
template <int N>
class Ring {
public:
    Ring() : m_pos(0) { std::memset(m_slot, 0, sizeof(m_slot)); }
    int32_t Step(int32_t x) {
        m_slot[m_pos] = x;
        m_pos = (m_pos + 1 == N) ? 0 : m_pos + 1;
        return m_slot[m_pos];
    }

private:
    int32_t m_slot[N];
    int m_pos;
};

// A shift register of depth N: At(n) is the value pushed n clocks ago
// (n = 1..N) once Push has been called for this clock. Starts at 0.
template <int N>
class Shift {
public:
    Shift() { std::memset(m_v, 0, sizeof(m_v)); }
    // Pushes x(t); afterwards At(0) is x(t) and At(n) is x(t - n).
    void Push(int32_t x) {
        for (int i = N; i > 0; --i) m_v[i] = m_v[i - 1];
        m_v[0] = x;
    }
    int32_t At(int n) const { return m_v[n]; }

private:
    int32_t m_v[N + 1];
};

} // namespace chip

// The signal words between the stages, owned by camdsptop. A stage reads its
// inputs and writes its outputs during its clock; a word keeps its value until
// it is written again.
struct ChipSignals {
    int32_t subColumnPhase, subRowPhase, subValid, subPixel;
    int32_t dlColumnPhase, dlRowPhase, dlValid;
    int32_t tap[10];
    int32_t ycColumnPhase;
    int32_t gipValid, gipOut1, gipOut2, gipOut3, gipOut4;
    int32_t c1Out1, c1Out2, c1Out3, c1Out4, c1Out5, c1Out6, c1Out7;
};

} // namespace voxa_tavik
