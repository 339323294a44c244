// The raw, pick-up, zoom and display-matching converters on small synthetic
// documents: mosaics from a formula, settings from the raw engine's sample
// adjusters, profiles from the application's resources.
#include "ZfConverterICCProfile.h"
#include "ZfConverterPickUpColor.h"
#include "ZfConverterRawWjx.h"
#include "ZfConverterZoomImage.h"

#include "AdjusterSamples.h"
#include "XpPathUtil.h"
#include "ZfApplication.h"
#include "ZfConvertTestKit.h"
#include "ZfDerivedPixmaps.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace zftest;

namespace {

// Runs four image converters on synthetic documents and compares their pixels, posted colours or
// result codes with values worked out separately in the tests. A fixture struct builds a document
// with pixmaps and tile arrays, Prepare binds a converter to it, and Convert then works on one
// source and one destination tile, in several tests from more than one thread. Prepare's untyped
// third argument depends on the converter: nothing for raw, a rectangle for pick-up, three ints
// for zoom, a profile path for colour matching. Buffers are often filled with a known byte first,
// so that untouched pixels can be told from written ones.
constexpr uint8_t kSentinel = 0xA5;

// Gives a ramp with a step after column 40 and a small texture, so that neighbouring samples
// differ and a shifted or swapped tile shows up. At (41, 0) it is 300 + 369 + 700 + 165 = 1534. On
// the largest mosaic here, 200 x 120, the sum stays below 3682, so the mask does not wrap it.
int Scene(int x, int y) {
    int v = 300 + 9 * x + 6 * y;
    if (x > 40) v += 700;
    v += ((x * 7 + y * 13) % 17) * 11;
    return v & 4095;
}

// The document's settings and the reference renderings both start from this one sample; if they
// differed, the byte comparisons would mean nothing.
voxa_tavik::Adjuster SampleAdjuster() { return voxa_tavik_test::MakeInRangeSample(7); }

// A raw document: image 0 has a width x height mosaic at level 3 (samples
// big-endian, tiles of tileW x tileH, valid) and its working pixmap (tiles
// invalid), with the sample adjuster as current settings unless told not to.
struct RawDocument {
    RawDocument(int width, int height, int tileW, int tileH, bool withSettings = true)
        : document(new ZfDocument(zfDocumentTypeRaw)) {
        document->SetLoaded(true);
        ZfImage* image = document->GetImage(kZfWorkingImage);
        raw = ZfCreatePixmap(ZF_PIXMAP_WJX);
        EXPECT_EQ(raw->Create(width, height), 0);
        uint8_t* p = raw->GetBuffer();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int v = Scene(x, y);
                // The high byte goes first: 1534 is 0x05FE and is stored as 05 FE, whatever the
                // byte order of the machine.
                p[(y * width + x) * 2] = uint8_t(v >> 8);
                p[(y * width + x) * 2 + 1] = uint8_t(v & 255);
            }
        image->AddPixmap(raw, 3);
        EXPECT_EQ(ZfBuildTileArray(raw, XpSize(tileW, tileH), raw->GetTileArray(), 0), 0);
        raw->GetTileArray().ValidateAll();
        // The working pixmap takes its tile layout from the raw one, so the same index names the
        // same rectangle in both arrays. The tests rely on this when they pair source tile i with
        // destination tile i.
        working = ZfGetOrCreateDerivedPixmap(document, ZF_PIXMAP_CRCBY444_16, kZfWorkingImage, 3, raw, width, height,
                                             raw->GetTileArray(), 0);
        EXPECT_TRUE(working.get() != nullptr);
        if (withSettings) {
            const voxa_tavik::Adjuster a = SampleAdjuster();
            image->GetDevelopmentParameters().SetAdjuster(a.GetColorMode(), a);
        }
    }
    ZfImage* Image() { return document->GetImage(kZfWorkingImage); }
    void FillWorking(uint8_t value) {
        // A pixel is three 16-bit samples, hence 6 bytes. The cast to size_t comes first so that
        // the product is not computed in int.
        std::memset(working->GetBuffer(), value, size_t(working->GetWidth()) * working->GetHeight() * 6);
    }
    std::vector<uint8_t> WorkingBytes() const {
        const uint8_t* b = working->GetBuffer();
        return std::vector<uint8_t>(b, b + size_t(working->GetWidth()) * working->GetHeight() * 6);
    }

    XpSharedPtr<ZfDocument> document;
    XpSharedPtr<ZfPixmap> raw, working;
};

// What a direct Render of `crop` (inclusive) writes into a sentinel-filled
// buffer of the mosaic's size, with a fresh applied copy of the adjuster.
std::vector<uint8_t> DirectRender(const RawDocument& d, const XpRect& tile) {
    // The buffer covers the whole mosaic, not just the tile, so the result can be compared with
    // the entire working pixmap, and what the engine does not write keeps the sentinel.
    std::vector<uint8_t> out(size_t(d.raw->GetWidth()) * d.raw->GetHeight() * 6, kSentinel);
    voxa_tavik::Adjuster settings = SampleAdjuster();
    settings.Apply();
    voxa_tavik::Parameter p;
    p.m_pAdjuster = &settings;
    p.m_pRawData = d.raw->GetBuffer();
    p.m_width = d.raw->GetWidth();
    p.m_height = d.raw->GetHeight();
    p.m_left = tile.left;
    p.m_top = tile.top;
    // Tile rectangles exclude their right and bottom edges while the engine's crop includes them:
    // a tile (0, 0, 48, 32) is rendered up to column 47 and row 31.
    p.m_right = tile.right - 1;
    p.m_bottom = tile.bottom - 1;
    p.m_pCrCbY = reinterpret_cast<uint16_t*>(out.data());
    voxa_tavik::Renderer renderer;
    renderer.Render(&p);
    // The outcome is read from the renderer's status after the call, so a rendering that did not
    // run is reported here and not as a puzzling pixel difference later.
    EXPECT_EQ(renderer.GetStatus(), voxa_tavik::Renderer::kStatusRan);
    return out;
}

XpSharedPtr<ZfConverter> PreparedRaw(RawDocument& d) {
    XpSharedPtr<ZfConverter> c(new ZfConverter_RawWjx_To_CrCbY444_16);
    EXPECT_EQ(c->Prepare(d.document, kZfWorkingImage, nullptr), 0);
    return c;
}

