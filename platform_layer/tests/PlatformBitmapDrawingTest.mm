// Bitmap rectangles drawn into a window on a private X server and read back
// from the window: upright, the right part, in the right place, the pixels
// as they are at each draw, nothing from the row padding.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "PlatformBitmapDrawing.h"
#include "XpTestApplication.h"

namespace {

typedef std::array<unsigned char, 4> Rgba;

const Rgba kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
           kWhite = {255, 255, 255, 255}, kYellow = {255, 255, 0, 255}, kBlack = {0, 0, 0, 255},
           kMagenta = {255, 0, 255, 255};

// A 64 x 48 bitmap with quadrants red (top left), green (top right), blue
// (bottom left) and white (bottom right), rows top first, each row padded
// with 8 magenta pixels that must never show.
struct Bitmap {
    static constexpr int kWidth = 64, kHeight = 48, kRowBytes = (64 + 8) * 4;
    std::vector<unsigned char> bytes = std::vector<unsigned char>(size_t(kRowBytes) * kHeight);

    Bitmap() {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth + 8; ++x) {
                const Rgba c = x >= kWidth ? kMagenta
                               : y < kHeight / 2 ? (x < kWidth / 2 ? kRed : kGreen)
                                                 : (x < kWidth / 2 ? kBlue : kWhite);
                Set(x, y, c);
            }
        }
    }
    void Set(int x, int y, const Rgba& c) {
        for (int i = 0; i < 4; ++i) bytes[size_t(y) * kRowBytes + size_t(x) * 4 + size_t(i)] = c[size_t(i)];
    }
};

} // namespace

// Fills itself black, then draws its request: by DrawBitmapRect, or
// (reference) as the toolkit draws an image representation of the
// source's pixels into the destination, clipped to it. A second request
// (source2 into a non-empty destination2) is drawn after the first by
// DrawBitmapRect.
@interface PlatformBitmapTestView : NSView {
@public
    const Bitmap* bitmap;
    NSRect source;
    NSRect destination;
    NSRect source2;
    NSRect destination2;
    bool drawn;
    bool reference;
    NSImageInterpolation interpolation;
}
@end

@implementation PlatformBitmapTestView
- (void)drawRect:(NSRect)rect {
    (void)rect;
    [[NSColor blackColor] set];
    NSRectFill([self bounds]);
    NSGraphicsContext* context = [NSGraphicsContext currentContext];
    [context saveGraphicsState];
    [context setImageInterpolation:interpolation];
    if (!reference) {
        drawn = platform_layer::DrawBitmapRect(bitmap->bytes.data(), Bitmap::kWidth, Bitmap::kHeight,
                                               Bitmap::kRowBytes, source, destination);
    } else {
        // Whole source pixels only: the rows from the bottom one up.
        unsigned char* first = const_cast<unsigned char*>(bitmap->bytes.data()) +
                               (Bitmap::kHeight - static_cast<int>(NSMaxY(source))) * Bitmap::kRowBytes +
                               static_cast<int>(NSMinX(source)) * 4;
        NSBitmapImageRep* rep = [[[NSBitmapImageRep alloc] initWithBitmapDataPlanes:&first
                                                                         pixelsWide:static_cast<int>(NSWidth(source))
                                                                         pixelsHigh:static_cast<int>(NSHeight(source))
                                                                      bitsPerSample:8
                                                                    samplesPerPixel:4
                                                                           hasAlpha:YES
                                                                           isPlanar:NO
                                                                     colorSpaceName:NSDeviceRGBColorSpace
                                                                        bytesPerRow:Bitmap::kRowBytes
                                                                       bitsPerPixel:32] autorelease];
        drawn = [rep drawInRect:destination] == YES;
    }
    if (NSWidth(destination2) > 0) {
        drawn = platform_layer::DrawBitmapRect(bitmap->bytes.data(), Bitmap::kWidth, Bitmap::kHeight,
                                               Bitmap::kRowBytes, source2, destination2) &&
                drawn;
    }
    [context restoreGraphicsState];
}
@end

