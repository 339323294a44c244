#import <AppKit/AppKit.h>

#include "PlatformMemory.h"
#include "XpAutoreleasePool.h"
#include "XpPixmap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>

namespace {

struct Layout {
    const char* name;
    int typeCode;
    int bytesPerPixel, bitsPerSample, samplesPerPixel, channelMask;
    bool hasImage;
};

const Layout kLayouts[] = {
    {"BGR8", 1, 3, 8, 3, 0x07, false},      {"BGR16", 2, 6, 16, 3, 0x07, false},
    {"CrCbY16", 3, 6, 16, 3, 0x70, false},  {"YCbCr8", 4, 3, 8, 3, 0x70, false},
    {"WJX16", 6, 2, 16, 1, 0x00, false},    {"RGBA8 display", 7, 4, 8, 4, 0x0F, true},
    {"RGBA8 print", 8, 4, 8, 4, 0x0F, true}, {"RGBA8 preview", 9, 4, 8, 4, 0x0F, true},
};

TEST(XpPixmap, LayoutOfEveryType) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        std::unique_ptr<XpPixmapBase> p(XpNewPixmapForTypeCode(l.typeCode));
        ASSERT_TRUE(p);
        EXPECT_FALSE(p->IsValid());
        EXPECT_EQ(p->GetBuffer(), nullptr);
        EXPECT_EQ(p->GetBufferSize(), 0);
        EXPECT_EQ(p->GetPlane(0), nullptr);
        EXPECT_EQ(p->GetNSImage(), nullptr);

        ASSERT_EQ(p->Create(640, 480), 0);
        ASSERT_TRUE(p->IsValid());
        EXPECT_EQ(p->GetWidth(), 640);
        EXPECT_EQ(p->GetHeight(), 480);
        EXPECT_EQ(p->GetPlaneCount(), 1);
        EXPECT_EQ(p->GetBufferSize(), l.bytesPerPixel * 640 * 480);
        XpPlaneBase* plane0 = p->GetPlane(0);
        ASSERT_NE(plane0, nullptr);
        EXPECT_EQ(plane0->GetRowBytes(), l.bytesPerPixel * 640);
        EXPECT_EQ(p->GetBitsPerPixel(0), l.bytesPerPixel * 8);
        EXPECT_EQ(p->GetBitsPerSample(0), l.bitsPerSample);
        EXPECT_EQ(p->GetSamplesPerPixel(0), l.samplesPerPixel);
        EXPECT_EQ(p->GetChannelMask(0), l.channelMask);
        EXPECT_EQ(p->GetSecondaryHandle(), nullptr);
        EXPECT_EQ(p->GetNSImage() != nullptr, l.hasImage);

        // The empty planes sit at the end of plane 0's pixels.
        for (int i = 1; i < 4; ++i) {
            XpPlaneBase* plane = p->GetPlane(i);
            ASSERT_NE(plane, nullptr);
            EXPECT_EQ(plane->GetRowBytes(), 0);
            EXPECT_EQ(p->GetChannelMask(i), 0);
            EXPECT_EQ(p->GetBitsPerSample(i), l.bitsPerSample);
        }
        EXPECT_EQ(p->GetPlane(4), nullptr);
        EXPECT_EQ(p->GetPlane(-1), nullptr);

        // Re-creating at another size replaces the buffer; Free twice is harmless.
        ASSERT_EQ(p->Create(3, 5), 0);
        EXPECT_EQ(p->GetBufferSize(), l.bytesPerPixel * 15);
        p->Free();
        p->Free();
        EXPECT_FALSE(p->IsValid());
        EXPECT_EQ(p->GetWidth(), 0);
        EXPECT_EQ(p->GetPlane(0), nullptr);
        EXPECT_EQ(p->GetNSImage(), nullptr);
    }
    EXPECT_EQ(XpNewPixmapForTypeCode(5), nullptr);
    EXPECT_EQ(XpNewPixmapForTypeCode(0), nullptr);
}

TEST(XpPixmap, PlaneFieldsOfTheConcreteType) {
    XpPixmapCrCbY16 p;
    ASSERT_EQ(p.Create(640, 480), 0);
    EXPECT_EQ(p.GetPlane0()->m_pData, p.GetBuffer());
    EXPECT_EQ(p.GetPlane0()->m_rowBytes, 6 * 640);
    for (int i = 1; i < 4; ++i) {
        auto* plane = static_cast<XpPlane<XpPlaneDesc<XpPixelNull<unsigned short>, 1, 32, 32>>*>(p.m_pPlanes[i]);
        EXPECT_EQ(plane->m_pData, p.GetBuffer() + p.GetBufferSize());
        EXPECT_EQ(plane->m_width, 0);
        EXPECT_EQ(plane->m_height, 0);
        EXPECT_EQ(plane->m_rowBytes, 0);
    }
}