// The engine develops a mosaic of width x height without a border of 8
// columns at the left, 8 at the right, 6 rows at the top and 6 at the
// bottom: the converter writes those pixels of its tiles neutral black.
void NeutralOutsideDeveloped(std::vector<uint8_t>& bytes, int width, int height, const XpRect& tile) {
    // For a 96 x 64 mosaic this is (8, 6, 88, 58), with the right and bottom edges excluded.
    const XpRect developed(8, 6, width - 8, height - 6);
    for (int y = tile.top; y < tile.bottom; ++y)
        for (int x = tile.left; x < tile.right; ++x) {
            if (developed.Contains(XpPointTemplate<long>(x, y))) continue;
            // The samples are in the order Cr, Cb, Y. Chroma is stored with an offset of 0x8000,
            // so this is zero chroma and zero luma.
            const uint16_t pixel[3] = {0x8000, 0x8000, 0};
            std::memcpy(&bytes[(size_t(y) * size_t(width) + size_t(x)) * 6], pixel, sizeof pixel);
        }
}

TEST(ZfConverterRawWjx, ATileIsTheDirectRenderOfItsRectangle) {
    RawDocument d(96, 64, 48, 32);
    XpSharedPtr<ZfConverter> converter = PreparedRaw(d);
    // In this 2 x 2 tiling, tile 0 touches the left and top borders and tile 3 the right and
    // bottom ones, so the two together cover the black filling on all four sides.
    for (size_t i : {0u, 3u}) {
        SCOPED_TRACE(i);
        const XpSharedPtr<ZfTile> src = d.raw->GetTileArray()[i], dst = d.working->GetTileArray()[i];
        d.FillWorking(kSentinel);
        ASSERT_EQ(converter->Convert(d.document, src, dst), 0);
        const std::vector<uint8_t> got = d.WorkingBytes();
        // The reference holds the sentinel outside the tile, so the comparison of whole buffers
        // also covers the pixels the converter must leave alone.
        std::vector<uint8_t> expected = DirectRender(d, src->GetRect());
        NeutralOutsideDeveloped(expected, 96, 64, src->GetRect());
        EXPECT_TRUE(got == expected);
        // Nothing outside the tile is written.
        const XpRect& r = src->GetRect();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x)
                if (!r.Contains(XpPointTemplate<long>(x, y))) {
                    // Looking at the first byte of a pixel is enough here, because the full
                    // comparison has already been made; this loop adds the coordinates of a stray
                    // write.
                    ASSERT_EQ(got[(y * 96 + x) * 6], kSentinel) << x << "," << y;
                }
        EXPECT_FALSE(dst->IsValid());  // validation is the composite's
    }
}

TEST(ZfConverterRawWjx, ConcurrentTilesGiveTheBytesOfOneThread) {
    RawDocument d(96, 64, 32, 32);
    const size_t tiles = d.raw->GetTileArray().size();
    XpSharedPtr<ZfConverter> serial = PreparedRaw(d);
    d.FillWorking(0);
    for (size_t i = 0; i < tiles; ++i)
        ASSERT_EQ(serial->Convert(d.document, d.raw->GetTileArray()[i], d.working->GetTileArray()[i]), 0);
    const std::vector<uint8_t> expected = d.WorkingBytes();

    // A second converter is prepared so that its renderer count starts afresh and covers the
    // threaded run alone.
    XpSharedPtr<ZfConverter> shared = PreparedRaw(d);
    d.FillWorking(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            // One thread takes the even tiles and the other the odd ones, so no tile is converted
            // twice and the two write to separate rectangles of one buffer.
            for (size_t i = size_t(t); i < tiles; i += 2)
                EXPECT_EQ(shared->Convert(d.document, d.raw->GetTileArray()[i], d.working->GetTileArray()[i]), 0);
        });
    // The working bytes may be read only after both threads have ended.
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(d.WorkingBytes() == expected);
    // Each 32 x 32 tile reaches into the developed area, so each of the 6 tiles needs a renderer
    // of its own; one shared between threads would give a lower count.
    EXPECT_EQ(static_cast<ZfConverter_RawWjx_To_CrCbY444_16*>(shared.get())->GetRendererCount(), tiles);
}

// A mosaic of odd size whose last tile column lies wholly in the border the
// engine leaves, developed tile by tile into a working pixmap filled with
// one pattern on one thread and with another on three: no pattern byte
// survives anywhere, both give the same bytes, those of one development of
// the whole mosaic inside the border and neutral black in it; the tiles in
// the border start no rendering.
TEST(ZfConverterRawWjx, EveryPixelIsWrittenAlikeByOneThreadOrMany) {
    // The developed area is (8, 6, 93, 69). The last tile column starts at 96, past its right
    // edge, whereas the last tile row starts at 64 and still holds five developed rows.
    RawDocument d(101, 75, 48, 32);  // tile columns 0, 48, 96 (5 wide); rows 0, 32, 64 (11 high)
    const size_t tiles = d.raw->GetTileArray().size();
    ASSERT_EQ(tiles, 9u);
    std::vector<uint8_t> developed[2];
    size_t renderers[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        XpSharedPtr<ZfConverter> converter = PreparedRaw(d);
        // Two opposite fill values are needed: a pixel left unwritten could equal the expected
        // value by chance under one of them, but not under both.
        d.FillWorking(run == 0 ? 0x00 : 0xFF);
        const int threads = run == 0 ? 1 : 3;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                // Stepping by the thread count shares out the tiles without overlap: with three
                // threads, the first takes tiles 0, 3 and 6.
                for (size_t i = size_t(t); i < tiles; i += size_t(threads))
                    EXPECT_EQ(converter->Convert(d.document, d.raw->GetTileArray()[i], d.working->GetTileArray()[i]),
                              0);
            });
        for (std::thread& w : workers) w.join();
        developed[run] = d.WorkingBytes();
        renderers[run] = static_cast<ZfConverter_RawWjx_To_CrCbY444_16*>(converter.get())->GetRendererCount();
    }
    // One rendering of the whole mosaic serves as reference for nine separate ones, so a seam at a
    // tile edge, caused by missing neighbour samples, would show as a difference.
    std::vector<uint8_t> expected = DirectRender(d, XpRect(0, 0, 101, 75));
    NeutralOutsideDeveloped(expected, 101, 75, XpRect(0, 0, 101, 75));
    EXPECT_TRUE(developed[0] == expected);
    EXPECT_TRUE(developed[1] == expected);
    // Of the 9 tiles, the 3 in the last column lie wholly in the border, which leaves 6 that are
    // rendered.
    EXPECT_EQ(renderers[0], 6u);
    EXPECT_EQ(renderers[1], 6u);
}

