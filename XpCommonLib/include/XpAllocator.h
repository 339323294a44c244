// Memory allocators for pixel buffers. A pixmap takes its allocator as a
// template argument and calls it without virtual dispatch:
//   Allocate(bytes)                   the whole buffer in one piece, or null
//   AllocateImage(width, height, rb)  a buffer for an image of that size, or null
//   Free(data)                        gives the buffer back
//   GetNSImage(), GetSecondaryHandle() the platform handles of the buffer
#pragma once

#include <cstddef>
#include <cstdlib>

#include "PlatformMemory.h"
#include "XpObjcForward.h"

XP_OBJC_CLASS(NSImage);
XP_OBJC_CLASS(NSBitmapImageRep);

// Plain heap memory (malloc/free); no platform handles. Large buffers are
// backed by huge pages where the platform offers them (first touches of
// ordinary pages dominated the cost of full-size decodes), and the largest
// ones given back are kept for the next pixmap of about their size
// (PlatformMemory.h).
class XpDefaultAllocator {
public:
    void* Allocate(size_t bytes) { return platform_layer::AllocateLargeBuffer(bytes); }
    void* AllocateImage(int /*width*/, int height, int rowBytes) {
        if (height <= 0 || rowBytes <= 0) return nullptr;
        return platform_layer::AllocateLargeBuffer(size_t(rowBytes) * size_t(height));
    }
    void Free(void* data) { platform_layer::FreeLargeBuffer(data); }
    NSImage* GetNSImage() const { return nullptr; }
    void* GetSecondaryHandle() const { return nullptr; }
};

// A display image whose bitmap (8-bit RGBA, rows of 4 x width bytes) is the
// buffer, so the display draws the very bytes the converters write. Plain
// allocation is not offered: Allocate always returns null and the pixmap
// falls back on AllocateImage. Holds one retain on the image and one on its
// bitmap representation while a buffer is out. The representation owns the
// buffer: an image retained elsewhere keeps its pixels after the pixmap has
// freed or re-created its own (the pixmap must then not touch the old
// buffer; a copy of the image or representation gets pixels of its own).
// Objects of this kind belong to one thread at a time; a thread other than
// the main one must be known to the Objective-C runtime before it allocates.
class XpNSImageAllocator {
public:
    XpNSImageAllocator() : m_pImage(nullptr), m_pBitmapRep(nullptr) {}
    ~XpNSImageAllocator() { ReleaseImage(); }
    XpNSImageAllocator(const XpNSImageAllocator&) = delete;
    XpNSImageAllocator& operator=(const XpNSImageAllocator&) = delete;

    void* Allocate(size_t /*bytes*/) { return nullptr; }
    // Releases a held image, then makes a new one of width x height. Returns
    // the bitmap data (the pixmap may use it until ReleaseImage), or null
    // holding nothing when the platform refuses or rowBytes is not 4 x width.
    void* AllocateImage(int width, int height, int rowBytes);
    void Free(void* /*data*/) { ReleaseImage(); }
    // The image of the current buffer (not retained for the caller), or null.
    NSImage* GetNSImage() const { return m_pImage; }
    void* GetSecondaryHandle() const { return nullptr; }
    void ReleaseImage();

private:
    NSImage* m_pImage;
    NSBitmapImageRep* m_pBitmapRep;
};