TEST(XpPixmap, SampleOrderInMemory) {
    EXPECT_EQ(offsetof(XpPixelRGBA<unsigned char>, r), 0u);
    EXPECT_EQ(offsetof(XpPixelRGBA<unsigned char>, a), 3u);
    EXPECT_EQ(offsetof(XpPixelBGR<unsigned char>, b), 0u);
    EXPECT_EQ(offsetof(XpPixelBGR<unsigned char>, r), 2u);
    EXPECT_EQ(offsetof(XpPixelBGR<unsigned short>, r), 4u);
    // luma first, then Cr before Cb
    EXPECT_EQ(offsetof(XpPixelYCbCr<unsigned char>, y), 0u);
    EXPECT_EQ(offsetof(XpPixelYCbCr<unsigned char>, cr), 1u);
    EXPECT_EQ(offsetof(XpPixelYCbCr<unsigned char>, cb), 2u);
    EXPECT_EQ(offsetof(XpPixelCrCbY<unsigned short>, cr), 0u);
    EXPECT_EQ(offsetof(XpPixelCrCbY<unsigned short>, cb), 2u);
    EXPECT_EQ(offsetof(XpPixelCrCbY<unsigned short>, y), 4u);
}

TEST(XpPixmap, SizesThatCannotBeHeldGiveNoMemory) {
    const struct {
        int w, h;
    } bad[] = {{0, 10}, {10, 0}, {-1, 10}, {10, -5}, {70000, 70000}, {0x7FFFFFFF, 1}, {1, 0x7FFFFFFF}};
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << b.w << "x" << b.h);
        XpPixmapRGBA8 rgba;
        ASSERT_EQ(rgba.Create(4, 4), 0);
        EXPECT_EQ(rgba.Create(b.w, b.h), XP_E_NO_MEMORY);
        EXPECT_FALSE(rgba.IsValid());
        EXPECT_EQ(rgba.GetBufferSize(), 0);
        EXPECT_EQ(rgba.GetNSImage(), nullptr);
        EXPECT_EQ(rgba.GetPlane(0), nullptr);

        XpPixmapCrCbY16 plain;
        EXPECT_EQ(plain.Create(b.w, b.h), XP_E_NO_MEMORY);
        EXPECT_FALSE(plain.IsValid());
    }
    // 6 x 20000 x 20000 bytes is beyond the int size even though each side is small
    XpPixmapBGR16 big;
    EXPECT_EQ(big.Create(20000, 20000), XP_E_NO_MEMORY);
}

TEST(XpPixmap, DisplayImageBitmapIsTheBuffer) {
    XpPixmapRGBA8 p;
    ASSERT_EQ(p.Create(160, 120), 0);
    EXPECT_EQ(p.GetBufferSize(), 4 * 160 * 120);
    EXPECT_EQ(p.GetPlane0()->m_rowBytes, 640);
    NSImage* image = p.GetNSImage();
    ASSERT_NE(image, nil);
    NSArray* reps = [image representations];
    ASSERT_EQ([reps count], 1u);
    NSBitmapImageRep* rep = [reps objectAtIndex:0];
    ASSERT_TRUE([rep isKindOfClass:[NSBitmapImageRep class]]);
    EXPECT_EQ([rep bitmapData], p.GetBuffer());
    EXPECT_EQ([rep pixelsWide], 160);
    EXPECT_EQ([rep pixelsHigh], 120);
    EXPECT_EQ([rep bytesPerRow], 640);
    EXPECT_EQ([rep samplesPerPixel], 4);
    EXPECT_TRUE([rep hasAlpha]);
    EXPECT_FALSE([image prefersColorMatch]);
    EXPECT_FALSE([image matchesOnMultipleResolution]);

    // What the converters write is what the image shows.
    p.GetBuffer()[0] = 12;
    p.GetBuffer()[1] = 34;
    p.GetBuffer()[2] = 56;
    p.GetBuffer()[3] = 255;
    NSUInteger sample[4] = {0, 0, 0, 0};
    [rep getPixel:sample atX:0 y:0];
    EXPECT_EQ(sample[0], 12u);
    EXPECT_EQ(sample[1], 34u);
    EXPECT_EQ(sample[2], 56u);
}

TEST(XpPixmap, RecreateAndFreeReleaseTheImage) {
    XpPixmapRGBA8 p;
    ASSERT_EQ(p.Create(16, 16), 0);
    NSImage* first = [p.GetNSImage() retain];
    NSBitmapImageRep* firstRep = [[[first representations] objectAtIndex:0] retain];
    const NSUInteger imageCount = [first retainCount];
    const NSUInteger repCount = [firstRep retainCount];

    ASSERT_EQ(p.Create(8, 4), 0);
    EXPECT_NE(p.GetNSImage(), first);
    EXPECT_EQ([first retainCount], imageCount - 1);
    EXPECT_EQ([firstRep retainCount], repCount - 1);

    NSImage* second = [p.GetNSImage() retain];
    const NSUInteger secondCount = [second retainCount];
    p.Free();
    EXPECT_EQ([second retainCount], secondCount - 1);
    p.Free();
    [second release];
    [firstRep release];
    [first release];
}