TEST(ZfConverterRawWjx, RefusesWhatItCannotDevelop) {
    RawDocument d(96, 64, 48, 32);
    RawDocument bare(96, 64, 48, 32, false);
    ZfConverter_RawWjx_To_CrCbY444_16 converter;
    ASSERT_EQ(converter.Prepare(d.document, kZfWorkingImage, nullptr), 0);
    ZfConverter_RawWjx_To_CrCbY444_16 unprepared;
    // Prepare accepts a document without settings, so the lack of them comes to light in Convert
    // and is reported for the tile.
    ASSERT_EQ(unprepared.Prepare(bare.document, kZfWorkingImage, nullptr), 0);  // no current settings

    XpSharedPtr<ZfTile> src = d.raw->GetTileArray()[0], dst = d.working->GetTileArray()[0];
    // A tile reaching past its pixmap, and pixmaps of different sizes.
    XpSharedPtr<ZfTile> outside(new ZfTile(d.raw, XpRect(64, 32, 97, 64)));
    RawDocument other(48, 32, 48, 32);
    struct Case {
        const char* name;
        ZfConverter_RawWjx_To_CrCbY444_16* converter;
        XpSharedPtr<ZfTile> source, destination;
        int expected;
    } const cases[] = {
        {"no settings", &unprepared, src, dst, kZfConvertFailed},
        {"tile outside the mosaic", &converter, outside, dst, kZfConvertFailed},
        {"pixmaps of different sizes", &converter, src, other.working->GetTileArray()[0], kZfConvertFailed},
        {"working tile as source", &converter, dst, dst, kZfConvertFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.FillWorking(kSentinel);
        EXPECT_EQ(c.converter->Convert(d.document, c.source, c.destination), c.expected);
        // A refused tile must leave the working pixmap as it was, so the checks have to come
        // before the first write.
        EXPECT_EQ(d.WorkingBytes(), std::vector<uint8_t>(d.WorkingBytes().size(), kSentinel));
    }

    // The image was replaced while the task waited: its pixmaps have gone.
    XpSharedPtr<ZfTile> orphan;
    {
        RawDocument gone(96, 64, 48, 32);
        // The tile outlives its document: clearing the image and leaving the block drop the
        // references to the pixmap held here, and the tile by itself does not keep the pixmap
        // alive.
        orphan = gone.raw->GetTileArray()[0];
        gone.Image()->Clear();
    }
    // The count is taken before the two calls because the same converter has been used above; what
    // matters is that a lost pixmap is noticed before a renderer is made.
    const size_t renderers = converter.GetRendererCount();
    EXPECT_EQ(converter.Convert(d.document, orphan, dst), kZfConvertNoPixmap);
    EXPECT_EQ(converter.Convert(d.document, src, orphan), kZfConvertNoPixmap);
    EXPECT_EQ(converter.GetRendererCount(), renderers);
}

// A renderer that, once its rendering has begun, waits for a cancel.
class GateRenderer : public voxa_tavik::Renderer {
public:
    explicit GateRenderer(Latch* began) : m_began(began) {}
    int32_t OnBegin(voxa_tavik::Parameter*) override {
        m_began->Open();
        m_cancelled.Wait();
        return 0;
    }
    void Cancel() override {
        // The base class must record the cancel before the latch opens. In the other order the
        // rendering could resume and finish before it saw the cancel.
        voxa_tavik::Renderer::Cancel();
        m_cancelled.Open();
    }

private:
    // Not owned: the latch belongs to the converter that makes this renderer and has to outlive
    // it.
    Latch* m_began;
    Latch m_cancelled;
};

class GatedRawConverter : public ZfConverter_RawWjx_To_CrCbY444_16 {
public:
    Latch began;

protected:
    // The override is how the tests slip their own renderer into Convert. No pointer to it is kept
    // here, so the caller of this method becomes responsible for it.
    voxa_tavik::Renderer* CreateRenderer() override { return new GateRenderer(&began); }
};

TEST(ZfConverterRawWjx, ACancelDuringTheRenderFailsTheTile) {
    // One tile covers the mosaic, so there is a single renderer and the latch opens for it alone.
    RawDocument d(96, 64, 96, 64);
    GatedRawConverter converter;
    ASSERT_EQ(converter.Prepare(d.document, kZfWorkingImage, nullptr), 0);
    int result = -1;
    std::thread worker([&] {
        result = converter.Convert(d.document, d.raw->GetTileArray()[0], d.working->GetTileArray()[0]);
    });
    // Without this wait the cancel could arrive before the rendering begins, which is a different
    // case with a test of its own further down.
    converter.began.Wait();
    EXPECT_EQ(converter.Cancel(), 0);
    // The join ends only if the converter's Cancel reached the renderer, since the gate waits for
    // nothing else. It also makes it valid to read result on this thread.
    worker.join();
    EXPECT_EQ(result, kZfConvertFailed);
}

// A renderer that runs `before` when asked to render, before its rendering
// begins: a cancel there reaches a listed renderer that is not yet running.
class LateStartRenderer : public voxa_tavik::Renderer {
public:
    explicit LateStartRenderer(std::function<void()> before) : m_before(std::move(before)) {}
    void Render(voxa_tavik::Parameter* p) override {
        if (m_before) m_before();
        voxa_tavik::Renderer::Render(p);
    }

private:
    std::function<void()> m_before;
};

class CancelBeforeStartConverter : public ZfConverter_RawWjx_To_CrCbY444_16 {
public:
    bool cancelNext = true;

protected:
    voxa_tavik::Renderer* CreateRenderer() override {
        // The flag is copied into the lambda and cleared at once, so the first renderer made
        // cancels and later ones do not, although both come from the same converter.
        const bool cancel = cancelNext;
        cancelNext = false;
        return new LateStartRenderer([this, cancel] {
            if (cancel) {
                // This runs on the thread that is inside Convert, so the converter cannot hold a
                // non-recursive lock during Render that its Cancel also takes; the test would
                // hang.
                EXPECT_EQ(Cancel(), 0);
            }
        });
    }
};

// The Renderer clears a cancel that arrives before its rendering starts; the
// converter must still stop that tile, and only that one.
TEST(ZfConverterRawWjx, ACancelBeforeTheRenderStartsFailsTheTileUndeveloped) {
    RawDocument d(96, 64, 96, 64);
    CancelBeforeStartConverter converter;
    ASSERT_EQ(converter.Prepare(d.document, kZfWorkingImage, nullptr), 0);
    const XpSharedPtr<ZfTile> src = d.raw->GetTileArray()[0], dst = d.working->GetTileArray()[0];

    d.FillWorking(kSentinel);
    EXPECT_EQ(converter.Convert(d.document, src, dst), kZfConvertFailed);
    EXPECT_TRUE(d.WorkingBytes() == std::vector<uint8_t>(d.WorkingBytes().size(), kSentinel));  // stopped before a row

    // A renderer made after the cancel is not cancelled: the next tile develops.
    EXPECT_EQ(converter.Convert(d.document, src, dst), 0);
    std::vector<uint8_t> expected = DirectRender(d, src->GetRect());
    NeutralOutsideDeveloped(expected, 96, 64, src->GetRect());
    EXPECT_TRUE(d.WorkingBytes() == expected);
}

// ---- Pick-up ----

class ZfConverterPickUpColorTest : public ConvertApplicationTest {
protected:
    // To be called between a Convert and a look at the recorder, because the picked colour arrives
    // as a posted notification and not as a return value.
    void Deliver() { m_fence.Pass(*m_app->GetNotificationManager(), false); }
};

// The pick is widened outwards to even coordinates and then by 8 on each side. A pick from 41 to
// 42 becomes 40 to 42 and then 32 to 50, the same area as a pick from 40 to 41; the result is 18
// pixels wide.
TEST_F(ZfConverterPickUpColorTest, TheAreaIsWidenedToWholeColourPhases) {
    RawDocument d(104, 60, 104, 60);
    struct Case {
        XpRect pick, area;
    } const cases[] = {
        {{100, 50, 101, 51}, {92, 42, 104, 60}},  // clipped to the 104 x 60 mosaic
        {{101, 51, 102, 52}, {92, 42, 104, 60}},
        {{40, 20, 41, 21}, {32, 12, 50, 30}},
        {{41, 21, 42, 22}, {32, 12, 50, 30}},
    };
    for (const Case& c : cases) {
        ZfConverterPickUpColor converter;
        EXPECT_EQ(converter.Prepare(d.document, kZfWorkingImage, &c.pick), 0);
        EXPECT_TRUE(converter.GetArea().IsEqual(c.area))
            << c.pick.left << ": " << converter.GetArea().left << "," << converter.GetArea().top << ","
            << converter.GetArea().right << "," << converter.GetArea().bottom;
    }
    // Without a level-3 original nothing is clipped.
    RawDocument wide(200, 120, 200, 120);
    ZfConverterPickUpColor converter;
    const XpRect pick(100, 50, 101, 51);
    // This mosaic is large enough to hold the whole widened area, so the right edge stays at 110
    // where the 104-column mosaic above cut it.
    EXPECT_EQ(converter.Prepare(wide.document, kZfWorkingImage, &pick), 0);
    EXPECT_TRUE(converter.GetArea().IsEqual(XpRect(92, 42, 110, 60)));
}

// The average the Part defines, computed here from first principles: the
// area copied with edge repetition outside `imageRect`, developed with the
// neutral settings, averaged over its inner part.
ZfPickUpColorInformation ReferenceAverage(const RawDocument& d, const XpRect& area, const XpRect& imageRect) {
    const int B = area.Width(), C = area.Height(), W = d.raw->GetWidth();
    std::vector<uint8_t> patch(size_t(B) * C * 2);
    // The limits tested and the values substituted are separate: a coordinate outside the image
    // becomes the first or last one of the area, not the one at the image's edge.
    auto clampTo = [](int v, int lo, int hi, int first, int last) { return v < lo ? first : (v < hi ? v : last); };
    for (int y = 0; y < C; ++y)
        for (int x = 0; x < B; ++x) {
            // With an area from 50 to 68 and an image that ends at 64, columns 64 to 67 all read
            // column 67. Rows 40 to 43 of the same case read row 43.
            const int sx = clampTo(area.left + x, imageRect.left, imageRect.right, area.left, area.right - 1);
            const int sy = clampTo(area.top + y, imageRect.top, imageRect.bottom, area.top, area.bottom - 1);
            std::memcpy(&patch[(size_t(y) * B + x) * 2], d.raw->GetBuffer() + (size_t(sy) * W + sx) * 2, 2);
        }
    voxa_tavik::Adjuster neutral = SampleAdjuster();
    // Reset has to precede Apply, so that the neutral values and not the sample's are the ones
    // applied for the rendering.
    neutral.Reset();
    neutral.Apply();
    std::vector<uint16_t> out(size_t(B) * C * 3);
    voxa_tavik::Parameter p;
    p.m_pAdjuster = &neutral;
    p.m_pRawData = patch.data();
    p.m_width = B;
    p.m_height = C;
    p.m_right = B - 1;
    p.m_bottom = C - 1;
    p.m_pCrCbY = out.data();
    voxa_tavik::Renderer().Render(&p);
    long long cr = 0, cb = 0, yy = 0, n = 0;
    // The 8 pixels skipped on each side are the ones the widening added; they give the development
    // its neighbours and do not count towards the colour.
    for (int y = 8; y < C - 8; ++y)
        for (int x = 8; x < B - 8; ++x, ++n) {
            // Chroma is summed as a signed distance from neutral, which decides the rounding: a
            // sum of -5 over 4 pixels gives -1 and so 32767, while averaging the raw values would
            // give 32766.
            cr += out[(size_t(y) * B + x) * 3] - 32768;
            cb += out[(size_t(y) * B + x) * 3 + 1] - 32768;
            yy += out[(size_t(y) * B + x) * 3 + 2];
        }
    // The constructor takes Y, Cb, Cr, the reverse of the sample order in the buffer.
    return ZfPickUpColorInformation(uint16_t(yy / n), uint16_t(cb / n + 32768), uint16_t(cr / n + 32768));
}

TEST_F(ZfConverterPickUpColorTest, PostsTheAverageOfTheDevelopedInnerPart) {
    struct Case {
        const char* name;
        XpRect pick;
        XpRect imageRect;  // of the working image at full size
    } const cases[] = {
        {"inside the image", {60, 40, 61, 41}, {0, 0, 128, 96}},
        {"an area crossing the image edge", {58, 34, 60, 36}, {0, 0, 64, 40}},
    };
    int posted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawDocument d(128, 96, 128, 96);
        // The image's rectangle can be smaller than the mosaic. In the second case the area (50,
        // 26, 68, 44) runs past the image's 64 x 40 although the mosaic has samples there.
        d.Image()->SetLevelRect(3, c.imageRect);
        ZfConverterPickUpColor converter;
        ASSERT_EQ(converter.Prepare(d.document, kZfWorkingImage, &c.pick), 0);
        XpSharedPtr<ZfTile> tile = d.raw->GetTileArray()[0];
        ASSERT_EQ(converter.Convert(d.document, tile, tile), 0);
        Deliver();
        // The recorder keeps its notifications from one case to the next, so the expected count
        // grows with each pass and the newest payload is the last one.
        ASSERT_EQ(m_recorder.Count(zfNotifyColorPicked), ++posted);
        const ZfPickUpColorInformation expected = ReferenceAverage(d, converter.GetArea(), c.imageRect);
        const std::vector<ZfObject*> payloads = m_recorder.Payloads(zfNotifyColorPicked);
        const ZfPickUpColorInformation* got = dynamic_cast<const ZfPickUpColorInformation*>(payloads.back());
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->GetY(), expected.GetY());
        EXPECT_EQ(got->GetCb(), expected.GetCb());
        EXPECT_EQ(got->GetCr(), expected.GetCr());
    }
}

