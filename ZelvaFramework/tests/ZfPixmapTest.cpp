/*
 * Drives pixmaps through their whole life: the factory makes one without a store, Create gives it
 * pixels, and Clone, the convert-source link and Rotate then act on it. The turning tests number
 * the pixels first, so that any pixel found later tells where it came from. Tiles are turned along
 * with the pixels, and their rectangles and valid flags are checked against the unturned ones. The
 * last test caps a child process's address space, so that a turn cannot get its new store, and
 * reports back through the child's exit code.
 */
#include "ZfPixmap.h"
#include "ZfPixmapCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#include "XpTestSupport.h"

namespace {

// Steps by the plane's row bytes, not by width * 4, so padded rows would be read correctly too.
// The fixed 4 bytes per pixel fit the ZfPixmapCache types only, and the pixmap must have a store:
// nothing here checks for null or for the range of x and y.
uint32_t PixelAt(const ZfPixmap& p, int x, int y) {
    const int rowBytes = p.GetPixelStore()->GetPlane(0)->GetRowBytes();
    uint32_t v;
    std::memcpy(&v, p.GetBuffer() + size_t(y) * size_t(rowBytes) + size_t(x) * 4, 4);
    return v;
}

// The writing half of PixelAt, with the same address sum and the same preconditions. Both copy the
// value with memcpy, so the buffer needs no particular alignment.
void SetPixel(ZfPixmap& p, int x, int y, uint32_t v) {
    const int rowBytes = p.GetPixelStore()->GetPlane(0)->GetRowBytes();
    std::memcpy(p.GetBuffer() + size_t(y) * size_t(rowBytes) + size_t(x) * 4, &v, 4);
}

// Every pixel gets its own value: its index in the unturned image.
void Number(ZfPixmap& p) {
    // The value y * width + x can be undone: in an image 3 wide, 5 came from x = 5 % 3 = 2 and y =
    // 5 / 3 = 1. The random test relies on this to find the old place of a turned pixel.
    for (int y = 0; y < p.GetHeight(); ++y)
        for (int x = 0; x < p.GetWidth(); ++x) SetPixel(p, x, y, uint32_t(y * p.GetWidth() + x));
}

// One row of the type table. A bytesPerPixel of 4 also marks the ZfPixmapCache types, and the test
// picks its display image checks by it.
struct Expected {
    int type;
    const std::type_info* cls;  // null: no pixmap
    int bytesPerPixel;
};

TEST(ZfCreatePixmap, EveryTypeCodeAndItsStore) {
    const Expected table[] = {
        {0, nullptr, 0},
        {1, &typeid(ZfPixmapRGB_8), 3},
        {2, &typeid(ZfPixmapRGB_16), 6},
        {3, &typeid(ZfPixmapCrCbY444_16), 6},
        {4, &typeid(ZfPixmapYCbCr444_8), 3},
        {5, nullptr, 0},
        {6, &typeid(ZfPixmapWJX), 2},
        {7, &typeid(ZfPixmapCache), 4},
        {8, &typeid(ZfPixmapCache), 4},
        {9, &typeid(ZfPixmapCache), 4},
        {10, &typeid(ZfPixmapCache), 4},
        {11, nullptr, 0},
        {-1, nullptr, 0},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE("type " + std::to_string(e.type));
        XpSharedPtr<ZfPixmap> p = ZfCreatePixmap(e.type);
        // A code without a class gives a null pointer, not a default pixmap, so callers have to
        // check the result.
        if (e.cls == nullptr) {
            EXPECT_EQ(p.get(), nullptr);
            continue;
        }
        ASSERT_NE(p.get(), nullptr);
        // typeid on the dereferenced pointer yields the class of the object itself, not the
        // ZfPixmap the pointer is declared with.
        EXPECT_EQ(typeid(*p), *e.cls);
        EXPECT_EQ(p->GetType(), e.type);
        EXPECT_EQ(p->GetPixelStore(), nullptr) << "the factory makes no store";
        EXPECT_EQ(p->GetBuffer(), nullptr);
        EXPECT_EQ(p->GetWidth(), 0);

        ASSERT_EQ(p->Create(5, 3), 0);
        EXPECT_EQ(p->GetWidth(), 5);
        EXPECT_EQ(p->GetHeight(), 3);
        ASSERT_NE(p->GetPixelStore(), nullptr);
        EXPECT_EQ(p->GetPixelStore()->GetBitsPerPixel(0), e.bytesPerPixel * 8);
        // Rows are packed without padding: 5 pixels of 3 bytes give 15 bytes, not a rounded-up 16.
        EXPECT_EQ(p->GetPixelStore()->GetPlane(0)->GetRowBytes(), 5 * e.bytesPerPixel);
        EXPECT_EQ(p->GetBuffer(), p->GetPixelStore()->GetBuffer());
        EXPECT_EQ(p->GetPixelStore()->GetNSImage() != nullptr, e.bytesPerPixel == 4)
            << "only the display kind is backed by a display image";
        if (e.bytesPerPixel == 4) {
            // The cast relies on the table, where the rows with 4 bytes per pixel are the ones of
            // class ZfPixmapCache.
            EXPECT_EQ(static_cast<ZfPixmapCache*>(p.get())->m_private, nullptr);
        }
    }
}

TEST(ZfPixmap, NewPixmapDefaultsAndLinks) {
    XpSharedPtr<ZfPixmap> p = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
    EXPECT_EQ(p->GetResolution(), 3);
    EXPECT_EQ(p->GetRotateDirection(), 0);
    EXPECT_EQ(p->GetColorSpace(), ZF_COLORSPACE_SRGB);
    EXPECT_TRUE(p->IsOriginal());
    EXPECT_TRUE(p->GetTileArray().empty());

    XpSharedPtr<ZfPixmap> source = ZfCreatePixmap(ZF_PIXMAP_CRCBY444_16);
    p->SetConvertSource(source);
    EXPECT_FALSE(p->IsOriginal());
    EXPECT_EQ(p->GetConvertSource(), source);
    // One count is the local pointer, the other the link inside p.
    EXPECT_EQ(source.UseCount(), 2) << "the link holds the source";
    // Re-setting the same source keeps it alive throughout.
    p->SetConvertSource(p->GetConvertSource());
    EXPECT_EQ(source.UseCount(), 2);
    // An empty pointer removes the link. The pixmap counts as an original again, and the source is
    // back to its one local owner.
    p->SetConvertSource(XpSharedPtr<ZfPixmap>());
    EXPECT_TRUE(p->IsOriginal());
    EXPECT_EQ(source.UseCount(), 1);
}

TEST(ZfPixmap, CreateFailureLeavesNoStore) {
    XpSharedPtr<ZfPixmap> p = ZfCreatePixmap(ZF_PIXMAP_RGB_16);
    ASSERT_EQ(p->Create(8, 8), 0);
    // A reference to the pixmap's own array, so the size check after the failing Create sees what
    // that call did to it. 8 x 8 pixels in 4 x 4 tiles make 2 x 2 = 4 tiles.
    ZfTileArray& tiles = p->GetTileArray();
    ASSERT_EQ(ZfBuildTileArray(p, XpSize(4, 4), tiles, 0), 0);

    // The pixmap held a valid 8 x 8 store before this call. A refused size drops that store as
    // well, so after a failure the old picture is gone and GetPixelStore has to be checked.
    EXPECT_EQ(p->Create(0, 8), 0x8401);
    EXPECT_EQ(p->GetPixelStore(), nullptr);
    EXPECT_EQ(p->GetWidth(), 0);
    EXPECT_EQ(tiles.size(), 4u) << "Create leaves the tiles alone";

    // A failed Create does not spoil the pixmap; the next good size works.
    ASSERT_EQ(p->Create(2, 3), 0);
    EXPECT_EQ(p->GetWidth(), 2);
    p->ReleasePixelStore();
    EXPECT_EQ(p->GetPixelStore(), nullptr);
}

TEST(ZfPixmap, CloneCopiesPixelsAndLinksWithEveryTileInvalid) {
    for (int type : {1, 2, 3, 4, 6, 7, 10}) {
        SCOPED_TRACE("type " + std::to_string(type));
        XpSharedPtr<ZfPixmap> source = ZfCreatePixmap(ZF_PIXMAP_CRCBY444_16);
        XpSharedPtr<ZfPixmap> p = ZfCreatePixmap(type);
        ASSERT_EQ(p->Create(50, 10), 0);
        const int bytes = p->GetPixelStore()->GetBufferSize();
        // Neighbouring bytes differ and the values wrap at 256: byte 0 holds 7, byte 8 holds 255,
        // byte 9 holds 30. A copy that is shifted or left blank cannot match.
        for (int i = 0; i < bytes; ++i) p->GetBuffer()[i] = static_cast<unsigned char>(i * 31 + 7);
        ASSERT_EQ(ZfBuildTileArray(p, XpSize(10, 10), p->GetTileArray(), 0), 0);
        // With every source tile valid, an invalid tile in the copy can only be the doing of
        // Clone.
        p->GetTileArray().ValidateAll();
        p->SetConvertSource(source);
        p->SetResolution(1);
        p->SetRotateDirection(2);
        p->SetColorSpace(ZF_COLORSPACE_ADOBE_RGB);

        XpSharedPtr<ZfPixmap> copy = p->Clone();
        ASSERT_NE(copy.get(), nullptr);
        EXPECT_EQ(typeid(*copy), typeid(*p));
        EXPECT_EQ(copy->GetType(), type);
        // The copy's five tiles lead back to it through GetPixmap().Promote(). They must not count
        // as owners, or pixmap and tiles would keep each other alive.
        EXPECT_EQ(copy.UseCount(), 1);
        EXPECT_EQ(copy->GetWidth(), 50);
        EXPECT_EQ(copy->GetHeight(), 10);
        ASSERT_EQ(copy->GetPixelStore()->GetBufferSize(), bytes);
        EXPECT_NE(copy->GetBuffer(), p->GetBuffer());
        EXPECT_EQ(std::memcmp(copy->GetBuffer(), p->GetBuffer(), size_t(bytes)), 0);

        const ZfTileArray& tiles = copy->GetTileArray();
        ASSERT_EQ(tiles.size(), 5u);
        for (size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ(tiles[i]->GetRect(), p->GetTileArray()[i]->GetRect());
            EXPECT_FALSE(tiles[i]->IsValid());
            EXPECT_EQ(tiles[i]->GetPixmap().Promote(), copy) << "the new tiles belong to the copy";
        }
        EXPECT_TRUE(p->GetTileArray().AreAllTilesValid()) << "the original's tiles are untouched";
        // The link is copied, not followed: original and copy share one source object.
        EXPECT_EQ(copy->GetConvertSource(), source);
        EXPECT_EQ(copy->GetResolution(), 1);
        EXPECT_EQ(copy->GetRotateDirection(), 2);
        EXPECT_EQ(copy->GetColorSpace(), ZF_COLORSPACE_ADOBE_RGB);
    }
    EXPECT_EQ(ZfCreatePixmap(ZF_PIXMAP_DISPLAY)->Clone().get(), nullptr) << "nothing to copy without a store";
}

TEST(ZfPixmapCache, RotateThreeByTwoExample) {
    XpSharedPtr<ZfPixmap> p = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
    ASSERT_EQ(p->Create(3, 2), 0);
    Number(*p);  // row 0: 0 1 2, row 1: 3 4 5
    ZfTileArray& tiles = p->GetTileArray();
    // Rectangles are left, top, right, bottom, with right and bottom exclusive, so the two tiles
    // cover row 0 and row 1. Only the second is validated, to show that each flag stays with its
    // own tile.
    tiles.push_back(XpSharedPtr<ZfTile>(new ZfTile(p, XpRect(0, 0, 3, 1))));
    tiles.push_back(XpSharedPtr<ZfTile>(new ZfTile(p, XpRect(0, 1, 3, 2))));
    tiles[1]->Validate();

    // One turn moves old (x, y) to (y, W - 1 - x) with the old width W = 3: (0, 0) goes to (0, 2)
    // and (2, 1) goes to (1, 0).
    p->Rotate(1);
    EXPECT_EQ(p->GetRotateDirection(), 1);
    ASSERT_EQ(p->GetWidth(), 2);
    ASSERT_EQ(p->GetHeight(), 3);
    EXPECT_EQ(PixelAt(*p, 0, 2), 0u) << "old (0, 0)";
    EXPECT_EQ(PixelAt(*p, 1, 0), 5u) << "old (2, 1)";
    const uint32_t expected[3][2] = {{2, 5}, {1, 4}, {0, 3}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(PixelAt(*p, x, y), expected[y][x]) << x << "," << y;
    // A rectangle turns into (top, W - right, bottom, W - left), so the upper row (0, 0, 3, 1)
    // becomes the left column (0, 0, 1, 3).
    EXPECT_EQ(tiles[0]->GetRect(), XpRect(0, 0, 1, 3));
    EXPECT_EQ(tiles[1]->GetRect(), XpRect(1, 0, 2, 3));
    EXPECT_FALSE(tiles[0]->IsValid());
    EXPECT_TRUE(tiles[1]->IsValid()) << "turning keeps the valid flags";
    EXPECT_NE(p->GetPixelStore()->GetNSImage(), nullptr) << "the turned store is a display image too";
}

TEST(ZfPixmapCache, RotationIsAbsolute) {
    XpSharedPtr<ZfPixmap> p = ZfCreatePixmap(ZF_PIXMAP_PRINT);
    ASSERT_EQ(p->Create(3, 2), 0);
    Number(*p);

    // The current direction: nothing happens, not even a new store.
    const XpPixmapBase* store = p->GetPixelStore();
    p->Rotate(0);
    // Four quarter turns are a whole one, so 4 means direction 0.
    p->Rotate(4);
    EXPECT_EQ(p->GetPixelStore(), store);
    EXPECT_EQ(p->GetRotateDirection(), 0);

    p->Rotate(3);  // three quarter turns: old (x, y) at (H - 1 - y, x)
    ASSERT_EQ(p->GetWidth(), 2);
    EXPECT_EQ(PixelAt(*p, 1, 0), 0u);
    EXPECT_EQ(PixelAt(*p, 0, 2), 5u);
    // The argument is the direction to end in, not an amount to add. Going from 3 to 1 takes (1 -
    // 3) & 3 = 2 quarter turns.
    p->Rotate(1);  // from 3 to 1: a half turn
    EXPECT_EQ(p->GetRotateDirection(), 1);
    ASSERT_EQ(p->GetWidth(), 2);
    EXPECT_EQ(PixelAt(*p, 0, 2), 0u) << "the same as one turn from 0";
    EXPECT_EQ(PixelAt(*p, 1, 0), 5u);
}

TEST(ZfPixmap, RotateMovesNothingOutsideTheDisplayKind) {
    for (int type : {1, 2, 3, 4, 6}) {
        SCOPED_TRACE("type " + std::to_string(type));
        XpSharedPtr<ZfPixmap> p = ZfCreatePixmap(type);
        ASSERT_EQ(p->Create(3, 2), 0);
        std::memset(p->GetBuffer(), 0x5A, size_t(p->GetPixelStore()->GetBufferSize()));
        const XpPixmapBase* store = p->GetPixelStore();
        p->Rotate(1);
        // The direction must stay 0 along with the pixels, or it would claim a turn that never
        // took place.
        EXPECT_EQ(p->GetRotateDirection(), 0);
        EXPECT_EQ(p->GetPixelStore(), store);
        EXPECT_EQ(p->GetWidth(), 3);
        EXPECT_EQ(p->GetBuffer()[0], 0x5A);
    }
    XpSharedPtr<ZfPixmap> empty = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
    empty->Rotate(1);
    EXPECT_EQ(empty->GetRotateDirection(), 0) << "a display pixmap without a store stays as it is";
}

// One quarter turn of a reference image, (x, y) -> (y, W - 1 - x); the
// larger turns are made of it.
struct Reference {
    // The pixels lie row by row without padding, so (x, y) is at y * width + x.
    int width, height;
    std::vector<uint32_t> pixels;

    // The turned image is height pixels wide, hence the factor height in the target index. In a 3
    // x 2 image old (2, 1) lands at (3 - 1 - 2) * 2 + 1 = 1, which is (1, 0). Width and height are
    // swapped after the loop because the index needs the old ones.
    void TurnOnce() {
        std::vector<uint32_t> turned(pixels.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) turned[size_t((width - 1 - x) * height + y)] = pixels[size_t(y * width + x)];
        pixels.swap(turned);
        std::swap(width, height);
    }
};

TEST(ZfPixmapCache, RandomTurnsMatchAReferenceAndTilesFollowTheirPixels) {
    // The fixed seed makes a failing trial come back on the next run.
    std::mt19937 random(20261214);
    for (int trial = 0; trial < 60; ++trial) {
        const int w0 = 1 + int(random() % 150), h0 = 1 + int(random() % 90);
        SCOPED_TRACE(std::to_string(w0) + " x " + std::to_string(h0));
        XpSharedPtr<ZfPixmap> p = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
        ASSERT_EQ(p->Create(w0, h0), 0);
        Number(*p);
        // Tile edges of 1 to 40 seldom divide the image evenly, so cut-off tiles at the right and
        // bottom are covered too.
        const XpSize tileSize(1 + int(random() % 40), 1 + int(random() % 40));
        ASSERT_EQ(ZfBuildTileArray(p, tileSize, p->GetTileArray(), 0), 0);
        // Rotate rewrites the tiles' rectangles, so the unturned ones are saved before the first
        // turn.
        std::vector<XpRect> original;
        for (const XpSharedPtr<ZfTile>& t : p->GetTileArray()) original.push_back(t->GetRect());

        Reference ref{w0, h0, {}};
        for (int i = 0; i < w0 * h0; ++i) ref.pixels.push_back(uint32_t(i));
        int direction = 0;
        for (int step = 0; step < 5; ++step) {
            const int next = int(random() % 4);
            // The mask turns a negative difference into forward turns: from 2 to 1 is -1 & 3 = 3.
            for (int k = 0; k < ((next - direction) & 3); ++k) ref.TurnOnce();
            p->Rotate(next);
            direction = next;
            ASSERT_EQ(p->GetRotateDirection(), direction);
            ASSERT_EQ(p->GetWidth(), ref.width);
            ASSERT_EQ(p->GetHeight(), ref.height);
            int wrong = 0;
            for (int y = 0; y < ref.height; ++y)
                for (int x = 0; x < ref.width; ++x)
                    if (PixelAt(*p, x, y) != ref.pixels[size_t(y * ref.width + x)]) ++wrong;
            ASSERT_EQ(wrong, 0) << "pixels off after turning to " << direction;

            // Each turned tile holds exactly the pixels of its unturned
            // rectangle: as many, and each from inside it.
            const ZfTileArray& tiles = p->GetTileArray();
            for (size_t i = 0; i < tiles.size(); ++i) {
                const XpRect& r = tiles[i]->GetRect();
                // Equal area is half of the proof. As all pixel values differ, the same number of
                // pixels, each from inside the old rectangle, must be exactly that rectangle.
                ASSERT_EQ(r.Width() * r.Height(), original[i].Width() * original[i].Height());
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x) {
                        const uint32_t v = PixelAt(*p, x, y);
                        // The value is split by the unturned width w0, whatever the present width
                        // is.
                        const XpPointTemplate<long> from(long(v % uint32_t(w0)), long(v / uint32_t(w0)));
                        ASSERT_TRUE(original[i].Contains(from)) << "tile " << i << " at " << x << "," << y;
                    }
            }
        }
    }
}

// Fault: a turn whose new store cannot be allocated must leave the pixmap
// as it was. Run in a child whose address space is capped just above what
// it already uses, so that the turned copy of a large store cannot be had.
TEST(ZfPixmapCache, RotateWithoutMemoryLeavesThePixmapUnchanged) {
#ifdef XP_TEST_UNDER_SANITIZER
    GTEST_SKIP() << "sanitizers reserve the address space that this test caps";
#else
    // The cap hits the child only. A gtest failure recorded there would never reach the parent, so
    // the child counts its failed checks and returns them as exit code.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failures = 0;
        XpSharedPtr<ZfPixmap> p = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
        // 6000 x 3000 x 4 is 72,000,000 bytes, about 69 MiB, well above the 32 MiB of room left
        // below. The store has to exist before the cap is set.
        if (p->Create(6000, 3000) != 0) _exit(100);
        SetPixel(*p, 0, 0, 0x11223344u);
        SetPixel(*p, 5999, 0, 0x55667788u);
        XpSharedPtr<ZfTile> tile(new ZfTile(p, XpRect(5000, 0, 6000, 320)));
        p->GetTileArray().push_back(tile);
        tile->Validate();
        const XpPixmapBase* store = p->GetPixelStore();

        if (!xptest::LimitAddressSpace(32ll << 20)) _exit(102);

        // Each attempt must fail and leave direction 0, so the next one starts from the same
        // state.
        for (int direction : {1, 2, 3}) {
            p->Rotate(direction);
            failures += p->GetRotateDirection() != 0;
            failures += p->GetPixelStore() != store;
            failures += p->GetWidth() != 6000 || p->GetHeight() != 3000;
            failures += PixelAt(*p, 0, 0) != 0x11223344u || PixelAt(*p, 5999, 0) != 0x55667788u;
            failures += tile->GetRect() != XpRect(5000, 0, 6000, 320) || !tile->IsValid();
        }
        // With the memory back the same pixmap turns.
        struct rlimit cap;
        if (getrlimit(RLIMIT_AS, &cap) != 0) _exit(103);
        // A process may raise its soft limit up to the hard one without privilege. This gives the
        // memory back only as long as LimitAddressSpace leaves the hard limit alone.
        cap.rlim_cur = cap.rlim_max;
        if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(103);
        p->Rotate(1);
        // Old (0, 0) moves to (0, 6000 - 1 - 0), and the tile's columns 5000 to 6000 become rows
        // 6000 - 6000 = 0 to 6000 - 5000 = 1000.
        failures += p->GetRotateDirection() != 1 || PixelAt(*p, 0, 5999) != 0x11223344u;
        failures += tile->GetRect() != XpRect(0, 0, 320, 1000);
        // An exit status carries 8 bits, so the count is held at 99, below the set-up codes. _exit
        // skips the exit handlers and stdio buffers inherited from the parent.
        _exit(failures > 99 ? 99 : failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (100 and up: set-up failed)";
#endif
}

} // namespace
