// What the chip stages' run forms share: the per-clock arrays, the register
// modes as masks, and the two builds of their loops.
//
// A stage that is a fixed function of its inputs over the last few clocks
// (its rings, shift registers and held values all delays of values computed
// from the inputs, all starting at 0) can work a run of clocks step by step
// over arrays: what a delay of d clocks gives at clock t is the array's entry
// t - d, and the entries before the run hold the tail of the previous run
// (zeros before the first clock, as the delays start).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

// A run form's loops are written once (a function and the helpers it
// inlines, marked XP_INLINE) and built twice: for the x86-64 baseline (SSE2)
// and, on x86-64, for AVX2, which has the 32-bit products and table gathers
// most of them need to be vectorised. The processor picks at construction
// (RunWideVectorsAvailable).
#define XP_INLINE inline __attribute__((always_inline))
#if defined(__x86_64__) && defined(__GNUC__)
#define XP_WIDE_TARGET 1
#endif

namespace voxa_tavik {

// Whether this processor runs the wide builds of the run forms' loops.
inline bool RunWideVectorsAvailable() {
#ifdef XP_WIDE_TARGET
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Longest run of clocks a run form takes at once (a feed line is at most
// 4016 photosites).
constexpr int kChipMaxRun = 4096;
// Clocks of history a run form's steps may look back.
constexpr int kChipRunHistory = 16;

// An input that is 0 at every clock, with its history: entries
// -kChipRunHistory..kChipMaxRun - 1 of the pointer returned, never written.
inline const int32_t* RunZeros() {
    static const int32_t zeros[kChipRunHistory + kChipMaxRun] = {};
    return zeros + kChipRunHistory;
}

// One value per clock of the run, with kChipRunHistory entries of the runs
// before it in front: Run()[t] for t in -kChipRunHistory..count-1.
// Only the history starts at 0: a run writes entries 0..count-1 before it
// reads them, so the rest is left as allocated (a stage is built for every
// development, and tile by tile that is many times).
class RunTrack {
public:
    RunTrack() : m_v(new int32_t[size_t(kChipRunHistory + kChipMaxRun)]) {
        std::memset(m_v.get(), 0, sizeof(int32_t) * size_t(kChipRunHistory));
    }
    int32_t* Run() { return m_v.get() + kChipRunHistory; }
    // Moves the last kChipRunHistory entries of a run of `count` clocks in
    // front of the next run.
    void Keep(int count) {
        std::memmove(m_v.get(), m_v.get() + count, sizeof(int32_t) * size_t(kChipRunHistory));
    }

private:
    std::unique_ptr<int32_t[]> m_v;
};

// The colour stage's slope and scale (the gradient stage's detail scaling is
// the same scale) with the mode turned into masks, so that a loop over them
// has no branches. Slope: mode 0 gives 2d, 1 d + d / 2,
// 3 d / 2, any other d; each is a sum of d, d and d >> 1, each kept or
// masked out.
struct SlopeMasks {
    int32_t first, second, half;
    explicit SlopeMasks(int32_t mode)
        : first(mode == 3 ? 0 : -1), second(mode == 0 ? -1 : 0), half(mode == 1 || mode == 3 ? -1 : 0) {}
    int32_t operator()(int32_t d) const { return (d & first) + (d & second) + ((d >> 1) & half); }
};
// Scale: mode 1 gives ((e >> 1) + e + 1) >> 1, 2 e >> 1, 3 e >> 2, any other
// e; each is (((e >> 1) or 0) + e + (1 or 0)) >> (0, 1 or 2).
struct ScaleMasks {
    int32_t half, round;
    int shift;
    explicit ScaleMasks(int32_t mode)
        : half(mode == 1 ? -1 : 0), round(mode == 1 ? 1 : 0), shift(mode == 1 || mode == 2 ? 1 : (mode == 3 ? 2 : 0)) {}
    int32_t operator()(int32_t e) const { return (((e >> 1) & half) + e + round) >> shift; }
};

} // namespace voxa_tavik