namespace {

class PlatformBitmapDrawingGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, xptest::StartApplication());
        m_window = [[NSWindow alloc] initWithContentRect:NSMakeRect(100, 100, 128, 96)
                                               styleMask:NSBorderlessWindowMask
                                                 backing:NSBackingStoreBuffered
                                                   defer:NO];
        [m_window setReleasedWhenClosed:NO];
        m_view = [[[PlatformBitmapTestView alloc] initWithFrame:NSMakeRect(0, 0, 128, 96)] autorelease];
        m_view->bitmap = &m_bitmap;
        [m_window setContentView:m_view];
        [m_window orderFront:nil];
        ASSERT_TRUE(xptest::RunUntil([&] { return [m_window isVisible]; }));
        m_readBack = [[m_view bitmapImageRepForCachingDisplayInRect:[m_view bounds]] retain];
    }
    void TearDown() override {
        [m_readBack release];
        [m_window close];
        [m_window release];
    }

    // Draws source into destination and reads the view back.
    bool Draw(NSRect source, NSRect destination) {
        m_view->source = source;
        m_view->destination = destination;
        m_view->drawn = false;
        [m_view display];
        [m_view cacheDisplayInRect:[m_view bounds] toBitmapImageRep:m_readBack];
        return m_view->drawn;
    }

    // Every byte of the view as last read back.
    std::vector<unsigned char> ReadBack() const {
        const unsigned char* data = [m_readBack bitmapData];
        return std::vector<unsigned char>(data, data + [m_readBack bytesPerRow] * [m_readBack pixelsHigh]);
    }

    // The colour read back at (x, y) of the view, y counted from the top.
    Rgba At(int x, int y) {
        NSUInteger p[5] = {0, 0, 0, 0, 0};
        [m_readBack getPixel:p atX:x y:y];
        return {static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[1]), static_cast<unsigned char>(p[2]),
                static_cast<unsigned char>([m_readBack samplesPerPixel] > 3 ? p[3] : 255)};
    }

    Bitmap m_bitmap;
    NSWindow* m_window = nil;
    PlatformBitmapTestView* m_view = nil;
    NSBitmapImageRep* m_readBack = nil;
};

TEST_F(PlatformBitmapDrawingGui, WholeBitmapIsUprightAndScaled) {
    // 64 x 48 drawn 2:1 over the whole 128 x 96 view.
    ASSERT_TRUE(Draw(NSMakeRect(0, 0, 64, 48), NSMakeRect(0, 0, 128, 96)));
    EXPECT_EQ(kRed, At(10, 10));
    EXPECT_EQ(kGreen, At(117, 10));
    EXPECT_EQ(kBlue, At(10, 85));
    EXPECT_EQ(kWhite, At(117, 85));
}

TEST_F(PlatformBitmapDrawingGui, SourceCountsFromTheBottomAndLandsInTheDestination) {
    // The bottom-left quadrant (blue) into the view's top-right corner.
    ASSERT_TRUE(Draw(NSMakeRect(0, 0, 32, 24), NSMakeRect(64, 48, 64, 48)));
    EXPECT_EQ(kBlue, At(96, 24));
    EXPECT_EQ(kBlack, At(32, 24));
    EXPECT_EQ(kBlack, At(96, 72));
    // The top-right quadrant (green) 1:1 at the bottom left, the padding
    // beside it never shows.
    ASSERT_TRUE(Draw(NSMakeRect(32, 24, 32, 24), NSMakeRect(0, 0, 32, 24)));
    EXPECT_EQ(kGreen, At(16, 84));
    EXPECT_EQ(kGreen, At(31, 95));
    EXPECT_EQ(kBlack, At(33, 84));
    EXPECT_EQ(kBlack, At(16, 60));
}

TEST_F(PlatformBitmapDrawingGui, ChangedPixelsShowAtTheNextDraw) {
    ASSERT_TRUE(Draw(NSMakeRect(0, 0, 64, 48), NSMakeRect(0, 0, 64, 48)));
    EXPECT_EQ(kRed, At(5, 53));
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 32; ++x) m_bitmap.Set(x, y, kYellow);
    }
    ASSERT_TRUE(Draw(NSMakeRect(0, 0, 64, 48), NSMakeRect(0, 0, 64, 48)));
    EXPECT_EQ(kYellow, At(5, 53));
    EXPECT_EQ(kGreen, At(40, 53));
}

TEST_F(PlatformBitmapDrawingGui, FractionalAndClippedSourcesStayInTheDestination) {
    // Half-pixel edges: the whole pixels are drawn in proportion and clipped
    // to the destination, nothing spills beside it.
    ASSERT_TRUE(Draw(NSMakeRect(0.5, 24.5, 31, 23), NSMakeRect(20, 20, 62, 46)));
    EXPECT_EQ(kRed, At(50, 50));
    EXPECT_EQ(kRed, At(20, 50));
    EXPECT_EQ(kBlack, At(19, 50));
    EXPECT_EQ(kBlack, At(82, 50));
    EXPECT_EQ(kBlack, At(50, 29));
    EXPECT_EQ(kBlack, At(50, 76));

    // A source reaching past the bitmap draws only the part inside, where
    // that part belongs in the destination.
    ASSERT_TRUE(Draw(NSMakeRect(32, -24, 64, 48), NSMakeRect(0, 0, 128, 96)));
    EXPECT_EQ(kWhite, At(10, 10));
    EXPECT_EQ(kBlack, At(10, 60));
    EXPECT_EQ(kBlack, At(70, 10));
}

