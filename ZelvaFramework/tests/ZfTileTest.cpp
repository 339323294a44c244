#include "ZfPixmap.h"
#include "ZfTile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::vector<XpRect> RectsOf(const ZfTileArray& tiles) {
    std::vector<XpRect> rects;
    for (const XpSharedPtr<ZfTile>& t : tiles) rects.push_back(t->GetRect());
    return rects;
}

std::string Describe(const std::vector<XpRect>& rects) {
    std::string s;
    for (const XpRect& r : rects)
        s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom) + ") ";
    return s;
}

XpSharedPtr<ZfPixmap> StoredPixmap(int type, int width, int height) {
    XpSharedPtr<ZfPixmap> p = ZfCreatePixmap(type);
    EXPECT_EQ(p->Create(width, height), 0);
    return p;
}

struct LayoutCase {
    const char* name;
    int width, height, tileW, tileH, margin;
    std::vector<XpRect> expected;
};

TEST(ZfBuildTileArray, GridsInRowOrderClippedToTheMargin) {
    const std::vector<LayoutCase> cases = {
        {"700x500 by 320, no margin", 700, 500, 320, 320, 0,
         {{0, 0, 320, 320}, {320, 0, 640, 320}, {640, 0, 700, 320},
          {0, 320, 320, 500}, {320, 320, 640, 500}, {640, 320, 700, 500}}},
        {"700x500 by 320, margin 8", 700, 500, 320, 320, 8,
         {{8, 8, 320, 320}, {320, 8, 640, 320}, {640, 8, 692, 320},
          {8, 320, 320, 492}, {320, 320, 640, 492}, {640, 320, 692, 492}}},
        {"100x60 by 50x30, margin 8", 100, 60, 50, 30, 8,
         {{8, 8, 50, 30}, {50, 8, 92, 30}, {8, 30, 50, 52}, {50, 30, 92, 52}}},
        // Only the middle cell reaches into the usable area; cells wholly in
        // the margin still give a (zero) tile.
        {"24x24 by 8, margin 8", 24, 24, 8, 8, 8,
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
          {0, 0, 0, 0}, {8, 8, 16, 16}, {0, 0, 0, 0},
          {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"one tile larger than the pixmap", 10, 7, 320, 320, 0, {{0, 0, 10, 7}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        XpSharedPtr<ZfPixmap> pixmap = StoredPixmap(ZF_PIXMAP_CRCBY444_16, c.width, c.height);
        ZfTileArray tiles;
        ASSERT_EQ(ZfBuildTileArray(pixmap, XpSize(c.tileW, c.tileH), tiles, c.margin), 0);
        EXPECT_EQ(Describe(RectsOf(tiles)), Describe(c.expected));
        EXPECT_FALSE(tiles.AreAllTilesValid());
        for (const XpSharedPtr<ZfTile>& t : tiles) EXPECT_EQ(t->GetPixmap().Promote(), pixmap);
    }
}

TEST(ZfBuildTileArray, RefusalsLeaveTheArrayAlone) {
    XpSharedPtr<ZfPixmap> pixmap = StoredPixmap(ZF_PIXMAP_RGB_8, 64, 64);
    ZfTileArray tiles;
    ASSERT_EQ(ZfBuildTileArray(pixmap, XpSize(32, 32), tiles, 0), 0);
    ASSERT_EQ(tiles.size(), 4u);

    EXPECT_EQ(ZfBuildTileArray(XpSharedPtr<ZfPixmap>(), XpSize(32, 32), tiles, 0), 0x8402);
    EXPECT_NE(ZfBuildTileArray(pixmap, XpSize(0, 32), tiles, 0), 0);
    EXPECT_EQ(tiles.size(), 4u);

    // Rebuilding replaces the old tiles.
    ASSERT_EQ(ZfBuildTileArray(pixmap, XpSize(64, 16), tiles, 0), 0);
    EXPECT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[3]->GetRect(), XpRect(0, 48, 64, 64));
}

// A 2 x 2 grid of 10 x 10 tiles over a 20 x 20 pixmap.
class ZfTileArrayRules : public ::testing::Test {
protected:
    void SetUp() override {
        pixmap = StoredPixmap(ZF_PIXMAP_RGB_8, 20, 20);
        ASSERT_EQ(ZfBuildTileArray(pixmap, XpSize(10, 10), tiles, 0), 0);
    }
    std::vector<bool> Flags() const {
        std::vector<bool> f;
        for (const XpSharedPtr<ZfTile>& t : tiles) f.push_back(t->IsValid());
        return f;
    }
    XpSharedPtr<ZfPixmap> pixmap;
    ZfTileArray tiles;
};

TEST_F(ZfTileArrayRules, ValidateNeedsTheWholeTileInvalidateAnyOverlap) {
    // Covers tile 0 wholly and tile 1 partly; touches tiles 2 and 3 only
    // along their top edge (no area).
    const XpRect partly(0, 0, 15, 10);
    tiles.ValidateRect(partly);
    EXPECT_EQ(Flags(), (std::vector<bool>{true, false, false, false}));
    EXPECT_TRUE(tiles.AreTilesValidIn(XpRect(0, 0, 10, 10)));
    EXPECT_FALSE(tiles.AreTilesValidIn(partly));

    tiles.ValidateAll();
    tiles.InvalidateRect(partly);
    EXPECT_EQ(Flags(), (std::vector<bool>{false, false, true, true}));
    EXPECT_TRUE(tiles.AreTilesValidIn(XpRect(0, 10, 20, 20)));
    EXPECT_FALSE(tiles.AreAllTilesValid());

    tiles.InvalidateAll();
    EXPECT_EQ(Flags(), (std::vector<bool>{false, false, false, false}));
    // No tile overlaps an area outside the grid: nothing there is invalid.
    EXPECT_TRUE(tiles.AreTilesValidIn(XpRect(20, 0, 30, 10)));
}

TEST_F(ZfTileArrayRules, GetTilesInSharesTheOverlappingTiles) {
    ZfTileArray some = tiles.GetTilesIn(XpRect(5, 5, 15, 10));
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(some[0], tiles[0]);
    EXPECT_EQ(some[1], tiles[1]);
    some.ValidateAll();
    EXPECT_EQ(Flags(), (std::vector<bool>{true, true, false, false}));
    EXPECT_TRUE(tiles.GetTilesIn(XpRect(10, 10, 10, 20)).empty()) << "a rectangle without area";
}

TEST_F(ZfTileArrayRules, FindTileAtTreatsRightAndBottomEdgesAsOutside) {
    struct {
        long x, y;
        int index;  // -1: none
    } points[] = {{0, 0, 0}, {9, 9, 0}, {10, 0, 1}, {0, 10, 2}, {19, 19, 3}, {20, 5, -1}, {5, 20, -1}, {-1, 0, -1}};
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        XpSharedPtr<ZfTile> found = tiles.FindTileAt(XpPointTemplate<long>(p.x, p.y));
        if (p.index < 0)
            EXPECT_EQ(found.get(), nullptr);
        else
            EXPECT_EQ(found, tiles[size_t(p.index)]);
    }
    EXPECT_TRUE(ZfTileArray().AreAllTilesValid());
    EXPECT_EQ(ZfTileArray().FindTileAt(XpPointTemplate<long>(0, 0)).get(), nullptr);
}

TEST(ZfTileLayouts, CopyMakesNewInvalidTilesOfTheNewOwner) {
    XpSharedPtr<ZfPixmap> first = StoredPixmap(ZF_PIXMAP_RGB_8, 30, 20);
    XpSharedPtr<ZfPixmap> second = StoredPixmap(ZF_PIXMAP_RGB_8, 30, 20);
    ZfTileArray from, to;
    ASSERT_EQ(ZfBuildTileArray(first, XpSize(16, 16), from, 0), 0);
    from.ValidateAll();
    ASSERT_TRUE(ZfCopyTileArray(second, from, to));
    EXPECT_EQ(Describe(RectsOf(to)), Describe(RectsOf(from)));
    for (size_t i = 0; i < to.size(); ++i) {
        EXPECT_NE(to[i], from[i]);
        EXPECT_FALSE(to[i]->IsValid());
        EXPECT_EQ(to[i]->GetPixmap().Promote(), second);
    }
    // Copying an array onto itself re-makes its tiles in place.
    ASSERT_TRUE(ZfCopyTileArray(second, to, to));
    EXPECT_EQ(Describe(RectsOf(to)), Describe(RectsOf(from)));
}

TEST(ZfTileLayouts, RotateUsesTheQuarterTurnMappingOfTheOldFrame) {
    XpSharedPtr<ZfPixmap> pixmap = StoredPixmap(ZF_PIXMAP_DISPLAY, 700, 500);
    ZfTileArray tiles;
    tiles.push_back(XpSharedPtr<ZfTile>(new ZfTile(pixmap, XpRect(640, 0, 700, 320))));
    tiles[0]->Validate();

    ZfRotateTileArray(tiles, 700, 500, 0);
    EXPECT_EQ(tiles[0]->GetRect(), XpRect(640, 0, 700, 320));
    ZfRotateTileArray(tiles, 700, 500, 1);
    EXPECT_EQ(tiles[0]->GetRect(), XpRect(0, 0, 320, 60));
    EXPECT_TRUE(tiles[0]->IsValid()) << "validity is kept";
    // Back in the turned 500 x 700 frame by three more quarter turns.
    ZfRotateTileArray(tiles, 500, 700, 3);
    EXPECT_EQ(tiles[0]->GetRect(), XpRect(640, 0, 700, 320));
}

TEST(ZfTile, PromotionAfterTheLastReleaseIsEmpty) {
    XpSharedPtr<ZfPixmap> pixmap = ZfCreatePixmap(ZF_PIXMAP_CRCBY444_16);
    XpSharedPtr<ZfTile> tile(new ZfTile(pixmap, XpRect(0, 0, 1, 1)));
    EXPECT_EQ(tile->GetPixmap().Promote(), pixmap);
    pixmap = XpSharedPtr<ZfPixmap>();
    EXPECT_EQ(tile->GetPixmap().Promote().get(), nullptr);
    EXPECT_EQ(tile->GetRect(), XpRect(0, 0, 1, 1)) << "the tile itself lives on";
}

TEST(ZfTile, GenerationCheckRefusesAValidationAfterAnInvalidation) {
    XpSharedPtr<ZfPixmap> pixmap = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
    ZfTile tile(pixmap, XpRect(0, 0, 4, 4));

    const uint64_t started = tile.GetGeneration();
    tile.Invalidate();  // new settings arrive while the conversion runs
    EXPECT_FALSE(tile.ValidateIfGeneration(started));
    EXPECT_FALSE(tile.IsValid());

    const uint64_t restarted = tile.GetGeneration();
    EXPECT_NE(restarted, started);
    EXPECT_TRUE(tile.ValidateIfGeneration(restarted));
    EXPECT_TRUE(tile.IsValid());
    EXPECT_EQ(tile.GetGeneration(), restarted) << "validating starts no new generation";

    // A plain Validate and a second invalidation.
    tile.Invalidate();
    EXPECT_FALSE(tile.IsValid());
    tile.Validate();
    EXPECT_TRUE(tile.IsValid());
    EXPECT_FALSE(tile.ValidateIfGeneration(restarted));
}

// A tile's claim is held by one writer alone or shared by readers; each
// Release gives back one claim of either kind.
TEST(ZfTile, AClaimIsHeldAloneOrSharedNeverBoth) {
    XpSharedPtr<ZfPixmap> pixmap = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
    ZfTile tile(pixmap, XpRect(0, 0, 4, 4));
    enum Op { kAlone, kShared, kRelease };
    struct Step {
        Op op;
        bool expected;  // what a try answers (kRelease: ignored)
    } const steps[] = {
        {kAlone, true},  {kAlone, false},  {kShared, false}, {kRelease, true}, {kShared, true}, {kShared, true},
        {kAlone, false}, {kRelease, true}, {kAlone, false},  {kRelease, true}, {kAlone, true},  {kRelease, true},
        {kShared, true}, {kRelease, true}, {kAlone, true},   {kRelease, true},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& step = steps[i];
        if (step.op == kRelease) {
            tile.Release();
        } else {
            EXPECT_EQ(step.op == kAlone ? tile.TryClaim() : tile.TryClaimShared(), step.expected) << "step " << i;
        }
    }
}

// A writer waiting for the claim gets it only once both readers have given
// theirs back, and sees what was written before.
TEST(ZfTile, AWaitingClaimIsTakenOnlyAfterTheLastRelease) {
    XpSharedPtr<ZfPixmap> pixmap = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
    ZfTile tile(pixmap, XpRect(0, 0, 4, 4));
    ASSERT_TRUE(tile.TryClaimShared());
    ASSERT_TRUE(tile.TryClaimShared());
    int released = 0;  // written by the holders, read by the writer once it holds the claim
    std::thread writer([&] {
        tile.Claim();
        EXPECT_EQ(released, 2);
        tile.Release();
    });
    released = 1;
    tile.Release();
    released = 2;
    tile.Release();
    writer.join();
    EXPECT_TRUE(tile.TryClaim());
    tile.Release();
}

// A worker reads the generation, then validates conditionally while the
// controller side invalidates the tile at the same moment. Whichever comes
// first, the tile must end each round invalid: validated before the
// invalidation, it is cleared by it; validated after, the generation no
// longer matches.
TEST(ZfTileStress, ConditionalValidationNeverOutlivesAnInvalidation) {
    XpSharedPtr<ZfPixmap> pixmap = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
    ZfTile tile(pixmap, XpRect(0, 0, 4, 4));
    const int rounds = 5000;
    std::atomic<int> ready{-1};  // round whose generation the worker has read
    std::atomic<int> done{-1};   // round whose validation attempt is over
    std::atomic<int> checked{-1};  // round the controller side has checked
    std::vector<char> validated(rounds, 0);

    // Each side yields while it waits for the other: with more runnable
    // threads than processors, a bare spin kept the other side off its
    // processor for a whole time slice, every round.
    std::thread worker([&] {
        for (int r = 0; r < rounds; ++r) {
            while (checked.load() != r - 1) std::this_thread::yield();
            const uint64_t g = tile.GetGeneration();
            ready.store(r);
            for (volatile int spin = 0; spin < (r * 13) % 64; ++spin) {
            }
            validated[size_t(r)] = tile.ValidateIfGeneration(g) ? 1 : 0;
            done.store(r);
        }
    });
    int validRounds = 0;
    for (int r = 0; r < rounds; ++r) {
        while (ready.load() != r) std::this_thread::yield();
        for (volatile int spin = 0; spin < (r * 7) % 64; ++spin) {
        }
        tile.Invalidate();
        while (done.load() != r) std::this_thread::yield();
        if (tile.IsValid()) ++validRounds;
        checked.store(r);
    }
    worker.join();
    EXPECT_EQ(validRounds, 0) << "rounds that ended with a stale validation";
    int early = 0;
    for (char v : validated) early += v;
    RecordProperty("ValidatedBeforeTheInvalidation", early);
}

// A pixmap that records its own destruction.
class ProbePixmap : public ZfPixmap {
public:
    explicit ProbePixmap(std::atomic<int>* destroyed) : m_destroyed(destroyed) {}
    ~ProbePixmap() override {
        alive = false;
        m_destroyed->fetch_add(1);
    }
    int GetType() const override { return 0; }
    XpSharedPtr<ZfPixmap> Clone() const override { return XpSharedPtr<ZfPixmap>(); }
    int CreatePixelStore() override { return XP_E_GENERIC; }
    bool alive = true;

private:
    std::atomic<int>* m_destroyed;
};

// A converter promotes its tile's pixmap while the controller drops the last
// strong reference: it gets either the live pixmap or an empty pointer, and
// the pixmap is deleted exactly once.
TEST(ZfTileStress, PromotionRacingTheLastReleaseNeverRevivesThePixmap) {
    const int rounds = 4000;
    std::atomic<int> destroyed{0};
    std::atomic<int> published{-1};
    std::atomic<int> finished{-1};
    ZfTile* tileSlot = nullptr;
    std::vector<char> sawLive(rounds, 1);

    // The waits yield, as in the test above.
    std::thread converter([&] {
        for (int r = 0; r < rounds; ++r) {
            while (published.load() < r) std::this_thread::yield();
            {
                XpSharedPtr<ZfPixmap> p = tileSlot->GetPixmap().Promote();
                if (p.get() != nullptr) sawLive[size_t(r)] = static_cast<ProbePixmap*>(p.get())->alive;
            }
            finished.store(r);
        }
    });
    int badRounds = 0;
    for (int r = 0; r < rounds; ++r) {
        auto* strong = new XpSharedPtr<ZfPixmap>(new ProbePixmap(&destroyed));
        XpSharedPtr<ZfTile> tile(new ZfTile(*strong, XpRect(0, 0, 1, 1)));
        tileSlot = tile.get();
        published.store(r);
        for (volatile int spin = 0; spin < (r * 7) % 200; ++spin) {
        }
        delete strong;
        while (finished.load() < r) std::this_thread::yield();
        if (!sawLive[size_t(r)] || destroyed.load() != r + 1) ++badRounds;
        EXPECT_EQ(tile->GetPixmap().Promote().get(), nullptr);
    }
    converter.join();
    EXPECT_EQ(badRounds, 0) << "rounds that revived a pixmap or deleted it twice";
}

} // namespace
