// The image pane drawing a 1000 x 800 dirty rectangle of a 6000 x 4000
// display pixmap at zoom 1, against the reference: an uncached NSImage over
// the same pixels drawn with drawInRect:fromRect:operation:fraction: into
// the same view, in the same run. On the private X server.
#import <AppKit/AppKit.h>
#include <benchmark/benchmark.h>

#include "XpAutoreleasePool.h"
#include "ZfApplication.h"
#include "ZfDocument.h"
#include "ZfDocumentController.h"
#include "ZfImage.h"
#include "ZfPixmap.h"
#include "ZfTile.h"
#include "ZmApplication.h"
#include "ZmDocumentController.h"
#include "ZmTestKit.h"
#include "ZmView.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
const NSRect kDirty = NSMakeRect(2500, 1600, 1000, 800);

// A loaded document whose full-size display pixmap is the only pixmap, a
// window showing it in a pane at zoom 1 and the reference image, made once.
struct Scene {
    XpSharedPtr<ZfDocument> document;
    MyDocumentMembers members;
    NSWindow* window = nil;
    ZmView* view = nil;
    NSImage* image = nil;
    const char* error = nullptr;

    Scene() {
        if (NSApp == nil) [ZmDocumentController sharedDocumentController];
        if (zmtest::StartApplication([ZmApplication class]) == nil) {
            error = "no private X server";
            return;
        }
        if (zmtest::LoadMainLayout() == nil || ZfGetDocumentController() == nullptr) {
            error = "the main layout did not load";
            return;
        }
        document = XpSharedPtr<ZfDocument>(new ZfDocument(zfDocumentTypeJpeg));
        XpSharedPtr<ZfPixmap> display = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
        if (display->Create(kWidth, kHeight) != 0 ||
            ZfBuildTileArray(display, XpSize(512, 512), display->GetTileArray(), 0) != 0) {
            error = "no memory for the pixmap";
            return;
        }
        unsigned char* p = display->GetBuffer();
        for (long i = 0; i < long(kWidth) * kHeight; ++i, p += 4) {
            p[0] = static_cast<unsigned char>(i % 251);
            p[1] = static_cast<unsigned char>(i / kWidth % 241);
            p[2] = 90;
            p[3] = 255;
        }
        display->GetTileArray().ValidateAll();
        display->SetColorSpace(ZF_COLORSPACE_SRGB);
        document->GetImage(kZfWorkingImage)->AddPixmap(display, 3);
        document->GetViewSettings()->SetVisibleRect(XpRect(2500, 1600, 3500, 2400));
        document->SetLoaded(true);

        window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 1000, 800)
                                             styleMask:NSBorderlessWindowMask
                                               backing:NSBackingStoreBuffered
                                                 defer:NO];
        MainImageView* scroll = [[[MainImageView alloc] initWithFrame:NSMakeRect(0, 0, 1000, 800)] autorelease];
        [scroll setHasVerticalScroller:YES];
        [scroll setHasHorizontalScroller:YES];
        NSView* container = [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, 1000, 800)] autorelease];
        view = [[[ZmView alloc] initWithFrame:[container bounds]] autorelease];
        [container addSubview:view];
        [scroll setDocumentView:container];
        [[window contentView] addSubview:scroll];
        [window orderFront:nil];
        members.m_pDocument = document;
        [view _initialize:&members];
        (void)ZfGetDocumentController()->SetZoom(document, 1.0);
        if (!zmtest::RunUntil([&] { return [view frame].size.width == kWidth; })) {
            error = "the pane did not take zoom 1";
            return;
        }

        unsigned char* planes[1] = {display->GetBuffer()};
        NSBitmapImageRep* rep = [[[NSBitmapImageRep alloc] initWithBitmapDataPlanes:planes
                                                                         pixelsWide:kWidth
                                                                         pixelsHigh:kHeight
                                                                      bitsPerSample:8
                                                                    samplesPerPixel:4
                                                                           hasAlpha:YES
                                                                           isPlanar:NO
                                                                     colorSpaceName:NSDeviceRGBColorSpace
                                                                        bytesPerRow:long(kWidth) * 4
                                                                       bitsPerPixel:32] autorelease];
        image = [[NSImage alloc] initWithSize:NSMakeSize(kWidth, kHeight)];
        [image addRepresentation:rep];
        [image setCacheMode:NSImageCacheNever];
    }
};

Scene& TheScene() {
    static Scene* scene = new Scene();
    return *scene;
}

template <class Draw>
void TimeDraws(benchmark::State& state, Draw draw) {
    Scene& scene = TheScene();
    if (scene.error != nullptr) {
        state.SkipWithError(scene.error);
        return;
    }
    for (auto _ : state) {
        XpAutoreleasePool pool;
        [scene.view lockFocus];
        draw(scene);
        [scene.view unlockFocus];
    }
}

void BM_ImagePaneDrawRect(benchmark::State& state) {
    TimeDraws(state, [](Scene& scene) { [scene.view drawRect:kDirty]; });
}
BENCHMARK(BM_ImagePaneDrawRect)->Unit(benchmark::kMillisecond);

void BM_ImagePaneUncachedImageReference(benchmark::State& state) {
    TimeDraws(state, [](Scene& scene) {
        [scene.image drawInRect:kDirty fromRect:kDirty operation:NSCompositeCopy fraction:1.0];
    });
}
BENCHMARK(BM_ImagePaneUncachedImageReference)->Unit(benchmark::kMillisecond);

} // namespace