// What each pixel of a test image holds: a pattern of its own per image.
unsigned char PatternByte(int seed, int i) { return static_cast<unsigned char>((i * 7 + seed * 31 + 1) & 0xFF); }

void FillPattern(XpPixmapRGBA8& p, int seed) {
    for (int i = 0; i < p.GetBufferSize(); ++i) p.GetBuffer()[i] = PatternByte(seed, i);
}

// The representation's bytes and pixels are the pattern of `seed`.
void ExpectShowsPattern(NSBitmapImageRep* rep, int seed, int width, int height) {
    ASSERT_NE(rep, nil);
    ASSERT_EQ([rep pixelsWide], width);
    ASSERT_EQ([rep pixelsHigh], height);
    const unsigned char* data = [rep bitmapData];
    ASSERT_NE(data, nullptr);
    for (int i = 0; i < width * height * 4; ++i) ASSERT_EQ(data[i], PatternByte(seed, i)) << "byte " << i;
    NSUInteger sample[4] = {0, 0, 0, 0};
    [rep getPixel:sample atX:width - 1 y:height - 1];
    const int last = (width * height - 1) * 4;
    for (int s = 0; s < 4; ++s) EXPECT_EQ(sample[s], PatternByte(seed, last + s)) << "sample " << s;
}

NSBitmapImageRep* BitmapOf(NSImage* image) {
    NSArray* reps = [image representations];
    return [reps count] == 1 ? [reps objectAtIndex:0] : nil;
}

// A new display bitmap holds no pixels yet, whatever its memory held
// before: it has alpha and is never taken for opaque, also on the kept
// buffer of an opaque bitmap of its size just freed.
TEST(XpPixmap, NewDisplayBitmapIsNotOpaqueWhateverItsMemoryHeld) {
    const int w = 3072, h = 3072;  // a buffer that is kept when freed
    auto expectNotOpaque = [](const XpPixmapRGBA8& p) {
        XpAutoreleasePool pool;
        NSBitmapImageRep* rep = BitmapOf(p.GetNSImage());
        ASSERT_NE(rep, nil);
        EXPECT_TRUE([rep hasAlpha]);
        EXPECT_FALSE([rep isOpaque]);
    };
    XpPixmapRGBA8 p;
    ASSERT_EQ(p.Create(w, h), 0);
    expectNotOpaque(p);
    std::memset(p.GetBuffer(), 0xFF, size_t(p.GetBufferSize()));
    const unsigned char* opaque = p.GetBuffer();
    p.Free();
    ASSERT_EQ(p.Create(w, h), 0);
    EXPECT_EQ(p.GetBuffer(), opaque);
    expectNotOpaque(p);
    p.Free();
    platform_layer::ReleaseKeptBuffers();
}

// An image view keeps the image it is shown; the pixmap behind it may be
// freed, re-created or destroyed meanwhile, and new pixmaps take the memory.
// The retained image (and a copy of it or of its bitmap) must keep showing
// its own pixels.
TEST(XpPixmap, RetainedDisplayImageOutlivesItsPixmap) {
    enum LetGo { kFree, kCreateAgain, kDestroy };
    const struct {
        const char* name;
        LetGo how;
    } cases[] = {{"Free", kFree}, {"Create again", kCreateAgain}, {"destroy", kDestroy}};
    const int w = 16, h = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XpAutoreleasePool pool;
        std::unique_ptr<XpPixmapRGBA8> first(new XpPixmapRGBA8);
        ASSERT_EQ(first->Create(w, h), 0);
        FillPattern(*first, 1);
        NSImage* shown = [first->GetNSImage() retain];
        NSBitmapImageRep* rep = [BitmapOf(shown) retain];

        if (c.how == kFree) {
            first->Free();
        } else if (c.how == kCreateAgain) {
            ASSERT_EQ(first->Create(w, h), 0);
            FillPattern(*first, 2);
        } else {
            first.reset();
        }

        // New pixmaps of the same size take the memory that is free now.
        XpPixmapRGBA8 second, third;
        ASSERT_EQ(second.Create(w, h), 0);
        FillPattern(second, 3);
        ASSERT_EQ(third.Create(w, h), 0);
        FillPattern(third, 4);

        ExpectShowsPattern(BitmapOf(shown), 1, w, h);
        ExpectShowsPattern(rep, 1, w, h);

        // Copies hold pixels of their own: they outlive the original.
        NSImage* imageCopy = [shown copy];
        NSBitmapImageRep* repCopy = [rep copy];
        [rep release];
        [shown release];
        XpPixmapRGBA8 fourth;
        ASSERT_EQ(fourth.Create(w, h), 0);
        FillPattern(fourth, 5);
        ExpectShowsPattern(BitmapOf(imageCopy), 1, w, h);
        ExpectShowsPattern(repCopy, 1, w, h);
        [repCopy release];
        [imageCopy release];
    }
}

} // namespace
