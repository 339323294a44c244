// The first chip stage's run form against the clocked stage: random register
// images (camera range and any stored value) and pre-curves, samples over all
// 16 bits and random phases, for the baseline build and the wide build.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "ChipSubtop.h"
#include "ChipSubtopLine.h"
#include "RandomRender.h"

using namespace voxa_tavik;
using namespace voxa_tavik::testfix;

// Feeds 120 random cases to two forms of the same stage and requires equal pixels clock for clock.
// The clocked stage reads its inputs through pointers to the loop's variables, so each clock sets
// the sample and the row and column phase before Clock() and stores subPixel after it. The
// recorded inputs then go through Run in one call, once for each vector choice, and must give the
// same values from clock 0 on.
TEST(SubtopLine, PixelsAreTheClockedStagesInBothBuilds) {
    constexpr int kClocks = 3000;
    for (uint32_t i = 0; i < 120; ++i) {
        // Odd cases take stored register values and even ones the camera range; i % 3 runs out of
        // step with that, so each of its values meets both ranges.
        const RenderCase c = MakeRenderCase(i % 2 ? RegisterRange::Stored : RegisterRange::Camera, i);
        const std::unique_ptr<Adjuster> adjuster = MakeCaseAdjuster(c, i % 3);
        const AsicReg& reg = *adjuster->m_pRegisters;
        const uint16_t* curves = adjuster->m_pCurves;
        Rng rng(0x5B70ull + i);
        std::vector<int32_t> sample(kClocks), row(kClocks), column(kClocks), clocked(kClocks);
        int32_t s = 0, r = 0, col = 0, valid = 1;
        ChipSignals sig{};
        subtop stage(reg, curves, &col, &r, &valid, &s, &sig);
        for (int t = 0; t < kClocks; ++t) {
            sample[size_t(t)] = s = int32_t(rng.Range(0, 3) == 0 ? rng.Bits(16) : rng.Bits(12));
            row[size_t(t)] = r = int32_t(rng.Range(0, 1));
            column[size_t(t)] = col = int32_t(rng.Range(0, 1));
            stage.Clock();
            clocked[size_t(t)] = sig.subPixel;
        }
        for (subtopLine::Vectors v : {subtopLine::Vectors::Baseline, subtopLine::Vectors::Widest}) {
            const subtopLine line(reg, curves, v);
            std::vector<int32_t> pixel(kClocks);
            line.Run(sample.data(), row.data(), column.data(), kClocks, pixel.data());
            std::string first;
            // The search stops at the first difference, so a failing case reports one clock.
            for (int t = 0; t < kClocks && first.empty(); ++t)
                if (pixel[size_t(t)] != clocked[size_t(t)])
                    first = "clock " + std::to_string(t) + ": " + std::to_string(pixel[size_t(t)]) + " vs " +
                            std::to_string(clocked[size_t(t)]);
            EXPECT_EQ(first, "") << "case " << i << (v == subtopLine::Vectors::Baseline ? ", baseline" : ", wide");
        }
    }
}
