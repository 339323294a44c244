// The Renderer: statuses, crop geometry, events, cancel (also from another
// thread), derived output vectors, edge placement, repeatability and bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <future>
#include <thread>

#include "Adjuster.h"
#include "ChipFixtures.h"
#include "Renderer.h"

using namespace voxa_tavik;

namespace {

// Big-endian 16-bit mosaic of w x h photosites from f(x, y).
std::vector<uint8_t> Mosaic(int w, int h, const std::function<int(int, int)>& f) {
    // Two bytes per photosite, so the vector ends exactly with the last photosite and holds no
    // padding.
    std::vector<uint8_t> m(size_t(w) * size_t(h) * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = f(x, y);
            // High byte first: 3200 is 0x0C80 and is stored as 12, 128. Values above 65535 would
            // lose their upper bits in the cast.
            m[(size_t(y) * size_t(w) + size_t(x)) * 2] = uint8_t(v >> 8);
            m[(size_t(y) * size_t(w) + size_t(x)) * 2 + 1] = uint8_t(v & 255);
        }
    return m;
}

// Deterministic, so two jobs of the same size get identical mosaics and their outputs can be
// compared directly. Photosite (41, 0) gives 200 + 328 + 900 + 15 * 9 = 1563.
int Scene(int x, int y) {
    // gradients, an edge and some texture, 12-bit
    int v = 200 + 8 * x + 5 * y;
    if (x > 40) v += 900;
    v += ((x * 7 + y * 13) % 17) * 9;
    // On 100 x 80 the sum stays below 4096 and the mask changes nothing. On wider mosaics it
    // wraps: a sum of 5000 becomes 904, which adds further hard edges to the picture.
    return v & 4095;
}

// The curve table and register image are locals that end with this call, so the tests rely on the
// Adjuster not keeping pointers to them. Passing busy selects the other register fixture with the
// same options.
std::unique_ptr<Adjuster> NeutralAdjuster(const testfix::NeutralOptions& o = testfix::NeutralOptions(),
                                          bool busy = false) {
    const std::vector<uint16_t> curves = testfix::IdentityCurves();
    const AsicReg reg = busy ? testfix::BusyRegisters(o) : testfix::NeutralRegisters(o);
    return std::unique_ptr<Adjuster>(new Adjuster(curves.data(), reg, 0, 2, 0));
}

// Xors each byte in before multiplying, so the order of the bytes matters. The third argument lets
// one call continue from another's result, which hashes several buffers as one run. The pinned
// hashes below depend on the default start value.
uint64_t Fnv1a(const void* data, size_t n, uint64_t h = 1469598103934665603ull) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 1099511628211ull;
    return h;
}

// Records every event as "<source><event>", source H(ook), C(allback), D(elegate).
struct Log {
    std::string events;
    int progressCount = 0;
    // May be empty. It runs inside the render, on the rendering thread, which is how tests cancel,
    // nest a render or wait in the middle of one.
    std::function<void(Parameter*)> onProgress;
};

// Carries the log inside the parameter, because the parameter is the one thing that hooks,
// callbacks and delegate are all handed.
struct LoggedParameter : Parameter {
    Log* log = nullptr;
};

// The cast is unchecked: p has to be a LoggedParameter whose log is set. Tests that pass a plain
// Parameter therefore use a plain Renderer and wire neither callbacks nor delegate.
Log* LogOf(Parameter* p) { return static_cast<LoggedParameter*>(p)->log; }

// Adds the "H" entries to the log. With a plain Renderer the same job logs only "C" and "D"
// entries, so expected strings differ between the two.
struct LoggingRenderer : Renderer {
    int32_t OnBegin(Parameter* p) override { LogOf(p)->events += "Hb "; return 0; }
    int32_t OnProgress(Parameter* p) override { LogOf(p)->events += "Hp "; return 0; }
    int32_t OnCancelled(Parameter* p) override { LogOf(p)->events += "Hc "; return 0; }
    int32_t OnCompleted(Parameter* p) override { LogOf(p)->events += "Hd "; return 0; }
    int32_t OnEnd(Parameter* p) override { LogOf(p)->events += "He "; return 0; }
};

struct LoggingDelegate final : Delegate {
    void Begin(Parameter* p) override { LogOf(p)->events += "Db "; }
    void Progress(Parameter* p) override {
        Log* l = LogOf(p);
        l->events += "Dp ";
        // Counted before onProgress runs, so a handler that cancels has its own event included in
        // the count.
        ++l->progressCount;
        if (l->onProgress) l->onProgress(p);
    }
    void Cancelled(Parameter* p) override { LogOf(p)->events += "Dc "; }
    void Completed(Parameter* p) override { LogOf(p)->events += "Dd "; }
    void End(Parameter* p) override { LogOf(p)->events += "De "; }
};

// The callbacks capture nothing and find the log through the parameter they receive. Log and
// delegate are held by pointer and must outlive the render.
void Wire(LoggedParameter& p, Log& log, LoggingDelegate& d) {
    p.log = &log;
    p.m_pDelegate = &d;
    p.m_pfnBegin = [](Parameter* q) { LogOf(q)->events += "Cb "; };
    p.m_pfnProgress = [](Parameter* q) { LogOf(q)->events += "Cp "; };
    p.m_pfnCancelled = [](Parameter* q) { LogOf(q)->events += "Cc "; };
    p.m_pfnCompleted = [](Parameter* q) { LogOf(q)->events += "Cd "; };
    p.m_pfnEnd = [](Parameter* q) { LogOf(q)->events += "Ce "; };
}