TEST_F(ZfConverterPickUpColorTest, NothingIsPostedWithoutAnInnerPartOrSettings) {
    RawDocument d(128, 96, 128, 96);
    RawDocument bare(128, 96, 128, 96, false);
    const XpRect corner(3, 3, 4, 4);  // area (0, 0, 12, 12): no inner part
    const XpRect middle(60, 40, 61, 41);
    ZfConverterPickUpColor nearEdge, noSettings;
    // Prepare succeeds in both situations; it is Convert that reports them. The middle pick has a
    // full area, so only the missing settings can make it fail.
    ASSERT_EQ(nearEdge.Prepare(d.document, kZfWorkingImage, &corner), 0);
    ASSERT_EQ(noSettings.Prepare(bare.document, kZfWorkingImage, &middle), 0);
    XpSharedPtr<ZfTile> tile = d.raw->GetTileArray()[0];
    EXPECT_EQ(nearEdge.Convert(d.document, tile, tile), kZfConvertFailed);
    EXPECT_EQ(noSettings.Convert(bare.document, bare.raw->GetTileArray()[0], bare.raw->GetTileArray()[0]),
              kZfConvertFailed);
    // Pending notifications are delivered before counting, as otherwise a count of zero would
    // prove nothing.
    Deliver();
    EXPECT_EQ(m_recorder.Count(zfNotifyColorPicked), 0);
}

