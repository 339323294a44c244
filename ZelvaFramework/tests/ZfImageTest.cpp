/*
 * Checks an image that holds pixmaps by resolution level and type, where each derived pixmap names
 * the one it is converted from and an original names none. The helpers build pixmaps whose tiles
 * all start valid and link them into chains, so the tests can tell an original, a leaf and a
 * branch apart. On these the tests check level geometry and coordinate mapping, invalidation that
 * runs down a chain, and the link between two images that share pixmaps until one of them
 * unshares. The last test adds histogram counts from several threads.
 */
#include "ZfImage.h"
#include "ZfTransaction.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A pixmap of `type` with a store of w x h, tiled in `tile` cells, every tile
// valid, converted from `source` (empty: an original).
XpSharedPtr<ZfPixmap> Pixmap(int type, int w, int h, const XpSharedPtr<ZfPixmap>& source = XpSharedPtr<ZfPixmap>(),
                             int tile = 64) {
    // The store is created first, then the tile array is built, and only then are its tiles marked
    // valid, since ValidateAll needs tiles to mark.
    XpSharedPtr<ZfPixmap> p = ZfCreatePixmap(type);
    // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and cannot be
    // used in a function that returns a pointer.
    EXPECT_EQ(p->Create(w, h), 0);
    EXPECT_EQ(ZfBuildTileArray(p, XpSize(tile, tile), p->GetTileArray(), 0), 0);
    p->GetTileArray().ValidateAll();
    p->SetConvertSource(source);
    return p;
}