// One complete render request with its input, outputs and log. The parameter points at the job's
// own log and delegate, so a Job must stay where it was built; moving it would leave those
// pointers on the old object.
struct Job {
    int w, h;
    std::vector<uint8_t> raw;
    std::unique_ptr<Adjuster> adj;
    std::vector<uint16_t> crcby;
    std::vector<uint8_t> rgb;
    LoggedParameter p;
    Log log;
    LoggingDelegate delegate;

    // Both outputs start with a fill pattern, 0xABCD per word and 0xAB per byte, which lets tests
    // recognise a pixel that no render has touched. Members are initialised in declaration order,
    // so the buffers exist before the body takes their addresses.
    Job(int width, int height, const std::function<int(int, int)>& f,
        const testfix::NeutralOptions& o = testfix::NeutralOptions(), bool busy = false)
        : w(width), h(height), raw(Mosaic(width, height, f)), adj(NeutralAdjuster(o, busy)),
          crcby(size_t(width) * size_t(height) * 3, 0xABCD), rgb(size_t(width) * size_t(height) * 3, 0xAB) {
        p.m_pAdjuster = adj.get();
        p.m_pRawData = raw.data();
        p.m_width = w;
        p.m_height = h;
        // Right and bottom are inclusive, hence the - 1. Left and top keep Parameter's defaults,
        // so a fresh job asks for the whole mosaic.
        p.m_right = w - 1;
        p.m_bottom = h - 1;
        p.m_pCrCbY = crcby.data();
        p.m_pRGB = rgb.data();
        Wire(p, log, delegate);
    }
    // Pixels are interleaved as Cr, Cb, Y in rows of w, without padding. No accessor checks its
    // range, so x and y must lie inside the mosaic.
    uint16_t Cr(int x, int y) const { return crcby[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
    uint16_t Cb(int x, int y) const { return crcby[(size_t(y) * size_t(w) + size_t(x)) * 3 + 1]; }
    uint16_t Y(int x, int y) const { return crcby[(size_t(y) * size_t(w) + size_t(x)) * 3 + 2]; }
    const uint8_t* Rgb(int x, int y) const { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
};

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int k = 0; k < n; ++k) r += s;
    return r;
}

} // namespace

TEST(Renderer, StatusCodesWithoutEvents) {
    Job job(100, 80, Scene);
    LoggingRenderer r;

    r.Render(nullptr);
    EXPECT_EQ(r.GetStatus(), Renderer::kStatusNoParameter);

    // breakIt spoils one thing in an otherwise valid job, so the status can be traced to that
    // single change.
    struct Case {
        const char* what;
        std::function<void(Job&)> breakIt;
        int32_t status;
    };
    // Sizes that are too small or negative and crops whose bounds are reversed share the status of
    // a missing raw pointer, since in each case there is nothing to develop.
    const Case cases[] = {
        {"no raw data", [](Job& j) { j.p.m_pRawData = nullptr; }, Renderer::kStatusNoRawData},
        {"no adjuster", [](Job& j) { j.p.m_pAdjuster = nullptr; }, Renderer::kStatusNoAdjuster},
        {"no curve table", [](Job& j) { j.adj->m_pCurves = nullptr; }, Renderer::kStatusNoCurves},
        {"no register image", [](Job& j) { j.adj->m_pRegisters = nullptr; }, Renderer::kStatusNoRegisters},
        {"narrow mosaic", [](Job& j) { j.p.m_width = 17; }, Renderer::kStatusNoRawData},
        {"low mosaic", [](Job& j) { j.p.m_height = 9; }, Renderer::kStatusNoRawData},
        {"negative size", [](Job& j) { j.p.m_width = -5; }, Renderer::kStatusNoRawData},
        {"empty crop", [](Job& j) { j.p.m_left = 60; j.p.m_right = 20; }, Renderer::kStatusNoRawData},
        {"empty rows", [](Job& j) { j.p.m_top = 60; j.p.m_bottom = 20; }, Renderer::kStatusNoRawData},
    };
    for (const Case& c : cases) {
        Job j(100, 80, Scene);
        // Two cases null pointers inside the adjuster itself. They are saved here and put back
        // before j goes out of scope, so the adjuster is destroyed with the pointers it was built
        // with.
        uint16_t* curves = j.adj->m_pCurves;
        AsicReg* regs = j.adj->m_pRegisters;
        c.breakIt(j);
        // The same renderer serves all the cases, so this also shows that a refused call leaves it
        // ready for the next one.
        r.Render(&j.p);
        j.adj->m_pCurves = curves;
        j.adj->m_pRegisters = regs;
        EXPECT_EQ(r.GetStatus(), c.status) << c.what;
        EXPECT_EQ(j.log.events, "") << c.what;
        EXPECT_EQ(r.IsRunning(), 0) << c.what;
        // The fill must survive whole: a refused request may not write a single output word.
        EXPECT_EQ(j.crcby, std::vector<uint16_t>(j.crcby.size(), 0xABCD)) << c.what;
    }

    // Busy: a Render from inside a running one reports 1 and sends nothing.
    Job inner(100, 80, Scene);
    // -1 marks that the nested render has not been tried. Only the first progress event tries it;
    // later rows return at once.
    int32_t seen = -1;
    job.log.onProgress = [&](Parameter*) {
        if (seen != -1) return;
        r.Render(&inner.p);
        // Read inside the handler, while the outer render is still running, so it is the status of
        // the nested call.
        seen = r.GetStatus();
    };
    r.Render(&job.p);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(inner.log.events, "");
    // The refused call must not disturb the outer render, which still reaches its completed and
    // end events.
    EXPECT_NE(job.log.events.find("Dd He Ce De"), std::string::npos);
}