// ---- Zoom ----

// A loaded document with display pixmaps at two levels, pixels numbered.
struct ZoomDocument {
    ZoomDocument(int srcW, int srcH, int srcMargin, int dstW, int dstH, int dstMargin)
        : document(new ZfDocument(zfDocumentTypeJpeg)) {
        document->SetLoaded(true);
        ZfImage* image = document->GetImage(kZfWorkingImage);
        source = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
        destination = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
        EXPECT_EQ(source->Create(srcW, srcH), 0);
        EXPECT_EQ(destination->Create(dstW, dstH), 0);
        image->AddPixmap(source, 0);
        image->AddPixmap(destination, 3);
        image->SetLevelMargin(0, srcMargin);
        image->SetLevelMargin(3, dstMargin);
        for (int y = 0; y < srcH; ++y)
            for (int x = 0; x < srcW; ++x) {
                // Row and column are packed into the pixel, so a copied value tells where it was
                // read: 50 means column 50 of row 0, and (99, 19) gives 1245283.
                const uint32_t v = uint32_t(y) << 16 | uint32_t(x);
                std::memcpy(Pixel(*source, x, y), &v, 4);
            }
        EXPECT_EQ(ZfBuildTileArray(source, XpSize(srcW, srcH), source->GetTileArray(), 0), 0);
        // The source is one tile and the destination two halves. With a width of 400 these are
        // columns 0 to 199 and 200 to 399.
        EXPECT_EQ(ZfBuildTileArray(destination, XpSize(dstW / 2, dstH), destination->GetTileArray(), 0), 0);
    }
    static uint8_t* Pixel(const ZfPixmap& p, int x, int y) {
        // Rows are located by the pixmap's own row length, which need not equal four times its
        // width.
        const int row = p.GetPixelStore()->GetPlane(0)->GetRowBytes();
        return p.GetBuffer() + size_t(y) * row + size_t(x) * 4;
    }
    static uint32_t At(const ZfPixmap& p, int x, int y) {
        uint32_t v;
        std::memcpy(&v, Pixel(p, x, y), 4);
        return v;
    }
    XpSharedPtr<ZfDocument> document;
    XpSharedPtr<ZfPixmap> source, destination;
};

