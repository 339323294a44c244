// Drawing a 1000 x 800 rectangle of a 6000 x 4000 display bitmap into a
// window on a private X server: through DrawBitmapRect (only the rectangle
// wrapped) against the reference, an uncached NSImage over the same pixels
// drawn with drawInRect:fromRect:operation:fraction:, in the same run. The
// same for a 3000 x 2400 rectangle shown at a third of its size (an image
// fitted into its window), without interpolation (/0) and with the default
// one (/1).
#import <AppKit/AppKit.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "PlatformBitmapDrawing.h"
#include "XpAutoreleasePool.h"
#include "XpTestApplication.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr long kRowBytes = long(kWidth) * 4;
const NSRect kSource = NSMakeRect(2500, 1600, 1000, 800);
const NSRect kDestination = NSMakeRect(0, 0, 1000, 800);
const NSRect kShrunkSource = NSMakeRect(1500, 800, 3000, 2400);

// The bitmap, a window to draw into and the reference image, made once.
struct Scene {
    std::vector<unsigned char> pixels;
    NSWindow* window = nil;
    NSView* view = nil;
    NSImage* image = nil;
    bool ready = false;

    Scene() : pixels(size_t(kRowBytes) * kHeight) {
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = static_cast<unsigned char>(i / 4 % 251);
            pixels[i + 1] = static_cast<unsigned char>(i / 4 / kWidth % 241);
            pixels[i + 2] = 90;
            pixels[i + 3] = 255;
        }
        if (xptest::StartApplication() == nil) return;
        window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 1000, 800)
                                             styleMask:NSBorderlessWindowMask
                                               backing:NSBackingStoreBuffered
                                                 defer:NO];
        view = [window contentView];
        [window orderFront:nil];
        unsigned char* planes[1] = {pixels.data()};
        NSBitmapImageRep* rep = [[[NSBitmapImageRep alloc] initWithBitmapDataPlanes:planes
                                                                         pixelsWide:kWidth
                                                                         pixelsHigh:kHeight
                                                                      bitsPerSample:8
                                                                    samplesPerPixel:4
                                                                           hasAlpha:YES
                                                                           isPlanar:NO
                                                                     colorSpaceName:NSDeviceRGBColorSpace
                                                                        bytesPerRow:kRowBytes
                                                                       bitsPerPixel:32] autorelease];
        image = [[NSImage alloc] initWithSize:NSMakeSize(kWidth, kHeight)];
        [image addRepresentation:rep];
        [image setCacheMode:NSImageCacheNever];
        ready = true;
    }
};

Scene& TheScene() {
    static Scene* scene = new Scene();
    return *scene;
}

// Times draw(scene) into the window's focused view, one draw per iteration,
// with this image interpolation.
template <class Draw>
void TimeDraws(benchmark::State& state, Draw draw, NSImageInterpolation interpolation = NSImageInterpolationDefault) {
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("no private X server");
        return;
    }
    for (auto _ : state) {
        XpAutoreleasePool pool;
        [scene.view lockFocus];
        [[NSGraphicsContext currentContext] setImageInterpolation:interpolation];
        const bool drawn = draw(scene);
        [scene.view unlockFocus];
        if (!drawn) state.SkipWithError("not drawn");
    }
}

void BM_DrawBitmapRect(benchmark::State& state) {
    TimeDraws(state, [](Scene& scene) {
        return platform_layer::DrawBitmapRect(scene.pixels.data(), kWidth, kHeight, kRowBytes, kSource, kDestination);
    });
}
BENCHMARK(BM_DrawBitmapRect)->Unit(benchmark::kMillisecond);

void BM_DrawUncachedImageReference(benchmark::State& state) {
    TimeDraws(state, [](Scene& scene) {
        [scene.image drawInRect:kDestination fromRect:kSource operation:NSCompositeCopy fraction:1.0];
        return true;
    });
}
BENCHMARK(BM_DrawUncachedImageReference)->Unit(benchmark::kMillisecond);

NSImageInterpolation InterpolationOf(const benchmark::State& state) {
    return state.range(0) == 0 ? NSImageInterpolationNone : NSImageInterpolationDefault;
}

void BM_DrawBitmapRectShrunk(benchmark::State& state) {
    TimeDraws(
        state,
        [](Scene& scene) {
            return platform_layer::DrawBitmapRect(scene.pixels.data(), kWidth, kHeight, kRowBytes, kShrunkSource,
                                                  kDestination);
        },
        InterpolationOf(state));
}
BENCHMARK(BM_DrawBitmapRectShrunk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DrawUncachedImageShrunkReference(benchmark::State& state) {
    TimeDraws(
        state,
        [](Scene& scene) {
            [scene.image drawInRect:kDestination fromRect:kShrunkSource operation:NSCompositeCopy fraction:1.0];
            return true;
        },
        InterpolationOf(state));
}
BENCHMARK(BM_DrawUncachedImageShrunkReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
