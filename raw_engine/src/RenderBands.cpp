// Row bands of one development on several threads (see the header).
#include "RenderBands.h"

#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "Adjuster.h"

namespace voxa_tavik {

namespace {

struct Band {
    int32_t top = 0, bottom = 0;
    int32_t status = Renderer::kStatusRan;
    std::exception_ptr error;
};

// One band: its own Adjuster copy (Render writes register 28 of the
// register image it is given) and its own Renderer, without events.
void RenderBand(const Parameter& whole, Band& band) {
    try {
        std::unique_ptr<Adjuster> adjuster;
        if (whole.m_pAdjuster) adjuster.reset(new Adjuster(*whole.m_pAdjuster));
        Parameter p;
        p.m_pAdjuster = adjuster.get();
        p.m_pRawData = whole.m_pRawData;
        p.m_width = whole.m_width;
        p.m_height = whole.m_height;
        p.m_left = whole.m_left;
        p.m_right = whole.m_right;
        p.m_top = band.top;
        p.m_bottom = band.bottom;
        p.m_offsetX = whole.m_offsetX;
        p.m_offsetY = whole.m_offsetY;
        p.m_pCrCbY = whole.m_pCrCbY;
        p.m_pRGB = whole.m_pRGB;
        Renderer renderer;
        renderer.Render(&p);
        band.status = renderer.GetStatus();
    } catch (...) {
        band.error = std::current_exception();
    }
}

}  // namespace

int DevelopmentThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(n);
}

int32_t RenderInBands(const Parameter& p, int threads) {
    int32_t left, top, right, bottom;
    const bool split = p.m_pRawData && p.m_pAdjuster && p.m_pAdjuster->m_pCurves &&
                       p.m_pAdjuster->m_pRegisters && p.m_offsetX == 0 && p.m_offsetY == 0 &&
                       Renderer::DevelopedCrop(p, &left, &top, &right, &bottom);
    // Bands need the plain geometry (a buffer that starts at the mosaic's
    // corner); anything else, and any failure, is one Render as before.
    int32_t bands = 1;
    if (split && threads > 1) {
        const int32_t rows = bottom - top + 1;
        bands = rows / kMinBandRows;
        if (bands > threads) bands = threads;
        if (bands < 1) bands = 1;
    }
    if (bands == 1) {
        Band whole;
        whole.top = p.m_top;
        whole.bottom = p.m_bottom;
        RenderBand(p, whole);
        if (whole.error) std::rethrow_exception(whole.error);
        return whole.status;
    }

    // Band k starts at an even row (the Renderer's crops start even and end
    // odd); the first keeps the caller's top and the last its bottom, so
    // the rows the Renderer leaves out at the mosaic's edges stay the same.
    const int32_t rows = bottom - top + 1;
    std::vector<Band> band(static_cast<size_t>(bands));
    for (int32_t k = 0; k < bands; ++k) {
        // Even offsets from the even top: rows * k / bands rounded down to even.
        const int32_t from = int32_t((int64_t(rows) * k / bands) & ~int64_t(1));
        const int32_t to = int32_t((int64_t(rows) * (k + 1) / bands) & ~int64_t(1));
        band[size_t(k)].top = k == 0 ? p.m_top : top + from;
        band[size_t(k)].bottom = k == bands - 1 ? p.m_bottom : top + to - 1;
    }
    std::vector<std::thread> workers;
    std::vector<size_t> inline_;
    workers.reserve(size_t(bands - 1));
    for (size_t k = 1; k < band.size(); ++k) {
        try {
            workers.emplace_back(RenderBand, std::cref(p), std::ref(band[k]));
        } catch (const std::system_error&) {
            inline_.push_back(k);  // no thread to be had: this thread renders it
        }
    }
    RenderBand(p, band[0]);
    for (size_t k : inline_) RenderBand(p, band[k]);
    for (std::thread& t : workers) t.join();
    for (const Band& b : band)
        if (b.error) std::rethrow_exception(b.error);
    for (const Band& b : band)
        if (b.status != Renderer::kStatusRan) return b.status;
    return Renderer::kStatusRan;
}

} // namespace voxa_tavik