TEST(ZfConverterZoomImage, MapsMarginsOntoMarginsRoundingToTheNearestPixel) {
    // The map adds half the destination width before dividing, which rounds to the nearest pixel:
    // x = 1 gives 300 / 400 = 0 and x = 2 gives 400 / 400 = 1. From x = 398 on the quotient is
    // 100, hence the clamp to 99.
    ZoomDocument d(100, 20, 0, 400, 80, 0);
    ZfConverterZoomImage zoom;
    // The three values are the pixmap type, the source level and the destination level.
    const int levels[3] = {ZF_PIXMAP_DISPLAY, 0, 3};
    ASSERT_EQ(zoom.Prepare(d.document, kZfWorkingImage, levels), 0);
    ASSERT_EQ(zoom.GetColumnMap().size(), 400u);
    // (200 + 100 x) / 400, clamped to the 100 source columns.
    for (int x = 0; x < 400; ++x) ASSERT_EQ(zoom.GetColumnMap()[size_t(x)], std::min((200 + 100 * x) / 400, 99)) << x;
    EXPECT_EQ(zoom.GetColumnMap()[1], 0);
    EXPECT_EQ(zoom.GetColumnMap()[2], 1);
    EXPECT_EQ(zoom.GetColumnMap()[5], 1);
    EXPECT_EQ(zoom.GetColumnMap()[6], 2);

    // With margins: 8 of 116 map onto 2 of 404.
    ZoomDocument m(116, 36, 8, 404, 84, 2);
    ZfConverterZoomImage margins;
    ASSERT_EQ(margins.Prepare(m.document, kZfWorkingImage, levels), 0);
    EXPECT_EQ(margins.GetColumnMap()[2], 8);
    // Inside the margins this is x = 399, which maps to 100, and the margin of 8 is added. Column
    // 108 exists in the 116-column source, so nothing is clamped here.
    EXPECT_EQ(margins.GetColumnMap()[401], 108);
    EXPECT_EQ(margins.GetRowMap()[2], 8);
}

TEST(ZfConverterZoomImage, CopiesThroughTheMapsOnceTheSourceIsValid) {
    ZoomDocument d(100, 20, 0, 400, 80, 0);
    XpSharedPtr<ZfConverter> zoom(new ZfConverterZoomImage);
    const int levels[3] = {ZF_PIXMAP_DISPLAY, 0, 3};
    ASSERT_EQ(zoom->Prepare(d.document, kZfWorkingImage, levels), 0);
    d.source->GetTileArray().ValidateAll();
    XpSharedPtr<ZfTile> dst = d.destination->GetTileArray()[1];  // columns 200 to 399
    // Clearing the buffer makes the untouched left half recognisable as zeros.
    std::memset(d.destination->GetBuffer(), 0, size_t(d.destination->GetPixelStore()->GetPlane(0)->GetRowBytes()) * 80);
    // A successful zoom has a result code of its own, not the 0 the other converters return.
    EXPECT_EQ(zoom->Convert(d.document, d.source->GetTileArray()[0], dst), kZfConvertZoomFinished);
    for (int y = 0; y < 80; y += 7)
        for (int x = 0; x < 400; x += 3) {
            const uint32_t expected = x < 200 ? 0u : ZoomDocument::At(*d.source, std::min((200 + 100 * x) / 400, 99),
                                                                          std::min((40 + 20 * y) / 80, 19));
            ASSERT_EQ(ZoomDocument::At(*d.destination, x, y), expected) << x << "," << y;
        }
    // The preview does not count as the finished content, so the tile stays invalid and can still
    // be developed later.
    EXPECT_FALSE(dst->IsValid());
}

TEST(ZfConverterZoomImage, GivesUpOnASourceThatNeverBecomesValidAndAfterACancel) {
    ZoomDocument d(100, 20, 0, 400, 80, 0);
    const int levels[3] = {ZF_PIXMAP_DISPLAY, 0, 3};
    XpSharedPtr<ZfTile> src = d.source->GetTileArray()[0], dst = d.destination->GetTileArray()[0];

    ZfConverterZoomImage waiting;
    ASSERT_EQ(waiting.Prepare(d.document, kZfWorkingImage, levels), 0);
    EXPECT_EQ(waiting.Convert(d.document, src, dst), kZfConvertNoPixmap);  // after its longest wait

    d.source->GetTileArray().ValidateAll();
    ZfConverterZoomImage cancelled;
    ASSERT_EQ(cancelled.Prepare(d.document, kZfWorkingImage, levels), 0);
    // This cancel comes before any Convert and still applies to both calls that follow: it is
    // remembered, not just passed to work in progress.
    EXPECT_EQ(cancelled.Cancel(), 0);
    EXPECT_EQ(cancelled.Convert(d.document, src, dst), kZfConvertNoPixmap);
    EXPECT_EQ(cancelled.Convert(d.document, src, dst), kZfConvertNoPixmap);

    ZfConverterZoomImage unprepared;
    // The source is valid by now, so the refusal comes from the missing Prepare and not from
    // waiting.
    EXPECT_EQ(unprepared.Convert(d.document, src, dst), kZfConvertNoPixmap);
}