TEST(Renderer, RgbFromCrCbY) {
    struct Case {
        uint16_t cr, cb, y;
        int r, g, b;
    };
    // The high byte of each word counts, and 128 is the zero of Cr and Cb. In the second row Cr
    // gives 255 - 128 = 127 and 359 * 127 / 256 = 178, so R is 128 + 178 = 306 before clamping; G
    // is 128 - 90 = 38. In the fourth row Y is 0, so R is 178 alone.
    const Case cases[] = {
        {0x8000, 0x8000, 0x8000, 128, 128, 128},
        {0xFF00, 0x8000, 0x8000, 255, 128 + (-183 * 127) / 256, 128},  // R 306 clamped
        {0x7F00, 0x7F00, 0x6400, 99, 101, 99},    // -359/256 truncates to -1, not -2
        {0xFFFF, 0xFFFF, 0x0000, 178, 0, 225},    // G = -134 clamps to 0
        {0x8000, 0x0000, 0xFFFF, 255, 255, 28},   // B = 255 - 227
    };
    for (const Case& c : cases) {
        uint8_t rgb[3];
        Renderer::CrCbYToRgb(c.cr, c.cb, c.y, rgb);
        EXPECT_EQ(rgb[0], c.r) << std::hex << c.cr << " " << c.cb << " " << c.y;
        EXPECT_EQ(rgb[1], c.g) << std::hex << c.cr << " " << c.cb << " " << c.y;
        EXPECT_EQ(rgb[2], c.b) << std::hex << c.cr << " " << c.cb << " " << c.y;
    }
}

TEST(Renderer, CancelWhileIdleAndClearedByNextRender) {
    Job job(100, 80, Scene);
    Renderer r;
    EXPECT_EQ(r.GetCancelResult(), 0);
    // With no render running there is nothing to stop. The request is recorded as idle and must
    // not carry over into the render that follows.
    r.Cancel();
    EXPECT_EQ(r.GetCancelResult(), Renderer::kCancelIdle);
    EXPECT_EQ(r.GetCancelStatus(), Renderer::kCancelIdle);
    r.Render(&job.p);
    EXPECT_EQ(r.GetCancelResult(), 0);
    EXPECT_EQ(r.GetStatus(), Renderer::kStatusRan);
    // Nine characters are exactly three events. No "H" entries appear because this is a plain
    // Renderer.
    EXPECT_EQ(job.log.events.substr(job.log.events.size() - 9), "Dd Ce De ");
}

TEST(Renderer, FullCropWritesOnlyTheDevelopedRectangle) {
    // (0, 0, 99, 79) on 100 x 80: left 8, top 4, right 91, bottom 75;
    // pt = 4, pb = 75: rows 6..73, columns 8..91.
    Job job(100, 80, Scene);
    LoggingRenderer r;
    r.Render(&job.p);
    ASSERT_EQ(r.GetStatus(), Renderer::kStatusRan);
    int writtenRows = 0;
    for (int y = 0; y < job.h; ++y) {
        for (int x = 0; x < job.w; ++x) {
            // The margins are 8 columns on each side and 6 rows at top and bottom: 99 - 8 = 91 and
            // 79 - 6 = 73.
            const bool inside = y >= 6 && y <= 73 && x >= 8 && x <= 91;
            if (!inside) {
                ASSERT_EQ(job.Cr(x, y), 0xABCD) << x << "," << y;
                ASSERT_EQ(job.Y(x, y), 0xABCD) << x << "," << y;
                ASSERT_EQ(job.Rgb(x, y)[0], 0xAB) << x << "," << y;
                ASSERT_EQ(job.Rgb(x, y)[2], 0xAB) << x << "," << y;
            }
        }
        // A row counts when both end columns of the crop were written. This works as long as no
        // developed Y there happens to equal the fill value.
        if (job.Y(8, y) != 0xABCD && job.Y(91, y) != 0xABCD) ++writtenRows;
    }
    // Rows 6 to 73 inclusive: 73 - 6 + 1 = 68.
    EXPECT_EQ(writtenRows, 68);
    // The line counter runs on past the last written row, 73, and stops two short of the last feed
    // row: 79 - 2 = 77. Those extra lines send no progress events, as the string below shows.
    EXPECT_EQ(r.GetCurrentLine(), 77);  // y1 = 79
    EXPECT_EQ(r.GetProgress(), 100);
    // Events: begin, one progress per produced row, completed, end.
    const std::string expected = "Hb Cb Db " + Repeat("Hp Cp Dp ", 68) + "Hd Cd Dd He Ce De ";
    EXPECT_EQ(job.log.events, expected);
    // Register 28 of the working image holds the feed line length - 1.
    EXPECT_EQ((*job.adj->m_pRegisters)[28], 99u);
}