// Rectangles are compared as text, so a failed expectation prints all four edges.
std::string Str(const XpRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// The raw chain of a level: 6 -> 3 -> 7.
struct RawChain {
    // The chain keeps its own references, so a test can still compare and inspect these pixmaps
    // after the image has replaced or invalidated its own.
    XpSharedPtr<ZfPixmap> raw, working, display;
    RawChain(ZfImage& image, int level, int w, int h) {
        // The raw pixmap has no source and is therefore the original, which gives the level its
        // size. The other two are linked to it before they are added.
        raw = Pixmap(ZF_PIXMAP_WJX, w, h);
        working = Pixmap(ZF_PIXMAP_CRCBY444_16, w, h, raw);
        display = Pixmap(ZF_PIXMAP_DISPLAY, w, h, working);
        image.AddPixmap(raw, level);
        image.AddPixmap(working, level);
        image.AddPixmap(display, level);
    }
};

TEST(ZfImage, AnOriginalPixmapSetsTheLevelGeometry) {
    ZfImage image;
    XpSharedPtr<ZfPixmap> full = Pixmap(ZF_PIXMAP_CRCBY444_16, 4000, 3000, XpSharedPtr<ZfPixmap>(), 320);
    // A resolution other than the level it is added at, so that the 3 read back below must have
    // been written by AddPixmap.
    full->SetResolution(0);
    image.SetLevelMargin(3, 8);
    image.AddPixmap(full, 3);
    EXPECT_TRUE(image.HasLevel(3));
    EXPECT_TRUE(image.HasPixmap(ZF_PIXMAP_CRCBY444_16, 3));
    EXPECT_EQ(full->GetResolution(), 3);
    EXPECT_EQ(Str(image.GetImageRect(ZF_PIXMAP_CRCBY444_16, 3)), "(0, 0, 4000, 3000)");
    EXPECT_EQ(image.GetLevelMargin(3), 0) << "an original resets the margin";

    // A derived pixmap of another size leaves the geometry alone.
    image.SetLevelRect(3, XpRect(16, 6, 3980, 2990));
    // A margin of 2 and a rectangle smaller than the pixmap: both must survive the derived 100 x
    // 100 pixmap added next, whereas an original would reset them.
    image.SetLevelMargin(3, 2);
    image.AddPixmap(Pixmap(ZF_PIXMAP_DISPLAY, 100, 100, full), 3);
    EXPECT_EQ(Str(image.GetImageRect(ZF_PIXMAP_DISPLAY, 3)), "(16, 6, 3980, 2990)");
    EXPECT_EQ(image.GetLevelMargin(3), 2);
    EXPECT_EQ(image.GetOriginalPixmap(3), full);
}

TEST(ZfImage, ReplacingAPixmapReleasesTheFirst) {
    ZfImage image;
    XpWeakPtr<ZfPixmap> first;
    {
        // The inner block drops the local reference, which leaves the image as the only owner when
        // the weak pointer is tested.
        XpSharedPtr<ZfPixmap> p = Pixmap(ZF_PIXMAP_RGB_8, 10, 10);
        first = XpWeakPtr<ZfPixmap>(p);
        image.AddPixmap(p, 1);
    }
    ASSERT_NE(first.Promote().get(), nullptr) << "the image holds it";
    XpSharedPtr<ZfPixmap> second = Pixmap(ZF_PIXMAP_RGB_8, 20, 20);
    image.AddPixmap(second, 1);
    // Adding a second pixmap of the same type at the same level must release the old one. It can
    // no longer be promoted, and the level takes the new 20 x 20 size because the newcomer is an
    // original too.
    EXPECT_EQ(first.Promote().get(), nullptr);
    EXPECT_EQ(image.GetPixmap(ZF_PIXMAP_RGB_8, 1), second);
    EXPECT_EQ(Str(image.GetImageRect(ZF_PIXMAP_RGB_8, 1)), "(0, 0, 20, 20)");

    image.RemovePixmaps(ZF_PIXMAP_RGB_8);
    EXPECT_FALSE(image.HasPixmap(ZF_PIXMAP_RGB_8, 1));
    EXPECT_TRUE(image.HasLevel(1)) << "removing pixmaps keeps the level";
    image.RemoveLevel(1);
    EXPECT_FALSE(image.HasLevel(1));
}

TEST(ZfImage, MissingLevelsAndTypes) {
    ZfImage image;
    image.AddPixmap(Pixmap(ZF_PIXMAP_RGB_8, 10, 10), 3);
    // Queries for a missing level answer with zero, an empty rectangle or an empty pointer, and
    // must not create the level.
    EXPECT_FALSE(image.HasLevel(0));
    EXPECT_EQ(image.GetLevelMargin(0), 0);
    EXPECT_EQ(Str(image.GetImageRect(ZF_PIXMAP_RGB_8, 0)), "(0, 0, 0, 0)");
    EXPECT_EQ(image.GetPixmap(ZF_PIXMAP_RGB_8, 0).get(), nullptr);
    // Here the level exists and only the type is missing; the answer is the same empty pointer.
    EXPECT_EQ(image.GetPixmap(ZF_PIXMAP_DISPLAY, 3).get(), nullptr);
    EXPECT_EQ(image.GetOriginalPixmap(0).get(), nullptr);
    EXPECT_EQ(image.GetLeafPixmap(0).get(), nullptr);
    image.AddPixmap(XpSharedPtr<ZfPixmap>(), 0);
    EXPECT_FALSE(image.HasLevel(0)) << "an empty pointer is ignored";
    image.Clear();
    EXPECT_FALSE(image.HasLevel(3));
}

TEST(ZfImage, ImageRectTurnsWithThePixmapOfTheType) {
    ZfImage image;
    XpSharedPtr<ZfPixmap> working = Pixmap(ZF_PIXMAP_CRCBY444_16, 3000, 2000);
    image.AddPixmap(working, 3);
    XpSharedPtr<ZfPixmap> display = Pixmap(ZF_PIXMAP_DISPLAY, 8, 8, working);
    // The turn belongs to the display pixmap, not to the level. Its own 8 x 8 size plays no part,
    // because the rectangle comes from the level geometry of 3000 x 2000.
    display->SetRotateDirection(1);
    image.AddPixmap(display, 3);
    EXPECT_EQ(Str(image.GetImageRect(ZF_PIXMAP_DISPLAY, 3)), "(0, 0, 2000, 3000)");
    image.SetLevelRect(3, XpRect(10, 20, 2990, 1990));
    // The turn swaps the axes: left and top change places, and so do right and bottom, so (10, 20,
    // 2990, 1990) becomes (20, 10, 1990, 2990).
    EXPECT_EQ(Str(image.GetImageRect(ZF_PIXMAP_DISPLAY, 3)), "(20, 10, 1990, 2990)");
    EXPECT_EQ(Str(image.GetImageRect(ZF_PIXMAP_PRINT, 3)), "(10, 20, 2990, 1990)") << "no pixmap: unturned";
}

TEST(ZfImage, MapRectScalesTheAreaInsideTheMargins) {
    ZfImage image;
    // Level 3 has no margin and maps over its full 3288 x 2472. Level 1 loses 8 on each side,
    // which leaves 656 x 494 of its 672 x 510.
    XpSharedPtr<ZfPixmap> full = Pixmap(ZF_PIXMAP_CRCBY444_16, 3288, 2472, XpSharedPtr<ZfPixmap>(), 320);
    XpSharedPtr<ZfPixmap> reduced = Pixmap(ZF_PIXMAP_CRCBY444_16, 672, 510);
    image.AddPixmap(full, 3);
    image.AddPixmap(reduced, 1);
    image.SetLevelMargin(1, 8);
    image.AddPixmap(Pixmap(ZF_PIXMAP_DISPLAY, 16, 16, full), 3);  // level 1 has no display pixmap
    // A level whose pixmap is all margin (16 = 2 x 8).
    image.AddPixmap(Pixmap(ZF_PIXMAP_CRCBY444_16, 16, 100), 0);
    image.SetLevelMargin(0, 8);

    // A coordinate has the source margin taken off, is scaled by the ratio of the inner sizes,
    // truncated, and moved by the target margin. Left edge 16 gives 16 * 656 / 3288 = 3.19, so 3 +
    // 8 = 11. Back again, (11 - 8) * 3288 / 656 = 15.04 gives 15, so a round trip can lose a
    // pixel.
    struct Case {
        const char* name;
        XpRect rect;
        int type, from, to;
        bool result;
        XpRect expected;
    } cases[] = {
        {"full size to the reduced preview", {16, 6, 3280, 2454}, 3, 3, 1, true, {11, 9, 662, 498}},
        {"and back, truncating again", {11, 9, 662, 498}, 3, 1, 3, true, {15, 5, 3277, 2451}},
        {"a level to itself, even a missing one", {1, 2, 3, 4}, 3, 2, 2, true, {1, 2, 3, 4}},
        {"the type missing at one level", {1, 2, 3, 4}, 7, 3, 1, false, {1, 2, 3, 4}},
        {"a missing level", {1, 2, 3, 4}, 3, 3, 2, false, {1, 2, 3, 4}},
        {"from a level that is all margin", {8, 8, 8, 50}, 3, 0, 3, false, {8, 8, 8, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // MapRect works in place, so each case maps a copy. In the failing cases the expected
        // rectangle equals the input: a refused mapping must leave it untouched.
        XpRect r = c.rect;
        EXPECT_EQ(image.MapRect(r, c.type, c.from, c.to), c.result);
        EXPECT_EQ(Str(r), Str(c.expected));
    }

    // The right and bottom edges of the first case again, as a point: it must land on the same 662
    // and 498.
    XpPointTemplate<long> p(3280, 2454);
    ASSERT_TRUE(image.MapPoint(p, 3, 3, 1));
    EXPECT_EQ(p.x, 662);
    EXPECT_EQ(p.y, 498);
    XpPointTemplate<long> q(5, 5);
    // Level 0 is 16 wide with a margin of 8 on each side, so its inner width is zero and there is
    // no scale to map by.
    EXPECT_FALSE(image.MapPoint(q, 3, 0, 1));
    EXPECT_EQ(q.x, 5);
}

TEST(ZfImage, LeafIsTheEndOfTheConversionChain) {
    {
        ZfImage image;
        RawChain chain(image, 3, 8, 8);
        // Nothing is converted from the display pixmap, so it ends the chain; the raw pixmap at
        // the other end is the original.
        EXPECT_EQ(image.GetLeafPixmap(3), chain.display);
        EXPECT_EQ(image.GetOriginalPixmap(3), chain.raw);
    }
    {
        // Display and print from the same working pixmap: the lower type.
        ZfImage image;
        XpSharedPtr<ZfPixmap> working = Pixmap(ZF_PIXMAP_CRCBY444_16, 8, 8);
        // Print is added before display, so the choice of display below cannot come from taking
        // whichever leaf was added first.
        XpSharedPtr<ZfPixmap> print = Pixmap(ZF_PIXMAP_PRINT, 8, 8, working);
        XpSharedPtr<ZfPixmap> display = Pixmap(ZF_PIXMAP_DISPLAY, 8, 8, working);
        image.AddPixmap(working, 3);
        image.AddPixmap(print, 3);
        image.AddPixmap(display, 3);
        EXPECT_EQ(image.GetLeafPixmap(3), display);
        image.RemovePixmap(ZF_PIXMAP_DISPLAY, 3);
        EXPECT_EQ(image.GetLeafPixmap(3), print);
        image.RemovePixmap(ZF_PIXMAP_PRINT, 3);
        EXPECT_EQ(image.GetLeafPixmap(3).get(), nullptr) << "an original alone is no leaf";
    }
}

// Counts the stale tiles of a pixmap; the tests compare it with the total to tell partly stale
// from wholly stale.
int InvalidTiles(const XpSharedPtr<ZfPixmap>& p) {
    int n = 0;
    for (const XpSharedPtr<ZfTile>& t : p->GetTileArray()) n += t->IsValid() ? 0 : 1;
    return n;
}

TEST(ZfImage, InvalidationFollowsTheChains) {
    ZfImage image;
    RawChain full(image, 3, 128, 128);   // 4 tiles each
    RawChain small(image, 1, 64, 64);    // 1 tile each
    // A second branch from the same working pixmap. It shows whether invalidation stays with one
    // type or reaches everything converted from a stale source.
    XpSharedPtr<ZfPixmap> print = Pixmap(ZF_PIXMAP_PRINT, 128, 128, full.working);
    image.AddPixmap(print, 3);

    // Named by type only, so the display pixmaps of both levels go stale, while their source and
    // the sibling print pixmap do not.
    image.InvalidatePixmaps(ZF_PIXMAP_DISPLAY);
    EXPECT_EQ(InvalidTiles(full.display), 4);
    EXPECT_EQ(InvalidTiles(small.display), 1);
    EXPECT_EQ(InvalidTiles(full.working), 0);
    EXPECT_EQ(InvalidTiles(print), 0);

    // One stale working tile makes everything converted from it stale.
    full.display->GetTileArray().ValidateAll();
    small.display->GetTileArray().ValidateAll();
    // A single stale tile of four. The derived pixmaps must lose all their tiles, not just the one
    // at the same index.
    full.working->GetTileArray()[2]->Invalidate();
    image.InvalidatePixmaps(ZF_PIXMAP_YCBCR444_8);  // no such pixmap: propagation only
    EXPECT_EQ(InvalidTiles(full.display), 4);
    EXPECT_EQ(InvalidTiles(print), 4);
    EXPECT_EQ(InvalidTiles(full.working), 1) << "the stale pixmap itself is not widened";
    EXPECT_EQ(InvalidTiles(small.display), 0) << "another level's chain is complete";

    // Only pixmaps with a source are invalidated, since they can be converted again; an original
    // has nothing to be rebuilt from.
    image.InvalidateAll();
    EXPECT_EQ(InvalidTiles(full.raw), 0) << "originals are never invalidated";
    EXPECT_EQ(InvalidTiles(small.raw), 0);
    EXPECT_EQ(InvalidTiles(full.working), 4);
    EXPECT_EQ(InvalidTiles(small.working), 1);
    EXPECT_EQ(InvalidTiles(small.display), 1);
}

TEST(ZfImage, ColorSpaceOfATypeAtEveryLevel) {
    ZfImage image;
    RawChain full(image, 3, 8, 8);
    RawChain small(image, 0, 4, 4);
    image.SetPixmapColorSpace(ZF_PIXMAP_DISPLAY, ZF_COLORSPACE_ADOBE_RGB);
    EXPECT_EQ(full.display->GetColorSpace(), ZF_COLORSPACE_ADOBE_RGB);
    EXPECT_EQ(small.display->GetColorSpace(), ZF_COLORSPACE_ADOBE_RGB);
    // The working pixmap keeps its sRGB setting: the change goes to the named type at each level
    // and not up the chain.
    EXPECT_EQ(full.working->GetColorSpace(), ZF_COLORSPACE_SRGB);
}

TEST(ZfImage, ShareThenUnshareWithNewChains) {
    ZfImage image, pane;
    RawChain full(image, 3, 128, 64);
    RawChain small(image, 1, 32, 32);
    // Print hangs off the working pixmap beside display. Display is the leaf of the level, so
    // print lies outside the chain that Unshare rebuilds.
    XpSharedPtr<ZfPixmap> print = Pixmap(ZF_PIXMAP_PRINT, 128, 64, full.working);
    image.AddPixmap(print, 3);
    // Different channels, bins and counts for the two histograms, so that a mix-up of image and
    // selection data would show.
    image.GetHistogram(ZfImage::kGreen).m_bins[7] = 70;
    image.GetSelectionHistogram(ZfImage::kLuminance).m_bins[1] = 11;
    XpSharedPtr<ZfTransaction> convert(new ZfTransaction(XpSharedPtr<ZfDocument>(), 1));
    XpSharedPtr<ZfTransaction> histogram(new ZfTransaction(XpSharedPtr<ZfDocument>(), 2));
    image.SetConvertTransaction(convert);
    image.SetHistogramTransaction(histogram);
    image.GetDevelopmentParameters().SetName(XpString("shared set"));

    image.ShareWith(&pane);
    EXPECT_TRUE(image.IsShared());
    EXPECT_TRUE(pane.IsShared());
    // Sharing hands over the same pixmap objects, not copies, at both levels.
    EXPECT_EQ(pane.GetPixmap(ZF_PIXMAP_DISPLAY, 3), full.display);
    EXPECT_EQ(pane.GetPixmap(ZF_PIXMAP_WJX, 1), small.raw);
    EXPECT_EQ(Str(pane.GetImageRect(ZF_PIXMAP_DISPLAY, 3)), "(0, 0, 128, 64)");
    EXPECT_EQ(pane.GetHistogram(ZfImage::kGreen).m_bins[7], 70u);
    EXPECT_EQ(pane.GetSelectionHistogram(ZfImage::kLuminance).m_bins[1], 11u);
    EXPECT_EQ(pane.GetConvertTransaction(), convert);
    EXPECT_EQ(pane.GetHistogramTransaction(), histogram);
    EXPECT_EQ(std::string(pane.GetDevelopmentParameters().GetName().c_str()), "shared set");

    ZfImage third;
    image.ShareWith(&third);
    EXPECT_FALSE(third.HasLevel(3)) << "an image with a partner shares no further";
    EXPECT_FALSE(third.IsShared());

    // Argument 0 asks for new chains. The link is cut on both sides, but only the image that calls
    // Unshare gives up its transactions and gets new derived pixmaps.
    pane.Unshare(0);
    EXPECT_FALSE(pane.IsShared());
    EXPECT_FALSE(image.IsShared());
    EXPECT_EQ(pane.GetConvertTransaction().get(), nullptr);
    EXPECT_EQ(pane.GetHistogramTransaction().get(), nullptr);
    EXPECT_EQ(image.GetConvertTransaction(), convert) << "the partner keeps its transactions";

    for (int level : {3, 1}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const XpSharedPtr<ZfPixmap> raw = image.GetPixmap(ZF_PIXMAP_WJX, level);
        const XpSharedPtr<ZfPixmap> oldWorking = image.GetPixmap(ZF_PIXMAP_CRCBY444_16, level);
        const XpSharedPtr<ZfPixmap> oldDisplay = image.GetPixmap(ZF_PIXMAP_DISPLAY, level);
        // The pane's working and display pixmaps must be new objects linked to each other, with
        // the chain ending at the raw pixmap both images still hold.
        const XpSharedPtr<ZfPixmap> working = pane.GetPixmap(ZF_PIXMAP_CRCBY444_16, level);
        const XpSharedPtr<ZfPixmap> display = pane.GetPixmap(ZF_PIXMAP_DISPLAY, level);
        EXPECT_EQ(pane.GetPixmap(ZF_PIXMAP_WJX, level), raw) << "originals stay shared";
        ASSERT_NE(working.get(), nullptr);
        ASSERT_NE(display.get(), nullptr);
        EXPECT_NE(working, oldWorking);
        EXPECT_NE(display, oldDisplay);
        EXPECT_EQ(display->GetConvertSource(), working);
        EXPECT_EQ(working->GetConvertSource(), raw);
        // The new pixmaps have not been converted yet, so all their tiles must start stale: at
        // level 3, 128 x 64 in cells of 64 makes 2 tiles, and at level 1 there is 1.
        EXPECT_EQ(InvalidTiles(working), int(working->GetTileArray().size()));
        EXPECT_EQ(InvalidTiles(display), int(display->GetTileArray().size()));
        EXPECT_EQ(display->GetResolution(), level);
        // The partner's chain is untouched.
        EXPECT_EQ(oldDisplay->GetConvertSource(), oldWorking);
        EXPECT_EQ(InvalidTiles(oldDisplay), 0);
    }
    EXPECT_EQ(pane.GetPixmap(ZF_PIXMAP_PRINT, 3), print) << "off the leaf's chain: still shared";

    pane.Unshare(0);  // no partner: nothing
    EXPECT_EQ(pane.GetPixmap(ZF_PIXMAP_DISPLAY, 3)->GetConvertSource(), pane.GetPixmap(ZF_PIXMAP_CRCBY444_16, 3));
}

TEST(ZfImage, UnshareKeepingChainsAndAPartnerThatGoesFirst) {
    ZfImage image;
    RawChain chain(image, 3, 8, 8);
    {
        ZfImage pane;
        image.ShareWith(&pane);
        // Argument 1 cuts the link but leaves the pane with the very same derived pixmaps.
        pane.Unshare(1);
        EXPECT_EQ(pane.GetPixmap(ZF_PIXMAP_DISPLAY, 3), chain.display);
        EXPECT_EQ(pane.GetPixmap(ZF_PIXMAP_CRCBY444_16, 3), chain.working);
        EXPECT_FALSE(image.IsShared());
        // Shares once more, which works only if the first link was fully cut, and then lets the
        // pane go out of scope while still linked.
        image.ShareWith(&pane);
        EXPECT_TRUE(image.IsShared());
    }
    EXPECT_FALSE(image.IsShared()) << "a destroyed partner leaves no link behind";
    // The link must be gone by now, or this call would reach into the destroyed pane. Without a
    // partner even argument 0 builds no new chain.
    image.Unshare(0);
    EXPECT_EQ(image.GetPixmap(ZF_PIXMAP_DISPLAY, 3), chain.display);
}

// Converters on eight threads add the counts of their tiles at once.
TEST(ZfImage, ParallelTileCountsAddUpExactly) {
    ZfImage image;
    const int threads = 8, tilesPerThread = 400;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop variable changes while workers
        // run. The image is captured by reference and outlives them, as they are joined below.
        workers.emplace_back([&image, t] {
            // Each worker fills its own tile counts once and adds them 400 times, so the image's
            // totals are the only data the threads write in common.
            XpHistogram tile[ZfImage::kChannelCount];
            for (int c = 0; c < ZfImage::kChannelCount; ++c)
                for (unsigned b = 0; b < XpHistogram::kBinCount; ++b) tile[c].m_bins[b] = unsigned(1 + c + t) * (b % 5);
            for (int i = 0; i < tilesPerThread; ++i) {
                image.AddHistogramCounts(tile);
                image.AddSelectionHistogramCounts(tile);
            }
        });
    }
    // Totals are read only after every worker has finished.
    for (std::thread& w : workers) w.join();
    int wrong = 0;
    for (int c = 0; c < ZfImage::kChannelCount; ++c) {
        for (unsigned b = 0; b < XpHistogram::kBinCount; ++b) {
            uint32_t expected = 0;
            // In channel 0, bin 1, the eight threads contribute 1 + 2 + ... + 8 = 36 per round, so
            // 36 * 400 = 14400. A single lost addition would make the total fall short.
            for (int t = 0; t < threads; ++t) expected += unsigned(1 + c + t) * (b % 5) * tilesPerThread;
            // Mismatches are counted and checked once, so a failure does not print a message for
            // every bin.
            wrong += image.GetHistogram(c).m_bins[b] != expected;
            wrong += image.GetSelectionHistogram(c).m_bins[b] != expected;
        }
    }
    EXPECT_EQ(wrong, 0);
    image.ClearHistograms();
    EXPECT_EQ(image.GetHistogram(ZfImage::kBlue).GetSum(0, 256), 0u);
    // Clearing the image histograms must leave the selection histograms alone; they have a call of
    // their own.
    EXPECT_NE(image.GetSelectionHistogram(ZfImage::kBlue).GetSum(0, 256), 0u);
    image.ClearSelectionHistograms();
    EXPECT_EQ(image.GetSelectionHistogram(ZfImage::kBlue).GetSum(0, 256), 0u);
}

} // namespace