// The preview fills only destination tiles that are neither finished nor
// held by another worker (written, or read for a count), and reads no
// source tile while a writer holds it.
TEST(ZfConverterZoomImage, FillsOnlyUnfinishedTilesNobodyHolds) {
    ZoomDocument d(100, 20, 0, 400, 80, 0);
    const int levels[3] = {ZF_PIXMAP_DISPLAY, 0, 3};
    XpSharedPtr<ZfConverter> zoom(new ZfConverterZoomImage);
    ASSERT_EQ(zoom->Prepare(d.document, kZfWorkingImage, levels), 0);
    // The destination is tiled anew into four strips of 100 columns, one for each state a tile can
    // be in here. The maps from Prepare stay usable because they depend on pixmap sizes and not on
    // tiles.
    ASSERT_EQ(ZfBuildTileArray(d.destination, XpSize(100, 80), d.destination->GetTileArray(), 0), 0);
    const ZfTileArray& tiles = d.destination->GetTileArray();
    ASSERT_EQ(tiles.size(), 4u);
    tiles[0]->Validate();                   // finished
    ASSERT_TRUE(tiles[1]->TryClaim());       // being developed
    ASSERT_TRUE(tiles[2]->TryClaimShared());  // being counted
    std::memset(d.destination->GetBuffer(), 0, size_t(d.destination->GetPixelStore()->GetPlane(0)->GetRowBytes()) * 80);
    // This tile is not in the pixmap's array. It spans all four strips, so the converter has to
    // look up the array's tiles beneath the rectangle and decide about each separately.
    const XpSharedPtr<ZfTile> whole(new ZfTile(d.destination, XpRect(0, 0, 400, 80)));

    // A source tile being written: the preview gives up after its waits.
    d.source->GetTileArray().ValidateAll();
    // The source tile is valid and claimed at once, which shows that validity alone does not
    // permit reading.
    ASSERT_TRUE(d.source->GetTileArray()[0]->TryClaim());
    EXPECT_EQ(zoom->Convert(d.document, d.source->GetTileArray()[0], whole), kZfConvertNoPixmap);
    // The last pixel would read source (99, 19), which is not zero, so a zero means that it was
    // not copied.
    EXPECT_EQ(ZoomDocument::At(*d.destination, 399, 79), 0u);
    d.source->GetTileArray()[0]->Release();

    EXPECT_EQ(zoom->Convert(d.document, d.source->GetTileArray()[0], whole), kZfConvertZoomFinished);
    for (int y = 0; y < 80; y += 7)
        for (int x = 0; x < 400; x += 3) {
            // Columns below 300 belong to the finished, the claimed and the shared tile; only the
            // last strip is filled.
            const uint32_t expected = x < 300 ? 0u : ZoomDocument::At(*d.source, std::min((200 + 100 * x) / 400, 99),
                                                                          std::min((40 + 20 * y) / 80, 19));
            ASSERT_EQ(ZoomDocument::At(*d.destination, x, y), expected) << x << "," << y;
        }
    // The claims it took are given back; the others' stay theirs.
    EXPECT_TRUE(tiles[3]->TryClaim());
    EXPECT_TRUE(d.source->GetTileArray()[0]->TryClaim());
    // An exclusive claim keeps readers out, and a shared one keeps a writer out. Both refusals
    // show that the copy did not release claims it had not taken.
    EXPECT_FALSE(tiles[1]->TryClaimShared());
    EXPECT_FALSE(tiles[2]->TryClaim());
    for (size_t i : {1u, 2u, 3u}) tiles[i]->Release();
    d.source->GetTileArray()[0]->Release();
}

// Rounded to the nearest pixel, destination columns 198 and 199 read source
// column 50, past the left source tile: the copy waits for the right tile
// too.
// A copy whose source is not ready yet waits for it on its worker and goes
// on as soon as another thread finishes the source (makes it valid, or
// gives back a writer's claim on it), or gives up when cancelled.
TEST(ZfConverterZoomImage, AWaitingCopyFollowsWhatHappensToItsSource) {
    struct Case {
        const char* name;
        bool valid, written;
        int expected;
    } const cases[] = {
        {"made valid", false, false, kZfConvertZoomFinished},
        {"writer finished", true, true, kZfConvertZoomFinished},
        {"cancelled", false, false, kZfConvertNoPixmap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoomDocument d(100, 20, 0, 400, 80, 0);
        const int levels[3] = {ZF_PIXMAP_DISPLAY, 0, 3};
        ZfConverterZoomImage zoom;
        ASSERT_EQ(zoom.Prepare(d.document, kZfWorkingImage, levels), 0);
        const XpSharedPtr<ZfTile> src = d.source->GetTileArray()[0], dst = d.destination->GetTileArray()[0];
        if (c.valid) src->Validate();
        if (c.written) {
            ASSERT_TRUE(src->TryClaim());
        }
        int result = -1;
        // The change below may come before or after the worker starts to wait. The result must be
        // the same in either order, so the test needs no latch.
        std::thread worker([&] { result = zoom.Convert(d.document, src, dst); });
        if (c.expected == kZfConvertNoPixmap) {
            EXPECT_EQ(zoom.Cancel(), 0);
        } else if (c.written) {
            src->Release();
        } else {
            src->Validate();
        }
        worker.join();
        EXPECT_EQ(result, c.expected);
        if (c.expected == kZfConvertZoomFinished) {
            EXPECT_EQ(ZoomDocument::At(*d.destination, 199, 0), ZoomDocument::At(*d.source, 50, 0));
        }
    }
}

TEST(ZfConverterZoomImage, WaitsForEveryTileItReadsFrom) {
    ZoomDocument d(100, 20, 0, 400, 80, 0);
    const int levels[3] = {ZF_PIXMAP_DISPLAY, 0, 3};
    XpSharedPtr<ZfConverter> zoom(new ZfConverterZoomImage);
    ASSERT_EQ(zoom->Prepare(d.document, kZfWorkingImage, levels), 0);
    // The source is split at column 50. Destination column 199 maps to (200 + 19900) / 400 = 50,
    // the first column of the right tile, although the left one is passed as the source.
    ASSERT_EQ(ZfBuildTileArray(d.source, XpSize(50, 20), d.source->GetTileArray(), 0), 0);
    const XpSharedPtr<ZfTile> left = d.source->GetTileArray()[0], right = d.source->GetTileArray()[1];
    left->Validate();
    const XpSharedPtr<ZfTile> dst = d.destination->GetTileArray()[0];  // columns 0 to 199
    // The tile handed in is valid, yet the copy gives up because the other tile it reads from is
    // not.
    EXPECT_EQ(zoom->Convert(d.document, left, dst), kZfConvertNoPixmap);
    right->Validate();
    EXPECT_EQ(zoom->Convert(d.document, left, dst), kZfConvertZoomFinished);
    EXPECT_EQ(ZoomDocument::At(*d.destination, 199, 0), ZoomDocument::At(*d.source, 50, 0));
}

TEST(ZfConverterZoomImage, PrepareRefusesWhatItCannotMap) {
    const int levels[3] = {ZF_PIXMAP_DISPLAY, 0, 3};
    const int missing[3] = {ZF_PIXMAP_PRINT, 0, 3};
    ZoomDocument d(100, 20, 0, 400, 80, 0);
    // The inner width is 16 - 2 x 8 = 0, which would be the divisor of the column map, so Prepare
    // has to refuse it before computing one.
    ZoomDocument tight(100, 20, 0, 16, 80, 8);  // no columns inside the margin
    ZoomDocument unloaded(100, 20, 0, 400, 80, 0);
    unloaded.document->SetLoaded(false);
    struct Case {
        const char* name;
        XpSharedPtr<ZfDocument> document;
        const void* argument;
    } const cases[] = {
        {"no document", XpSharedPtr<ZfDocument>(), levels},
        {"not loaded", unloaded.document, levels},
        {"no argument", d.document, nullptr},
        {"no such pixmap", d.document, missing},
        {"destination no wider than its margins", tight.document, levels},
    };
    for (const Case& c : cases) {
        ZfConverterZoomImage zoom;
        EXPECT_EQ(zoom.Prepare(c.document, kZfWorkingImage, c.argument), kZfConvertFailed) << c.name;
    }
}

// ---- Display matching ----

struct DisplayDocument {
    explicit DisplayDocument(int colorSpace) : document(new ZfDocument(zfDocumentTypeJpeg)) {
        ZfImage* image = document->GetImage(kZfWorkingImage);
        XpSharedPtr<ZfPixmap> working = ZfCreatePixmap(ZF_PIXMAP_CRCBY444_16);
        EXPECT_EQ(working->Create(64, 48), 0);
        working->SetColorSpace(colorSpace);
        image->AddPixmap(working, 3);
        EXPECT_EQ(ZfBuildTileArray(working, XpSize(32, 24), working->GetTileArray(), 0), 0);
        // The display pixmap takes over the 32 x 24 tiling of the working one, which gives the
        // four tiles that the threads share later.
        display = ZfGetOrCreateDerivedPixmap(document, ZF_PIXMAP_DISPLAY, kZfWorkingImage, 3, working, 64, 48,
                                             working->GetTileArray(), 0);
        display->SetColorSpace(colorSpace);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                uint8_t* p = ZoomDocument::Pixel(*display, x, y);
                // The factors keep the first two channels within a byte, at most 252 and 235,
                // while the third wraps; together they spread the pixels over many different
                // colours.
                p[0] = uint8_t(x * 4);
                p[1] = uint8_t(y * 5);
                p[2] = uint8_t((x * y) & 255);
                p[3] = 255;
            }
    }
    // Copies row by row and drops any padding, so the result is a packed block of 64 x 48 pixels
    // that one library call can transform.
    std::vector<uint8_t> Pixels() const {
        std::vector<uint8_t> v;
        for (int y = 0; y < 48; ++y)
            v.insert(v.end(), ZoomDocument::Pixel(*display, 0, y), ZoomDocument::Pixel(*display, 0, y) + 64 * 4);
        return v;
    }
    XpSharedPtr<ZfDocument> document;
    XpSharedPtr<ZfPixmap> display;
};