// WrittenArea names exactly the pixels a Render writes, also where the
// crop's rounding and the margins move the developed crop off the caller's
// rectangle: what is written stays inside that rectangle (a crop wholly in
// the right margin writes nothing, though columns left of it develop), and a
// crop touching the top or bottom margin produces two rows fewer.
TEST(Renderer, WrittenAreaIsWhatRenderWrites) {
    // The l, t, r, b bounds are inclusive and are compared only when writes is true.
    struct Case {
        const char* what;
        int32_t left, top, right, bottom;
        bool writes;
        int32_t l, t, r, b;
    } const cases[] = {
        {"whole odd mosaic", 0, 0, 100, 74, true, 8, 6, 92, 68},
        {"interior, odd bounds", 21, 13, 50, 40, true, 21, 13, 50, 40},
        {"inside the right margin", 96, 0, 100, 74, false, 0, 0, 0, 0},
        {"band from row 4", 30, 4, 60, 31, true, 30, 6, 60, 31},
        {"band ending next to the bottom margin", 30, 40, 60, 67, true, 30, 40, 60, 67},
        {"rows inside the top margin", 30, 0, 60, 3, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parameter p;
        p.m_width = 101;
        p.m_height = 75;
        p.m_left = c.left;
        p.m_top = c.top;
        p.m_right = c.right;
        p.m_bottom = c.bottom;
        int32_t l = 0, t = 0, r = 0, b = 0;
        ASSERT_EQ(Renderer::WrittenArea(p, &l, &t, &r, &b), c.writes);
        if (c.writes) {
            EXPECT_EQ(l, c.l);
            EXPECT_EQ(t, c.t);
            EXPECT_EQ(r, c.r);
            EXPECT_EQ(b, c.b);
        }
        // A pixel is written when two renders over different fills agree on it.
        std::vector<uint16_t> out[2];
        // An untouched word keeps 0x0000 in one run and 0xFFFF in the other, so the runs differ
        // there. A developed word is the same in both, whatever its value, so no result can be
        // mistaken for the fill.
        for (int k = 0; k < 2; ++k) {
            // A fresh job per run gives both renders the same starting registers; only the fill
            // differs.
            Job job(101, 75, Scene);
            std::fill(job.crcby.begin(), job.crcby.end(), uint16_t(k == 0 ? 0x0000 : 0xFFFF));
            job.p.m_left = c.left;
            job.p.m_top = c.top;
            job.p.m_right = c.right;
            job.p.m_bottom = c.bottom;
            Renderer renderer;
            renderer.Render(&job.p);
            out[k] = job.crcby;
        }
        for (int y = 0; y < 75; ++y)
            for (int x = 0; x < 101; ++x) {
                const size_t i = (size_t(y) * 101 + size_t(x)) * 3;
                const bool written = out[0][i] == out[1][i] && out[0][i + 2] == out[1][i + 2];
                const bool inside = c.writes && x >= c.l && x <= c.r && y >= c.t && y <= c.b;
                ASSERT_EQ(written, inside) << x << "," << y;
            }
    }
}

// The area a development of a whole mosaic writes, by its size alone: the
// columns and rows inside the margins; none for a mosaic wider or higher
// than the engine's largest (its crop would be clamped and part of it never
// developed) or one too small for a row to be written, the bounds then
// untouched.
TEST(Renderer, WholeMosaicWrittenAreaBySize) {
    // Bounds follow from the size and the margins: for 4016 x 2640, 4015 - 8 = 4007 and 2639 - 6 =
    // 2633. At 18 x 13 two columns, 8 and 9, and the single row 6 remain; with 12 rows the last
    // would be 11 - 6 = 5, above the first.
    struct Case {
        const char* what;
        int32_t width, height;
        bool writes;
        int32_t l, t, r, b;
    } const cases[] = {
        {"odd size", 101, 75, true, 8, 6, 92, 68},
        {"the largest", 4016, 2640, true, 8, 6, 4007, 2633},
        {"the smallest", 18, 13, true, 8, 6, 9, 6},
        {"too wide", 4017, 2640, false, 0, 0, 0, 0},
        {"too high", 4016, 2641, false, 0, 0, 0, 0},
        {"too narrow", 17, 13, false, 0, 0, 0, 0},
        {"too low", 18, 12, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // -1 is no valid bound, so any value stored during a refused call shows up in the checks
        // below.
        int32_t l = -1, t = -1, r = -1, b = -1;
        ASSERT_EQ(Renderer::WholeMosaicWrittenArea(c.width, c.height, &l, &t, &r, &b), c.writes);
        if (c.writes) {
            EXPECT_EQ(l, c.l);
            EXPECT_EQ(t, c.t);
            EXPECT_EQ(r, c.r);
            EXPECT_EQ(b, c.b);
        } else {
            EXPECT_EQ(-1, l);
            EXPECT_EQ(-1, t);
            EXPECT_EQ(-1, r);
            EXPECT_EQ(-1, b);
        }
    }
}

TEST(Renderer, BandOfRowsAndProgressRange) {
    Job job(64, 48, Scene);
    job.p.m_top = 8;
    job.p.m_bottom = 19;
    LoggingRenderer r;
    r.Render(&job.p);
    for (int y = 0; y < job.h; ++y) {
        // One column inside the crop stands for its whole row.
        const bool written = job.Y(20, y) != 0xABCD;
        EXPECT_EQ(written, y >= 8 && y <= 19) << y;
    }
    // The feed runs 8 rows past the band, 19 + 8 = 27, and the counter again ends two short of it.
    EXPECT_EQ(r.GetCurrentLine(), 25);  // feed rows 0..27
    EXPECT_EQ(job.log.progressCount, 12);

    // Progress events only for rows inside the caller's own top..bottom.
    Job sub(64, 48, Scene);
    sub.p.m_top = 9;     // rounded to 8 for the crop
    sub.p.m_bottom = 12; // rounded to 13
    r.Render(&sub.p);
    // The crop is widened to even bounds and produces six rows, but rows 8 and 13 lie outside the
    // request and send no event.
    EXPECT_EQ(sub.log.progressCount, 4);  // rows 9..12 of the produced 8..13
}

TEST(Renderer, CancelFromProgressStopsBeforeNextRow) {
    Job job(100, 80, Scene);
    LoggingRenderer r;
    const int stopRow = 20;
    job.log.onProgress = [&](Parameter*) {
        // During a progress event the current line is the output row just produced, so the request
        // falls exactly on row 20.
        if (r.GetCurrentLine() == stopRow) r.Cancel();
    };
    r.Render(&job.p);
    EXPECT_EQ(r.GetStatus(), Renderer::kStatusRan);
    EXPECT_EQ(r.GetCurrentLine(), stopRow);
    // Rows 6 to 20 send progress, the cancelling row included: 20 - 6 + 1 = 15.
    EXPECT_EQ(job.log.progressCount, stopRow - 6 + 1);
    // The row's own progress event comes first, then cancelled in the order hook, callback,
    // delegate, and end still follows. Completed must not appear.
    const std::string tail = "Dp Hc Cc Dc He Ce De ";
    ASSERT_GE(job.log.events.size(), tail.size());
    EXPECT_EQ(job.log.events.substr(job.log.events.size() - tail.size()), tail);
    EXPECT_EQ(job.log.events.find("Dd"), std::string::npos);
    EXPECT_LT(r.GetProgress(), 100);
    // The row after the request still has its fill, while the row that raised it is finished.
    EXPECT_EQ(job.Y(50, stopRow + 1), 0xABCD);
    EXPECT_NE(job.Y(50, stopRow), 0xABCD);
    EXPECT_EQ(r.GetCancelResult(), 0);
}

TEST(Renderer, CancelFromAnotherThread) {
    // Handshake: the first progress call hands over to the other thread and
    // waits until its Cancel() has returned, so the render cannot finish
    // before the request however the threads are scheduled.
    Job job(400, 300, Scene);
    LoggingRenderer r;
    std::promise<void> started, cancelled;
    std::shared_future<void> cancelDone = cancelled.get_future().share();
    int firstLine = -1;
    job.log.onProgress = [&](Parameter*) {
        // Only the first event takes part in the handshake. Setting the promise a second time
        // would throw, so later events have to return here.
        if (firstLine >= 0) return;
        firstLine = r.GetCurrentLine();
        started.set_value();
        cancelDone.wait();
    };
    std::thread canceller([&] {
        started.get_future().wait();
        r.Cancel();
        cancelled.set_value();
    });
    r.Render(&job.p);
    // The thread uses this test's locals by reference, so it must have ended before they go out of
    // scope.
    canceller.join();
    EXPECT_EQ(r.GetStatus(), Renderer::kStatusRan);
    EXPECT_NE(job.log.events.find("Hc Cc Dc He Ce De"), std::string::npos);
    EXPECT_EQ(job.log.events.find("Dd"), std::string::npos);
    EXPECT_EQ(job.log.progressCount, 1) << "no row after the one that saw the request";
    // The counter still names the row whose event saw the request, so no further line was begun.
    EXPECT_EQ(r.GetCurrentLine(), firstLine);
    EXPECT_EQ(r.GetCancelResult(), 0);
}

TEST(Renderer, ToneEffectWithBypassGivesConstantChroma) {
    for (bool c1 : {false, true}) {
        testfix::NeutralOptions o;
        o.effectMode = 3;
        o.chromaBypass = true;
        o.c1Path = c1;
        Job job(100, 80, Scene, o);
        Renderer r;
        r.Render(&job.p);
        for (int y = 6; y <= 73; ++y)
            for (int x = 8; x <= 91; ++x) {
                // One fixed pair for all pixels, although the scene varies: with this effect and
                // the bypass, chroma must not depend on the picture at all.
                ASSERT_EQ(job.Cr(x, y), 36792) << x << "," << y << (c1 ? " c1top" : " camgiptop");
                ASSERT_EQ(job.Cb(x, y), 29638) << x << "," << y << (c1 ? " c1top" : " camgiptop");
            }
    }
}

TEST(Renderer, MonochromeWithBypassGivesNeutralRgb) {
    for (bool c1 : {false, true}) {
        testfix::NeutralOptions o;
        o.effectMode = 4;
        o.chromaBypass = true;
        o.c1Path = c1;
        Job job(100, 80, Scene, o);
        Renderer r;
        r.Render(&job.p);
        int checked = 0;
        for (int y = 6; y <= 73; ++y)
            for (int x = 8; x <= 91; ++x) {
                ASSERT_EQ(job.Cr(x, y), 32704);
                ASSERT_EQ(job.Cb(x, y), 32704);
                // The high byte of 32704 is 127, one below neutral. The truncated chroma terms
                // then become -1 for R and B and +1 for G, so a Y of 100 gives 99, 101, 99.
                const int yv = job.Y(x, y) >> 8;
                // At 0 and 255 one of the channels would be clamped and the simple relation below
                // would not hold.
                if (yv < 1 || yv > 254) continue;
                const uint8_t* px = job.Rgb(x, y);
                ASSERT_EQ(px[0], yv - 1) << x << "," << y;
                ASSERT_EQ(px[1], yv + 1) << x << "," << y;
                ASSERT_EQ(px[2], yv - 1) << x << "," << y;
                ++checked;
            }
        // Guards against a pass in which nearly all of the 68 * 84 = 5712 pixels were skipped as
        // black or white.
        EXPECT_GT(checked, 1000);
    }
}

// The warm-up of 3 (x1 - x0) + 31 clocks lines up a 27-clock horizontal
// pipeline; with the fixture's luma delay (register 178 = 3) camgiptop's luma
// path is 28 clocks and c1top's 26, and the chip's vertical centre (tap 4)
// puts rows one line late: all within one photosite.
TEST(Renderer, StepEdgesLandInPlace) {
    for (bool c1 : {false, true}) {
        testfix::NeutralOptions o;
        o.c1Path = c1;
        const char* path = c1 ? " c1top" : " camgiptop";
        // vertical edge: columns >= 50 bright
        Job v(100, 80, [](int x, int) { return x >= 50 ? 3200 : 400; }, o);
        Renderer r;
        r.Render(&v.p);
        for (int y = 20; y <= 60; y += 10) {
            // Both levels are read 30 columns or so away from the edge, in flat areas, so the
            // threshold halfway between them does not depend on how the filters shape the edge.
            const int lo = v.Y(20, y), hi = v.Y(80, y), mid = (lo + hi) / 2;
            ASSERT_LT(lo, hi) << path;
            // Stays -1 if no column crosses the threshold, which then fails the comparison with
            // 50.
            int first = -1;
            for (int x = 8; x <= 91; ++x)
                if (v.Y(x, y) > mid) { first = x; break; }
            EXPECT_NEAR(first, 50, 1) << "row " << y << path;
        }
        // horizontal edge: rows >= 40 bright
        Job h(100, 80, [](int, int y) { return y >= 40 ? 3200 : 400; }, o);
        r.Render(&h.p);
        for (int x = 20; x <= 80; x += 15) {
            // The same measure turned by 90 degrees: rows 15 and 65 are each about 25 rows from
            // the edge at row 40.
            const int lo = h.Y(x, 15), hi = h.Y(x, 65), mid = (lo + hi) / 2;
            ASSERT_LT(lo, hi) << path;
            int first = -1;
            for (int y = 6; y <= 73; ++y)
                if (h.Y(x, y) > mid) { first = y; break; }
            EXPECT_NEAR(first, 40, 1) << "column " << x << path;
        }
    }
}

TEST(Renderer, RepeatableAcrossRendersAndRenderers) {
    for (bool c1 : {false, true}) {
        testfix::NeutralOptions o;
        o.c1Path = c1;
        // Two equal jobs with separate adjusters: a is rendered twice by one renderer and b once
        // by another. A difference on a's second run would point to state kept in the renderer or
        // adjuster.
        Job a(120, 60, Scene, o), b(120, 60, Scene, o);
        Renderer r1, r2;
        r1.Render(&a.p);
        const auto firstCrCbY = a.crcby;
        const auto firstRgb = a.rgb;
        // Without the refill, the comparison of the words would pass on the old values even if the
        // second render wrote none.
        std::fill(a.crcby.begin(), a.crcby.end(), 0xABCD);
        r1.Render(&a.p);
        r2.Render(&b.p);
        EXPECT_EQ(a.crcby, firstCrCbY);
        EXPECT_EQ(a.rgb, firstRgb);
        EXPECT_EQ(b.crcby, firstCrCbY);
        EXPECT_EQ(b.rgb, firstRgb);
    }
}

TEST(Renderer, RowBandsMatchOneCall) {
    const int w = 96, h = 88;
    for (bool c1 : {false, true}) {
        testfix::NeutralOptions o;
        o.c1Path = c1;
        Job whole(w, h, Scene, o);
        whole.p.m_top = 8;
        whole.p.m_bottom = 79;
        Renderer r;
        r.Render(&whole.p);
        for (int bands : {2, 3}) {
            Job split(w, h, Scene, o);
            const int rows = 72;  // 8..79
            int top = 8;
            for (int k = 0; k < bands; ++k) {
                // The mask keeps each band's height even, so every band starts on an even row and
                // its crop needs no widening. Two bands give 8..43 and 44..79; three give 8..31,
                // 32..55 and 56..79. The last band takes the fixed end.
                const int bottom = k == bands - 1 ? 79 : 8 + ((k + 1) * rows / bands & ~1) - 1;
                // A render writes into its adjuster's working registers, so each band starts from
                // an unused copy of the original.
                Adjuster copy(*split.adj);
                LoggedParameter p;
                // Copies the whole request, including the pointers to split's buffers, so the
                // bands fill one picture and share one log.
                p = split.p;
                p.m_pAdjuster = &copy;
                p.m_top = top;
                p.m_bottom = bottom;
                Renderer band;
                band.Render(&p);
                ASSERT_EQ(band.GetStatus(), Renderer::kStatusRan);
                top = bottom + 1;
            }
            // The whole buffers are compared, so a band that wrote outside rows 8..79 would also
            // show, against the fill left in the single render.
            EXPECT_EQ(split.crcby, whole.crcby) << bands << " bands" << (c1 ? " c1top" : " camgiptop");
            EXPECT_EQ(split.rgb, whole.rgb) << bands << " bands" << (c1 ? " c1top" : " camgiptop");
        }
    }
}

TEST(Renderer, ColumnTilesMatchOneCall) {
    // Tiles of 320 columns read the same context at their edges as one call
    // over the whole width, so every output value is the same.
    const int w = 680, h = 40;
    Job whole(w, h, Scene);
    // Columns 8..647 are 640 wide, exactly two tiles: 8..327 and 328..647. Both stay clear of the
    // right margin, which begins after column 671.
    whole.p.m_left = 8;
    whole.p.m_right = 647;
    Renderer r;
    r.Render(&whole.p);
    Job tiles(w, h, Scene);
    for (int left = 8; left < 648; left += 320) {
        LoggedParameter p;
        p = tiles.p;
        p.m_left = left;
        p.m_right = left + 319;
        Adjuster copy(*tiles.adj);
        p.m_pAdjuster = &copy;
        Renderer t;
        t.Render(&p);
    }
    // The largest difference is reported instead of a plain mismatch, so a failure shows whether
    // the tiles are off by a rounding step or by much more.
    int largest = 0;
    for (size_t k = 0; k < whole.crcby.size(); ++k)
        largest = std::max(largest, std::abs(int(whole.crcby[k]) - int(tiles.crcby[k])));
    EXPECT_EQ(0, largest) << "largest CrCbY difference between one call and 320-column tiles";
    EXPECT_EQ(whole.rgb, tiles.rgb);
}

// Neighbouring tiles that meet at an odd edge (the first ends on an even
// column or row) develop over widened crops that overlap by a column or a
// row. Each render writes only its own rectangle, so two workers develop
// them at once into one buffer (ThreadSanitizer reports any pixel both
// write), and together they give what one render of both gives.
TEST(Renderer, NeighbourTilesWithAnOddEdgeWriteOnlyTheirOwnPixels) {
    struct Tile {
        int32_t left, top, right, bottom;
        bool Holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    };
    // In the first split the left tile ends on column 40 and its crop widens to 41, while the
    // right tile starts on 41 and its crop widens to 40. Both develop columns 40 and 41, and each
    // may write only its own one.
    struct Split {
        const char* what;
        Tile a, b;
    } const splits[] = {
        {"side by side, the left ending on column 40", {8, 6, 40, 60}, {41, 6, 91, 60}},
        {"one above the other, the upper ending on row 30", {8, 6, 91, 30}, {8, 31, 91, 60}},
    };
    const int w = 100, h = 80;
    // Builds a plain Parameter without log, callbacks or delegate, so it must not be given to a
    // LoggingRenderer. It points into the job, which has to outlive the render.
    auto request = [](Job& job, const Tile& t, Adjuster* adjuster) {
        Parameter p;
        p.m_pAdjuster = adjuster;
        p.m_pRawData = job.raw.data();
        p.m_width = job.w;
        p.m_height = job.h;
        p.m_left = t.left;
        p.m_top = t.top;
        p.m_right = t.right;
        p.m_bottom = t.bottom;
        p.m_pCrCbY = job.crcby.data();
        p.m_pRGB = job.rgb.data();
        return p;
    };
    for (const Split& s : splits) {
        SCOPED_TRACE(s.what);
        for (const Tile& t : {s.a, s.b}) {
            // Each tile is first rendered alone into fresh buffers. In the shared picture a stray
            // write could be hidden by the neighbour's equal value.
            Job alone(w, h, Scene);
            Parameter p = request(alone, t, alone.adj.get());
            Renderer r;
            r.Render(&p);
            ASSERT_EQ(r.GetStatus(), Renderer::kStatusRan);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool written = alone.Y(x, y) != 0xABCD;
                    ASSERT_EQ(written, t.Holds(x, y)) << "tile " << t.left << "," << t.top << " pixel " << x << "," << y;
                    if (!t.Holds(x, y)) {
                        ASSERT_EQ(alone.Rgb(x, y)[0], 0xAB) << x << "," << y;
                    }
                }
        }

        Job pair(w, h, Scene);
        // The two renders run at the same time and each writes to its adjuster's registers, so
        // they may not share one.
        Adjuster second(*pair.adj);
        Parameter pa = request(pair, s.a, pair.adj.get());
        Parameter pb = request(pair, s.b, &second);
        Renderer ra, rb;
        std::thread worker([&] { rb.Render(&pb); });
        ra.Render(&pa);
        // The output may be compared only after the worker has finished writing.
        worker.join();
        ASSERT_EQ(ra.GetStatus(), Renderer::kStatusRan);
        ASSERT_EQ(rb.GetStatus(), Renderer::kStatusRan);

        Job whole(w, h, Scene);
        // The tiles touch without a gap, so their bounding rectangle is exactly their union: 8..40
        // and 41..91 become 8..91.
        const Tile both{std::min(s.a.left, s.b.left), std::min(s.a.top, s.b.top), std::max(s.a.right, s.b.right),
                        std::max(s.a.bottom, s.b.bottom)};
        Parameter pw = request(whole, both, whole.adj.get());
        Renderer rw;
        rw.Render(&pw);
        EXPECT_EQ(pair.crcby, whole.crcby);
        EXPECT_EQ(pair.rgb, whole.rgb);
    }
}

TEST(Renderer, OffsetsReadZeroOutsideTheMosaic) {
    // The offset is subtracted from the window's corner: -30 starts the feed at column and row 30
    // and runs off the far edge, 25 starts it at -25, before the mosaic. The test asks only that
    // the render completes normally, not for particular pixels.
    for (int off : {-30, 25}) {
        Job job(60, 40, Scene);
        job.p.m_offsetX = off;
        job.p.m_offsetY = off;
        Renderer r;
        r.Render(&job.p);
        EXPECT_EQ(r.GetStatus(), Renderer::kStatusRan);
        EXPECT_NE(job.log.events.find("Dd Ce De"), std::string::npos);
    }
}

TEST(Renderer, OutputSnapshotWithEveryStageBusy) {
    // Pins the developed bytes of both paths with the optional stages on, so
    // that a change to any per-clock or per-line step shows up here. The hash
    // covers every byte; the pinned pixels (the first and last produced, a
    // few inside, one left of the crop) say where a change landed.
    struct Pin {
        // c1 chooses the path the pin belongs to; crcby is in buffer order, Cr, Cb, Y. The RGB
        // values follow from the words: Y 13730 has the high byte 53, and chroma one below neutral
        // gives 52, 54, 52.
        int c1, x, y;
        uint16_t crcby[3];
        uint8_t rgb[3];
    } pins[] = {
        {0, 8, 6, {32704, 32704, 13730}, {52, 54, 52}},
        {0, 111, 57, {32704, 32704, 40360}, {156, 158, 156}},
        {0, 20, 6, {32704, 32704, 16658}, {64, 66, 64}},
        {0, 40, 24, {32704, 32704, 8965}, {34, 36, 34}},
        {0, 60, 30, {32704, 32704, 40360}, {156, 158, 156}},
        {0, 7, 6, {0xABCD, 0xABCD, 0xABCD}, {0xAB, 0xAB, 0xAB}},
        {1, 8, 6, {32704, 32704, 0}, {0, 1, 0}},
        {1, 111, 57, {32704, 32704, 0}, {0, 1, 0}},
        {1, 40, 24, {32704, 32704, 0}, {0, 1, 0}},
        {1, 7, 6, {0xABCD, 0xABCD, 0xABCD}, {0xAB, 0xAB, 0xAB}},
    };
    uint64_t hashes[2];
    for (int c1 = 0; c1 < 2; ++c1) {
        testfix::NeutralOptions o;
        o.c1Path = c1 != 0;
        Job job(120, 64, Scene, o, true);
        Renderer r;
        r.Render(&job.p);
        // The inner call hashes the CrCbY words and its result seeds the hash of the RGB bytes, so
        // one number covers both buffers. The words are read as bytes in the host's order, so the
        // pinned values belong to that byte order.
        hashes[c1] = Fnv1a(job.rgb.data(), job.rgb.size(),
                           Fnv1a(job.crcby.data(), job.crcby.size() * 2));
        for (const Pin& pin : pins) {
            if (pin.c1 != c1) continue;
            SCOPED_TRACE(testing::Message() << (c1 ? "c1top" : "camgiptop") << " pixel " << pin.x << "," << pin.y);
            EXPECT_EQ(pin.crcby[0], job.Cr(pin.x, pin.y));
            EXPECT_EQ(pin.crcby[1], job.Cb(pin.x, pin.y));
            EXPECT_EQ(pin.crcby[2], job.Y(pin.x, pin.y));
            const uint8_t* rgb = job.Rgb(pin.x, pin.y);
            // Widened to int so that a failure prints numbers; uint8_t values could be printed as
            // characters.
            EXPECT_EQ((std::vector<int>{pin.rgb[0], pin.rgb[1], pin.rgb[2]}), (std::vector<int>{rgb[0], rgb[1], rgb[2]}));
        }
    }
    // Checked after the pins of both paths, so a failure lists the changed pixels first. An
    // intended change to the output needs new hashes and new pins together.
    EXPECT_EQ(hashes[0], 0xea93390b9ff31b88ull);
    EXPECT_EQ(hashes[1], 0x7b7a564a05380b43ull);
}
