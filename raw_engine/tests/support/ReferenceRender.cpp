// The reference development (see the header): the clock loop of the Renderer
// over camdsptop.
#include "ReferenceRender.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Adjuster.h"
#include "ChipCamdsptop.h"
#include "ReferencePostProcessor.h"

namespace voxa_tavik {
namespace testfix {

namespace {

// Develops a crop by clocking the chip model once per photosite and running the post-processor
// once per line. Feeder supplies the sample and phases whose addresses the chip is given; the
// chip's packed output fills one luma and one chroma line, and the post-processor turns these into
// rows for the caller's buffers. Each clock is followed by one Feeder step, in the warm-up as in
// the main loop, which keeps the two aligned.
int32_t ClampLowFirst(int32_t v, int32_t lo, int32_t hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

struct Feeder {
    const uint8_t* raw;
    int64_t width, height;
    int64_t x0, x1, y0, y1;
    int64_t x, y;
    int32_t valid, rowPhase, columnPhase, sample;

    // Publishes the photosite at (x, y), then advances, wrapping from x1 to x0 and from y1 to y0.
    // Positions outside the mosaic give sample 0 but stay valid and keep their parity: x = -1 has
    // column phase 1.
    void Next() {
        if (x >= 0 && x < width && y >= 0 && y < height) {
            const uint8_t* s = raw + (size_t(y) * size_t(width) + size_t(x)) * 2;
            sample = (int32_t(s[0]) << 8) | s[1];
        } else {
            sample = 0;
        }
        columnPhase = int32_t(x & 1);
        rowPhase = int32_t(y & 1);
        valid = 1;
        if (++x > x1) {
            x = x0;
            if (++y > y1) y = y0;
        }
    }
};

}  // namespace

int32_t ReferenceRender(const Parameter& p) {
    if (!p.m_pRawData) return Renderer::kStatusNoRawData;
    if (!p.m_pAdjuster) return Renderer::kStatusNoAdjuster;
    if (!p.m_pAdjuster->m_pCurves) return Renderer::kStatusNoCurves;
    if (!p.m_pAdjuster->m_pRegisters) return Renderer::kStatusNoRegisters;
    int32_t left, top, right, bottom;
    if (!Renderer::DevelopedCrop(p, &left, &top, &right, &bottom)) return Renderer::kStatusNoRawData;
    const int32_t width = ClampLowFirst(p.m_width, 0, Renderer::kMaxWidth);
    const int32_t height = ClampLowFirst(p.m_height, 0, Renderer::kMaxHeight);
    const int32_t x0 = left - 8, x1 = right + 8;
    const int32_t y0 = ClampLowFirst(top - 8, 0, height - 2);
    const int32_t y1 = ClampLowFirst(bottom + 8, 1, height - 1);
    // Rows come out as r = i - 2 for i in pt + 4..pb. With top 20, bottom 99 and height 200, pt is
    // 18 and pb 101, so r runs 20..99.
    const int32_t pt = top < 5 ? top : top - 2;
    const int32_t pb = bottom >= height - 5 ? bottom : bottom + 2;

    AsicReg& reg = *p.m_pAdjuster->m_pRegisters;
    reg[28] = uint32_t(x1 - x0);
    Feeder feed;
    feed.raw = p.m_pRawData;
    feed.width = width;
    feed.height = height;
    feed.x0 = x0;
    feed.x1 = x1;
    feed.y0 = y0;
    feed.y1 = y1;
    feed.x = int64_t(x0) - p.m_offsetX;
    feed.y = int64_t(y0) - p.m_offsetY;
    feed.valid = feed.rowPhase = feed.columnPhase = feed.sample = 0;
    int32_t output = 0, flag = 0, validFlag = 0;
    std::unique_ptr<camdsptop> chip(new camdsptop(reg, p.m_pAdjuster->m_pCurves, &feed.valid, &feed.rowPhase,
                                                  &feed.columnPhase, &feed.sample, &flag, &validFlag, &output));
    std::unique_ptr<reference::pop_top> pop(new reference::pop_top(reg));
    int ring = 2;

    // Three full rows plus 28 clocks: for x0 = 2 and x1 = 117 a row has 116 positions and the
    // warm-up is 376.
    const int32_t warmUp = 3 * (x1 - x0) + 31;
    for (int32_t n = 0; n < warmUp; ++n) {
        chip->Clock();
        feed.Next();
    }
    std::unique_ptr<uint16_t[]> luma(new uint16_t[reference::pop00::kColumns]());
    std::unique_ptr<uint16_t[]> chroma(new uint16_t[reference::pop00::kColumns]());
    for (int32_t i = y0; i <= y1; ++i) {
        for (int32_t j = x0; j <= x1; ++j) {
            chip->Clock();
            luma[size_t(j)] = uint16_t((output >> 8) & 255);
            chroma[size_t(j)] = uint16_t(output & 255);
            feed.Next();
        }
        if (i >= pt) pop->Step(luma.get(), chroma.get(), pt, left - 2, pb, right + 2, i);
        if (pt + 4 <= i && i <= pb) {
            const int32_t r = i - 2;
            const uint16_t* Y = pop->Luma();
            const uint16_t* C = pop->ChromaLine(ring);
            // Developed over the widened crop, written inside the caller's.
            const bool rowWritten = p.m_top <= r && r <= p.m_bottom;
            for (int32_t x = std::max(left, p.m_left); rowWritten && x <= std::min(right, p.m_right); ++x) {
                const size_t at = (size_t(r) * size_t(width) + size_t(x)) * 3;
                if (p.m_pCrCbY) {
                    // Two neighbouring columns share one chroma pair: x = 10 and x = 11 both take
                    // C[11], then C[10].
                    p.m_pCrCbY[at] = C[x | 1];
                    p.m_pCrCbY[at + 1] = C[x & ~1];
                    p.m_pCrCbY[at + 2] = Y[x];
                }
                if (p.m_pRGB) Renderer::CrCbYToRgb(C[x | 1], C[x & ~1], Y[x], p.m_pRGB + at);
            }
            // Advances for rows outside the caller's crop too, so that the chroma line keeps pace
            // with the rows.
            ring = (ring + 1) % reference::pop00::kLines;
        }
    }
    return Renderer::kStatusRan;
}

} // namespace testfix
} // namespace voxa_tavik