// Every pixel of the bitmap different from its neighbours: red is 4 x its
// column, green 5 x its row (counted from the top).
void PaintGradient(Bitmap& bitmap) {
    for (int y = 0; y < Bitmap::kHeight; ++y) {
        for (int x = 0; x < Bitmap::kWidth; ++x)
            bitmap.Set(x, y,
                       {static_cast<unsigned char>(x * 4), static_cast<unsigned char>(y * 5),
                        static_cast<unsigned char>((x ^ y) * 3), 255});
    }
}

// Whole-pixel rectangles come out exactly as the toolkit draws an image
// representation of the same pixels into the destination: scaled up, 1:1,
// shrunk by whole factors without interpolation and shrunk with high
// interpolation, over a bitmap whose every pixel differs from its
// neighbours.
TEST_F(PlatformBitmapDrawingGui, WholePixelsShowAsTheToolkitDrawsThem) {
    PaintGradient(m_bitmap);
    const struct {
        NSRect source, destination;
        NSImageInterpolation interpolation;
    } cases[] = {
        {NSMakeRect(0, 0, 64, 48), NSMakeRect(0, 0, 64, 48), NSImageInterpolationDefault},
        {NSMakeRect(0, 0, 64, 48), NSMakeRect(0, 0, 128, 96), NSImageInterpolationDefault},
        {NSMakeRect(10, 5, 30, 20), NSMakeRect(3, 7, 97, 61), NSImageInterpolationDefault},
        {NSMakeRect(10, 5, 30, 20), NSMakeRect(3, 7, 97, 61), NSImageInterpolationNone},
        {NSMakeRect(0, 0, 64, 48), NSMakeRect(0, 0, 128, 96), NSImageInterpolationNone},
        {NSMakeRect(0, 0, 64, 48), NSMakeRect(10, 20, 32, 24), NSImageInterpolationNone},
        {NSMakeRect(3, 0, 60, 48), NSMakeRect(7, 5, 20, 16), NSImageInterpolationNone},
        {NSMakeRect(7, 0, 57, 48), NSMakeRect(11, 13, 19, 17), NSImageInterpolationHigh},
    };
    for (const auto& c : cases) {
        const std::string what = [NSStringFromRect(c.source) UTF8String] + std::string(" into ") +
                                 [NSStringFromRect(c.destination) UTF8String];
        m_view->interpolation = c.interpolation;
        m_view->reference = true;
        ASSERT_TRUE(Draw(c.source, c.destination)) << what;
        const std::vector<unsigned char> expected = ReadBack();
        m_view->reference = false;
        ASSERT_TRUE(Draw(c.source, c.destination)) << what;
        EXPECT_TRUE(expected == ReadBack()) << what << " (interpolation " << c.interpolation << ")";
    }
    m_view->interpolation = NSImageInterpolationDefault;
}