// The text is copied into a std::string, so it remains usable after the temporary path object is
// gone.
std::string Resource(const char* name) { return XpGetBundleResourcePath(name).c_str(); }

TEST(ZfConverterICCProfile, MatchesFromTheResourceProfileOfTheColourSpace) {
    const std::string monitor = Resource(kZfSRGBProfileResource);  // the destination in this test
    ASSERT_FALSE(monitor.empty());
    DisplayDocument d(ZF_COLORSPACE_ADOBE_RGB);
    std::vector<uint8_t> expected = d.Pixels();
    {
        cmsHPROFILE adobe = cmsOpenProfileFromFile(Resource(kZfAdobeRGBProfileResource).c_str(), "r");
        cmsHPROFILE dest = cmsOpenProfileFromFile(monitor.c_str(), "r");
        // The reference is built directly with the colour library. The byte comparison holds only
        // while the converter uses the same direction, pixel format and perceptual intent.
        cmsHTRANSFORM t = cmsCreateTransform(adobe, TYPE_RGBA_8, dest, TYPE_RGBA_8, INTENT_PERCEPTUAL, 0);
        ASSERT_NE(t, nullptr);
        cmsDoTransform(t, expected.data(), expected.data(), 64 * 48);
        cmsDeleteTransform(t);
        cmsCloseProfile(dest);
        cmsCloseProfile(adobe);
    }
    const std::vector<uint8_t> before = d.Pixels();

    XpSharedPtr<ZfConverter> icc(new ZfConverterICCProfile);
    ASSERT_EQ(icc->Prepare(d.document, kZfWorkingImage, monitor.c_str()), 0);
    // Several workers on one converter, one tile each.
    std::vector<std::thread> workers;
    for (const XpSharedPtr<ZfTile>& tile : d.display->GetTileArray())
        workers.emplace_back([&, tile] { EXPECT_EQ(icc->Convert(d.document, tile, tile), 0); });
    for (std::thread& w : workers) w.join();
    const std::vector<uint8_t> got = d.Pixels();
    // Guards against a matching that does nothing, which the comparison with the reference would
    // explain less directly.
    EXPECT_NE(got, before);
    // Alpha is left out, since a transform made without the library's copy-alpha flag does not
    // carry the extra channel over.
    for (size_t i = 0; i < got.size(); i += 4)
        for (size_t k = 0; k < 3; ++k) ASSERT_EQ(got[i + k], expected[i + k]) << i / 4;
}

TEST(ZfConverterICCProfile, RefusesAnUnknownColourSpaceAndAMissingPath) {
    const std::string monitor = Resource(kZfSRGBProfileResource);
    // Colour space 0 has no source profile to match from, and Prepare already reports this.
    DisplayDocument unknown(0);
    ZfConverterICCProfile icc;
    EXPECT_EQ(icc.Prepare(unknown.document, kZfWorkingImage, monitor.c_str()), kZfConvertColorMatch);
    // Its tasks still run, and fail to match.
    XpSharedPtr<ZfTile> tile = unknown.display->GetTileArray()[0];
    EXPECT_EQ(icc.Convert(unknown.document, tile, tile), kZfConvertColorMatch);
    DisplayDocument srgb(ZF_COLORSPACE_SRGB);
    ZfConverterICCProfile noPath;
    // A missing path gives a different code from an unknown colour space, so a caller can tell the
    // two apart.
    EXPECT_EQ(noPath.Prepare(srgb.document, kZfWorkingImage, nullptr), kZfConvertNoPixmap);
    ZfConverterICCProfile badDestination;
    // A path that cannot be opened passes Prepare and shows up as a failed match in Convert, so a
    // return of 0 here does not mean that the destination profile is usable.
    EXPECT_EQ(badDestination.Prepare(srgb.document, kZfWorkingImage, "/no/such/profile.icc"), 0);
    EXPECT_EQ(badDestination.Convert(srgb.document, srgb.display->GetTileArray()[0], tile), kZfConvertColorMatch);
}

}  // namespace
