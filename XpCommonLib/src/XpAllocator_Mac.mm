// The display-image allocator: an NSImage with one NSBitmapImageRep whose
// bitmap data serves as a pixmap's buffer. The buffer is ours (a large
// buffer from the platform layer, huge-page backed where offered) and is
// handed to the representation, which draws from it without owning it.
#import <AppKit/AppKit.h>

#include "XpAllocator.h"

void* XpNSImageAllocator::AllocateImage(int width, int height, int rowBytes) {
    ReleaseImage();
    if (width <= 0 || height <= 0 || rowBytes != width * 4) return nullptr;

    unsigned char* buffer =
        static_cast<unsigned char*>(platform_layer::AllocateLargeBuffer(size_t(rowBytes) * size_t(height)));
    if (buffer == NULL) return nullptr;
    unsigned char* planes[1] = {buffer};
    NSBitmapImageRep* rep = [[NSBitmapImageRep alloc] initWithBitmapDataPlanes:planes
                                                                    pixelsWide:width
                                                                    pixelsHigh:height
                                                                 bitsPerSample:8
                                                               samplesPerPixel:4
                                                                      hasAlpha:YES
                                                                      isPlanar:NO
                                                                colorSpaceName:NSDeviceRGBColorSpace
                                                                   bytesPerRow:rowBytes
                                                                  bitsPerPixel:32];
    if (rep == nil) {
        std::free(buffer);
        return nullptr;
    }
    // The pixmap addresses rows as width x 4 bytes with no padding; a bitmap
    // laid out otherwise (or without memory) cannot serve as its buffer.
    unsigned char* data = [rep bitmapData];
    if (data != buffer || [rep bytesPerRow] != (NSInteger)rowBytes || [rep bitsPerPixel] != 32) {
        [rep release];
        std::free(buffer);
        return nullptr;
    }

    NSImage* image = [[NSImage alloc] init];
    if (image == nil) {
        [rep release];
        std::free(buffer);
        return nullptr;
    }
    [image addRepresentation:rep];
    [image setPrefersColorMatch:NO];
    [image setMatchesOnMultipleResolution:NO];
    m_pBitmapRep = rep;
    m_pImage = image;
    m_pBuffer = buffer;
    return data;
}

void XpNSImageAllocator::ReleaseImage() {
    if (m_pImage == nil) return;
    if (m_pBitmapRep != nil) [m_pBitmapRep release];
    [m_pImage release];
    std::free(m_pBuffer);
    m_pBitmapRep = nil;
    m_pImage = nil;
    m_pBuffer = nullptr;
}
