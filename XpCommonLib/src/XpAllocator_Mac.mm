// The display-image allocator: an NSImage with one NSBitmapImageRep whose
// bitmap data serves as a pixmap's buffer. The buffer is ours (a large
// buffer from the platform layer, huge-page backed where offered), and the
// representation owns it: the pixels live as long as their longest holder,
// the pixmap or whoever retained the image or its representation (an image
// view keeps the image it is given). The pixmap only drops its retains.
#import <AppKit/AppKit.h>

#include <cstring>

#include "XpAllocator.h"

// A bitmap representation that draws from a malloc'd buffer and frees it
// when the last retain goes. The plain representation never frees memory it
// was handed, and allocates and zeroes its own otherwise, which would lose
// the huge-page backing and touch every page once more.
@interface XpOwnedBufferBitmapRep : NSBitmapImageRep {
    unsigned char* m_pOwnedBuffer;
}
// Takes over buffer (RGBA, 8 bits per sample, rows of 4 x width bytes) when
// it returns an object; on nil the caller still owns buffer.
- (id)initWithOwnedBuffer:(unsigned char*)buffer width:(int)width height:(int)height;
@end

@implementation XpOwnedBufferBitmapRep

- (id)initWithOwnedBuffer:(unsigned char*)buffer width:(int)width height:(int)height {
    // Made without alpha first: GNUstep's initialiser reads the alpha of
    // every pixel until it finds one not opaque, to mark a bitmap opaque.
    // The buffer holds no pixels yet, so that answer would depend on what
    // the memory held before, and a reused buffer of opaque pixels (the last
    // document's display) would be read whole on this thread. The alpha is
    // set afterwards, not opaque, as a fresh buffer always left it.
    unsigned char* planes[1] = {buffer};
    self = [super initWithBitmapDataPlanes:planes
                                pixelsWide:width
                                pixelsHigh:height
                             bitsPerSample:8
                           samplesPerPixel:4
                                  hasAlpha:NO
                                  isPlanar:NO
                            colorSpaceName:NSDeviceRGBColorSpace
                               bytesPerRow:width * 4
                              bitsPerPixel:32];
    if (self != nil) {
        [self setAlpha:YES];
        [self setOpaque:NO];
        m_pOwnedBuffer = buffer;
    }
    return self;
}

- (void)dealloc {
    unsigned char* buffer = m_pOwnedBuffer;
    m_pOwnedBuffer = NULL;
    [super dealloc];
    platform_layer::FreeLargeBuffer(buffer);
}

// The inherited copy would share the buffer pointer (and this object's
// ivars), so the copy could outlive the pixels or free them twice: a copy
// gets pixels of its own instead, in a plain representation.
- (id)copyWithZone:(NSZone*)zone {
    const NSInteger rowBytes = [self bytesPerRow];
    const NSInteger height = [self pixelsHigh];
    NSBitmapImageRep* copy = [[NSBitmapImageRep allocWithZone:zone] initWithBitmapDataPlanes:NULL
                                                                                   pixelsWide:[self pixelsWide]
                                                                                   pixelsHigh:height
                                                                                bitsPerSample:8
                                                                              samplesPerPixel:4
                                                                                     hasAlpha:YES
                                                                                     isPlanar:NO
                                                                               colorSpaceName:[self colorSpaceName]
                                                                                  bytesPerRow:rowBytes
                                                                                 bitsPerPixel:32];
    if (copy == nil) return nil;
    if ([copy bitmapData] == NULL || [copy bytesPerRow] != rowBytes) {
        [copy release];
        return nil;
    }
    std::memcpy([copy bitmapData], m_pOwnedBuffer, size_t(rowBytes) * size_t(height));
    [copy setSize:[self size]];
    return copy;
}

@end

void* XpNSImageAllocator::AllocateImage(int width, int height, int rowBytes) {
    ReleaseImage();
    if (width <= 0 || height <= 0 || rowBytes != width * 4) return nullptr;

    unsigned char* buffer =
        static_cast<unsigned char*>(platform_layer::AllocateLargeBuffer(size_t(rowBytes) * size_t(height)));
    if (buffer == NULL) return nullptr;
    XpOwnedBufferBitmapRep* rep = [[XpOwnedBufferBitmapRep alloc] initWithOwnedBuffer:buffer width:width height:height];
    if (rep == nil) {
        platform_layer::FreeLargeBuffer(buffer);
        return nullptr;
    }
    // From here the representation owns the buffer: releasing it frees it.
    // The pixmap addresses rows as width x 4 bytes with no padding; a bitmap
    // laid out otherwise (or without memory) cannot serve as its buffer.
    unsigned char* data = [rep bitmapData];
    if (data != buffer || [rep bytesPerRow] != static_cast<NSInteger>(rowBytes) || [rep bitsPerPixel] != 32) {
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
    // The pixels go with the last retain of the representation, which may
    // be held elsewhere; the pixmap must not touch them after this.
    if (m_pBitmapRep != nil) [m_pBitmapRep release];
    [m_pImage release];
    m_pBitmapRep = nil;
    m_pImage = nil;
}