// Shrunk by odd factors the picture is the toolkit's: averaged, each level
// within 1 of what the toolkit shows; without interpolation, each screen
// pixel one of the source's, unblended, from under its middle.
TEST_F(PlatformBitmapDrawingGui, ShrunkAtOddFactorsTheyShowTheToolkitsPicture) {
    PaintGradient(m_bitmap);
    const struct {
        NSRect source, destination;
    } cases[] = {
        {NSMakeRect(0, 0, 64, 48), NSMakeRect(5, 3, 41, 29)},
        {NSMakeRect(10, 5, 47, 37), NSMakeRect(30, 20, 17, 13)},
    };
    for (const auto& c : cases) {
        const std::string what = [NSStringFromRect(c.source) UTF8String] + std::string(" into ") +
                                 [NSStringFromRect(c.destination) UTF8String];
        m_view->interpolation = NSImageInterpolationDefault;
        m_view->reference = true;
        ASSERT_TRUE(Draw(c.source, c.destination)) << what;
        const std::vector<unsigned char> expected = ReadBack();
        m_view->reference = false;
        ASSERT_TRUE(Draw(c.source, c.destination)) << what;
        const std::vector<unsigned char> shown = ReadBack();
        ASSERT_EQ(expected.size(), shown.size());
        int worst = 0;
        for (size_t i = 0; i < shown.size(); ++i) worst = std::max(worst, std::abs(int(shown[i]) - int(expected[i])));
        EXPECT_LE(worst, 1) << what;

        m_view->interpolation = NSImageInterpolationNone;
        ASSERT_TRUE(Draw(c.source, c.destination)) << what;
        const double sx = NSWidth(c.destination) / NSWidth(c.source);
        const double sy = NSHeight(c.destination) / NSHeight(c.source);
        for (int vy = int(96 - NSMaxY(c.destination)) + 1; vy < int(96 - NSMinY(c.destination)) - 1; ++vy) {
            for (int vx = int(NSMinX(c.destination)) + 1; vx < int(NSMaxX(c.destination)) - 1; ++vx) {
                // The middle of this screen pixel in the source, the row
                // counted from the top as the bitmap stores it.
                const double x = NSMinX(c.source) + (vx + 0.5 - NSMinX(c.destination)) / sx;
                const double row = Bitmap::kHeight - (NSMinY(c.source) + (96 - vy - 0.5 - NSMinY(c.destination)) / sy);
                const Rgba p = At(vx, vy);
                const int px = p[0] / 4, py = p[1] / 5;
                ASSERT_TRUE(p[0] % 4 == 0 && p[1] % 5 == 0 && p[2] == (px ^ py) * 3)
                    << what << ": blended at " << vx << ", " << vy;
                EXPECT_LE(std::fabs(px + 0.5 - x), 1.0) << what << " at " << vx << ", " << vy;
                EXPECT_LE(std::fabs(py + 0.5 - row), 1.0) << what << " at " << vx << ", " << vy;
            }
        }
    }
    m_view->interpolation = NSImageInterpolationDefault;
}

// Two shrunk rectangles with fractional edges, side by side: no column
// between them is left unpainted, and the pixels at the bitmap's right edge
// take nothing from the row padding beside them.
TEST_F(PlatformBitmapDrawingGui, ShrunkRectanglesMeetWithoutSeamsAndKeepToTheBitmap) {
    // Two thirds: source x 32.25 lands on view x 31.5 from both sides.
    m_view->source2 = NSMakeRect(32.25, 0, 31.75, 48);
    m_view->destination2 = NSMakeRect(31.5, 10, 31.75 * 2 / 3, 32);
    ASSERT_TRUE(Draw(NSMakeRect(0, 0, 32.25, 48), NSMakeRect(10, 10, 21.5, 32)));
    m_view->destination2 = NSZeroRect;
    for (int vy : {60, 80}) {  // the top half (red, green) and the bottom half (blue, white)
        SCOPED_TRACE("row " + std::to_string(vy));
        EXPECT_EQ(kBlack, At(9, vy));
        for (int vx = 10; vx < 53; ++vx) EXPECT_NE(kBlack, At(vx, vy)) << "column " << vx;
        EXPECT_EQ(vy == 60 ? kRed : kBlue, At(10, vy));
        EXPECT_EQ(vy == 60 ? kGreen : kWhite, At(52, vy));
        EXPECT_EQ(kBlack, At(53, vy));
    }
}

TEST_F(PlatformBitmapDrawingGui, UnusableRequestsDrawNothing) {
    const unsigned char* pixels = m_bitmap.bytes.data();
    const NSRect all = NSMakeRect(0, 0, 64, 48);
    [m_view lockFocus];
    EXPECT_FALSE(platform_layer::DrawBitmapRect(nullptr, 64, 48, Bitmap::kRowBytes, all, all));
    EXPECT_FALSE(platform_layer::DrawBitmapRect(pixels, 64, 48, 64 * 4 - 1, all, all));
    EXPECT_FALSE(platform_layer::DrawBitmapRect(pixels, 0, 48, Bitmap::kRowBytes, all, all));
    EXPECT_FALSE(platform_layer::DrawBitmapRect(pixels, 64, 48, Bitmap::kRowBytes, NSMakeRect(0, 0, 0, 10), all));
    EXPECT_FALSE(platform_layer::DrawBitmapRect(pixels, 64, 48, Bitmap::kRowBytes, all, NSMakeRect(0, 0, 10, -1)));
    EXPECT_FALSE(platform_layer::DrawBitmapRect(pixels, 64, 48, Bitmap::kRowBytes, NSMakeRect(64, 0, 10, 10), all));
    EXPECT_FALSE(platform_layer::DrawBitmapRect(pixels, 64, 48, Bitmap::kRowBytes, NSMakeRect(-20, -20, 20, 20), all));
    [m_view unlockFocus];
}

} // namespace
