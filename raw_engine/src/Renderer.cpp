// Rendering: validation, the crop and feed geometry, the loop that feeds the
// chip model one photosite per clock, whole feed lines per run, the
// post-processor line steps, the output rows and the events.
#include "Renderer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Adjuster.h"
#include "ChipCamdspLine.h"
#include "PostProcessor.h"

namespace voxa_tavik {

Parameter::Parameter()
    : m_pAdjuster(nullptr), m_pRawData(nullptr), m_width(0), m_height(0), m_left(0), m_top(0),
      m_right(0), m_bottom(0), m_offsetX(0), m_offsetY(0), m_pCrCbY(nullptr), m_pRGB(nullptr),
      m_pDelegate(nullptr), m_pfnBegin(nullptr), m_pfnProgress(nullptr), m_pfnCancelled(nullptr),
      m_pfnCompleted(nullptr), m_pfnEnd(nullptr) {}

Parameter::~Parameter() {}

Renderer::Renderer()
    : m_status(0), m_cancelResult(0), m_progress(0), m_currentLine(0), m_running(0),
      m_cancelRequested(0) {}

Renderer::~Renderer() {}

void Renderer::Lock() { m_mutex.lock(); }
void Renderer::Unlock() { m_mutex.unlock(); }

int32_t Renderer::IsCancelRequested() {
    Lock();
    const int32_t v = m_cancelRequested.load(std::memory_order_relaxed);
    Unlock();
    return v;
}

int32_t Renderer::IsRunning() {
    Lock();
    const int32_t v = m_running.load(std::memory_order_relaxed);
    Unlock();
    return v;
}

void Renderer::SetRunning(int32_t running) {
    Lock();
    m_running.store(running, std::memory_order_relaxed);
    Unlock();
}

void Renderer::Cancel() {
    Lock();
    if (!m_running.load(std::memory_order_relaxed)) m_cancelResult.store(kCancelIdle, std::memory_order_relaxed);
    else m_cancelRequested.store(1, std::memory_order_relaxed);
    Unlock();
}

namespace {

// Lower bound first; the upper bound only when the lower did not apply.
int32_t ClampLowFirst(int32_t v, int32_t lo, int32_t hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

struct Geometry {
    int32_t width, height;
    int32_t left, top, right, bottom;
    int32_t x0, x1, y0, y1;
    int32_t pt, pb;
};

// Crop and windows. Returns false for a mosaic or crop that leaves nothing
// to develop (the clamps would cross or the crop is empty).
bool MakeGeometry(const Parameter& p, Geometry& g) {
    g.width = ClampLowFirst(p.m_width, 0, Renderer::kMaxWidth);
    g.height = ClampLowFirst(p.m_height, 0, Renderer::kMaxHeight);
    if (g.width < 18 || g.height < 10) return false;
    g.left = ClampLowFirst(p.m_left & ~1, 8, g.width - 10);
    g.top = ClampLowFirst(p.m_top & ~1, 4, g.height - 6);
    g.right = ClampLowFirst(p.m_right | 1, 9, g.width - 9);
    g.bottom = ClampLowFirst(p.m_bottom | 1, 5, g.height - 5);
    if (g.left > g.right || g.top > g.bottom) return false;
    g.x0 = g.left - 8;
    g.x1 = g.right + 8;
    g.y0 = ClampLowFirst(g.top - 8, 0, g.height - 2);
    g.y1 = ClampLowFirst(g.bottom + 8, 1, g.height - 1);
    g.pt = g.top < 5 ? g.top : g.top - 2;
    g.pb = g.bottom >= g.height - 5 ? g.bottom : g.bottom + 2;
    return true;
}

struct Area {
    int32_t left, top, right, bottom;
};

// The pixels a Render of p writes: the rows it produces (they stop two rows
// short of the crop where the crop meets the mosaic's top or bottom margin)
// and the developed columns, both inside the caller's rectangle. False when
// that leaves nothing.
bool OutputArea(const Parameter& p, const Geometry& g, Area& a) {
    // Render produces row i - 2 for every fed row i with pt + 4 <= i <= pb;
    // the feed window (y0 .. y1) always holds those rows.
    a.left = std::max(g.left, p.m_left);
    a.right = std::min(g.right, p.m_right);
    a.top = std::max(g.pt + 2, p.m_top);
    a.bottom = std::min(g.pb - 2, p.m_bottom);
    return a.left <= a.right && a.top <= a.bottom;
}

// Feeds the chip model: sets its four inputs from the feed position, then
// advances the position along the feed window (wrapping to x0 and y0).
// The position is 64-bit: the first one is the window's corner less the
// Parameter's 32-bit offsets, which may lie anywhere in the int32 range, so
// only reads outside the mosaic give 0 and the wrap still returns inside.
struct Feeder {
    const uint8_t* raw;
    int64_t width, height;
    int64_t x0, x1, y0, y1;
    int64_t x, y;
    int32_t valid, rowPhase, columnPhase, sample;

    // The words of the next `count` positions, one entry per position, set
    // as the position advances (sample 0 outside the mosaic), a stretch of a
    // feed line at a time: up to the line's end (at least the current
    // position, which may lie past x1 with offsets), the samples read
    // straight from the row where the stretch lies inside the mosaic.
    void Fill(int32_t* samples, int32_t* rowPhases, int32_t* columnPhases, int count) {
        int k = 0;
        while (k < count) {
            const int64_t toLineEnd = x1 - x + 1;
            const int n = int(std::min<int64_t>(count - k, toLineEnd < 1 ? 1 : toLineEnd));
            const int32_t rp = int32_t(y & 1);
            // columns x .. x + n - 1; those in 0..width - 1 lie inside when
            // the row does
            int64_t a = 0, b = 0;  // inside: x + a .. x + b - 1
            if (y >= 0 && y < height) {
                a = std::min<int64_t>(std::max<int64_t>(-x, 0), n);
                b = std::max<int64_t>(std::min<int64_t>(width - x, n), a);
            }
            int32_t* const sp = samples + k;
            for (int64_t j = 0; j < a; ++j) sp[j] = 0;
            if (b > a) {
                const uint8_t* s = raw + (size_t(y) * size_t(width) + size_t(x + a)) * 2;
                int32_t* const d = sp + a;
                const int64_t m = b - a;
                for (int64_t j = 0; j < m; ++j) d[j] = (int32_t(s[2 * j]) << 8) | s[2 * j + 1];
            }
            for (int64_t j = b; j < n; ++j) sp[j] = 0;
            const int32_t cp = int32_t(x & 1);
            for (int j = 0; j < n; ++j) {
                rowPhases[k + j] = rp;
                columnPhases[k + j] = cp ^ (j & 1);
            }
            k += n;
            x += n;
            if (x > x1) {
                x = x0;
                if (++y > y1) y = y0;
            }
        }
        if (count > 0) {
            sample = samples[count - 1];
            rowPhase = rowPhases[count - 1];
            columnPhase = columnPhases[count - 1];
            valid = 1;
        }
    }
};

// Clocks the chip `count` photosites as a caller that sets the input words
// between clocks does: clock 0 takes the words as they are, each later clock
// those of the position the feed advanced to before it; the last words set
// wait for the next run.
void ClockRun(camdspLine& chip, Feeder& feed, int count, int32_t* out) {
    int32_t* const samples = chip.Samples();
    int32_t* const rows = chip.RowPhases();
    int32_t* const columns = chip.ColumnPhases();
    samples[0] = feed.sample;
    rows[0] = feed.rowPhase;
    columns[0] = feed.columnPhase;
    feed.Fill(samples + 1, rows + 1, columns + 1, count);
    chip.RunFilled(count, out);
}

// The output rows work on plain arrays so that the vectoriser can: the
// chroma of a column pair (x even, x + 1) is C[x + 1] (Cr) and C[x] (Cb)
// for both its pixels, so a row's per-pixel chroma terms are made once per
// pair into arrays indexed from the first pair's even column.
constexpr int32_t kRowSpan = Renderer::kMaxWidth + 2;

// One output row of columns left..right: Cr, Cb, Y per pixel.
void WriteCrCbY(const uint16_t* C, const uint16_t* Y, int32_t left, int32_t right, uint16_t* o) {
    const int32_t even = left & ~1, pairs = (right - even) / 2 + 1;
    uint16_t cr[kRowSpan], cb[kRowSpan];
    for (int32_t j = 0; j < pairs; ++j) {
        cr[2 * j] = cr[2 * j + 1] = C[even + 2 * j + 1];
        cb[2 * j] = cb[2 * j + 1] = C[even + 2 * j];
    }
    const int32_t n = right - left + 1, odd = left & 1;
    const uint16_t* const y = Y + left;
    for (int32_t k = 0; k < n; ++k) {
        o[3 * k] = cr[k + odd];
        o[3 * k + 1] = cb[k + odd];
        o[3 * k + 2] = y[k];
    }
}

uint8_t Clamp255(int16_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One output row of 8-bit R, G, B as Renderer::CrCbYToRgb gives them.
void WriteRgb(const uint16_t* C, const uint16_t* Y, int32_t left, int32_t right, uint8_t* o) {
    const int32_t even = left & ~1, pairs = (right - even) / 2 + 1;
    // |terms| <= 227 and luma bytes 0..255: 16 bits hold every sum
    int16_t red[kRowSpan], green[kRowSpan], blue[kRowSpan];
    for (int32_t j = 0; j < pairs; ++j) {
        const int32_t u = (C[even + 2 * j] >> 8) - 128, v = (C[even + 2 * j + 1] >> 8) - 128;
        red[2 * j] = red[2 * j + 1] = int16_t((359 * v) / 256);
        green[2 * j] = green[2 * j + 1] = int16_t((-88 * u - 183 * v) / 256);
        blue[2 * j] = blue[2 * j + 1] = int16_t((454 * u) / 256);
    }
    const int32_t n = right - left + 1, odd = left & 1;
    const uint16_t* const y = Y + left;
    uint8_t r8[kRowSpan], g8[kRowSpan], b8[kRowSpan];
    for (int32_t k = 0; k < n; ++k) {
        const int16_t l = int16_t(y[k] >> 8);
        r8[k] = Clamp255(int16_t(l + red[k + odd]));
        g8[k] = Clamp255(int16_t(l + green[k + odd]));
        b8[k] = Clamp255(int16_t(l + blue[k + odd]));
    }
    for (int32_t k = 0; k < n; ++k) {
        o[3 * k] = r8[k];
        o[3 * k + 1] = g8[k];
        o[3 * k + 2] = b8[k];
    }
}

}  // namespace

bool Renderer::DevelopedCrop(const Parameter& p, int32_t* left, int32_t* top, int32_t* right,
                             int32_t* bottom) {
    Geometry g;
    if (!MakeGeometry(p, g)) return false;
    *left = g.left;
    *top = g.top;
    *right = g.right;
    *bottom = g.bottom;
    return true;
}

bool Renderer::WrittenArea(const Parameter& p, int32_t* left, int32_t* top, int32_t* right,
                           int32_t* bottom) {
    Geometry g;
    Area a;
    if (!MakeGeometry(p, g) || !OutputArea(p, g, a)) return false;
    *left = a.left;
    *top = a.top;
    *right = a.right;
    *bottom = a.bottom;
    return true;
}

bool Renderer::WholeMosaicWrittenArea(int32_t width, int32_t height, int32_t* left, int32_t* top,
                                      int32_t* right, int32_t* bottom) {
    if (width > kMaxWidth || height > kMaxHeight) return false;
    Parameter whole;
    whole.m_width = width;
    whole.m_height = height;
    whole.m_right = width - 1;
    whole.m_bottom = height - 1;
    return WrittenArea(whole, left, top, right, bottom);
}

void Renderer::Render(Parameter* p) {
    Lock();
    if (m_running.load(std::memory_order_relaxed)) {
        m_status.store(kStatusBusy, std::memory_order_relaxed);
        Unlock();
        return;
    }
    m_running.store(1, std::memory_order_relaxed);
    m_cancelRequested.store(0, std::memory_order_relaxed);
    m_progress.store(0, std::memory_order_relaxed);
    m_status.store(kStatusRan, std::memory_order_relaxed);
    m_cancelResult.store(0, std::memory_order_relaxed);
    Unlock();

    int32_t code = kStatusRan;
    Geometry g;
    if (!p) code = kStatusNoParameter;
    else if (!p->m_pRawData) code = kStatusNoRawData;
    else if (!p->m_pAdjuster) code = kStatusNoAdjuster;
    else if (!p->m_pAdjuster->m_pCurves) code = kStatusNoCurves;
    else if (!p->m_pAdjuster->m_pRegisters) code = kStatusNoRegisters;
    else if (!MakeGeometry(*p, g)) code = kStatusNoRawData;
    if (code != kStatusRan) {
        Lock();
        m_running.store(0, std::memory_order_relaxed);
        m_status.store(code, std::memory_order_relaxed);
        Unlock();
        return;
    }

    // A throw (allocation, a callback) must not leave the Renderer busy.
    try {
        AsicReg& reg = *p->m_pAdjuster->m_pRegisters;
        reg[28] = uint32_t(g.x1 - g.x0);

        Feeder feed;
        feed.raw = p->m_pRawData;
        feed.width = g.width;
        feed.height = g.height;
        feed.x0 = g.x0;
        feed.x1 = g.x1;
        feed.y0 = g.y0;
        feed.y1 = g.y1;
        feed.x = int64_t(g.x0) - p->m_offsetX;
        feed.y = int64_t(g.y0) - p->m_offsetY;
        feed.valid = feed.rowPhase = feed.columnPhase = feed.sample = 0;
        std::unique_ptr<camdspLine> chip(new camdspLine(reg, p->m_pAdjuster->m_pCurves, &feed.valid,
                                                        &feed.rowPhase, &feed.columnPhase, &feed.sample));
        // Output words of one run of clocks (a feed line at most).
        std::unique_ptr<int32_t[]> words(new int32_t[camdspLine::kMaxRun]);
        std::unique_ptr<pop_top> pop(new pop_top(reg));
        int ring = 2;

        OnBegin(p);
        if (p->m_pfnBegin) p->m_pfnBegin(p);
        if (p->m_pDelegate) p->m_pDelegate->Begin(p);

        const int32_t warmUp = 3 * (g.x1 - g.x0) + 31;
        for (int32_t n = 0; n < warmUp; n += camdspLine::kMaxRun)
            ClockRun(*chip, feed, std::min<int32_t>(warmUp - n, camdspLine::kMaxRun), words.get());

        uint16_t luma[pop00::kColumns];
        uint16_t chroma[pop00::kColumns];
        std::memset(luma, 0, sizeof(luma));
        std::memset(chroma, 0, sizeof(chroma));
        const int32_t w = g.width;
        // The crop is widened to whole column pairs and row pairs for the
        // chip model; only the caller's rectangle is written, so that renders
        // of neighbouring tiles never write the same pixels.
        Area out;
        const bool writes = OutputArea(*p, g, out);
        // The chip model is clocked several whole feed lines at a time (its
        // words are the same however the clocks are split into runs), so
        // that a narrow tile pays the runs' set-up once per several lines;
        // the lines are then taken one by one. A run stays within
        // kClocksPerRun, so that the stages' per-clock arrays (about 350
        // bytes a clock) stay in a core's second-level cache. Feed rows after
        // pb produce nothing, so they are neither clocked nor post-processed.
        constexpr int32_t kClocksPerRun = 1024;
        static_assert(kClocksPerRun <= camdspLine::kMaxRun, "a run of lines fits one chip run");
        const int32_t lineLength = g.x1 - g.x0 + 1;
        const int32_t linesPerRun = std::max<int32_t>(1, kClocksPerRun / lineLength);
        const int32_t* line = words.get();
        int32_t linesLeft = 0;  // clocked lines in `words` not yet taken
        m_currentLine.store(0, std::memory_order_relaxed);
        for (int32_t i = g.y0; i <= g.y1; ++i) {
            if (IsCancelRequested()) break;
            const bool produces = g.pt + 4 <= i && i <= g.pb;
            if (i <= g.pb) {
                if (linesLeft == 0) {
                    linesLeft = std::min(linesPerRun, g.pb - i + 1);
                    ClockRun(*chip, feed, linesLeft * lineLength, words.get());
                    line = words.get();
                }
                for (int32_t j = g.x0; j <= g.x1; ++j) {
                    const int32_t output = line[j - g.x0];
                    luma[j] = uint16_t((output >> 8) & 255);
                    chroma[j] = uint16_t(output & 255);
                }
                line += lineLength;
                --linesLeft;
                if (i >= g.pt) pop->Step(luma, chroma, g.pt, g.left - 2, g.pb, g.right + 2, i);
            }
            if (produces) {
                const int32_t r = i - 2;
                if (writes && out.top <= r && r <= out.bottom) {
                    const uint16_t* Y = pop->Luma();
                    const uint16_t* C = pop->ChromaLine(ring);
                    const size_t at = (size_t(r) * size_t(w) + size_t(out.left)) * 3;
                    if (p->m_pCrCbY) WriteCrCbY(C, Y, out.left, out.right, p->m_pCrCbY + at);
                    if (p->m_pRGB) WriteRgb(C, Y, out.left, out.right, p->m_pRGB + at);
                }
                ring = (ring + 1) % pop00::kLines;
            }
            m_currentLine.store(i - 2, std::memory_order_relaxed);
            m_progress.store(100 * (i - g.y0) / (g.y1 - g.y0), std::memory_order_relaxed);
            if (produces && p->m_top <= i - 2 && i - 2 <= p->m_bottom) {
                OnProgress(p);
                if (p->m_pfnProgress) p->m_pfnProgress(p);
                if (p->m_pDelegate) p->m_pDelegate->Progress(p);
            }
        }

        if (m_cancelRequested.load(std::memory_order_relaxed)) {
            OnCancelled(p);
            if (p->m_pfnCancelled) p->m_pfnCancelled(p);
            if (p->m_pDelegate) p->m_pDelegate->Cancelled(p);
        } else {
            m_progress.store(100, std::memory_order_relaxed);
            OnCompleted(p);
            if (p->m_pfnCompleted) p->m_pfnCompleted(p);
            if (p->m_pDelegate) p->m_pDelegate->Completed(p);
        }
        pop.reset();
        SetRunning(0);
        OnEnd(p);
        if (p->m_pfnEnd) p->m_pfnEnd(p);
        if (p->m_pDelegate) p->m_pDelegate->End(p);
    } catch (...) {
        SetRunning(0);
        throw;
    }
}

} // namespace voxa_tavik
