// The display-image allocator: an NSImage with one NSBitmapImageRep whose
// bitmap data serves as a pixmap's buffer.
#import <AppKit/AppKit.h>

#include "XpAllocator.h"

void* XpNSImageAllocator::AllocateImage(int width, int height, int rowBytes) {
    ReleaseImage();
    if (width <= 0 || height <= 0) return nullptr;

    NSBitmapImageRep* rep = [[NSBitmapImageRep alloc] initWithBitmapDataPlanes:NULL
                                                                    pixelsWide:width
                                                                    pixelsHigh:height
                                                                 bitsPerSample:8
                                                               samplesPerPixel:4
                                                                      hasAlpha:YES
                                                                      isPlanar:NO
                                                                colorSpaceName:NSDeviceRGBColorSpace
                                                                   bytesPerRow:0
                                                                  bitsPerPixel:0];
    if (rep == nil) return nullptr;
    // The pixmap addresses rows as width x 4 bytes with no padding; a bitmap
    // laid out otherwise (or without memory) cannot serve as its buffer.
    unsigned char* data = [rep bitmapData];
    if (data == NULL || [rep bytesPerRow] != (NSInteger)rowBytes || [rep bitsPerPixel] != 32) {
        [rep release];
        return nullptr;
    }

    NSImage* image = [[NSImage alloc] init];
    if (image == nil) {
        [rep release];
        return nullptr;
    }
    [image addRepresentation:rep];
    [image setPrefersColorMatch:NO];
    [image setMatchesOnMultipleResolution:NO];
    m_pBitmapRep = rep;
    m_pImage = image;
    return data;
}

void XpNSImageAllocator::ReleaseImage() {
    if (m_pImage == nil) return;
    if (m_pBitmapRep != nil) [m_pBitmapRep release];
    [m_pImage release];
    m_pBitmapRep = nil;
    m_pImage = nil;
}
