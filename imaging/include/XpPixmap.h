// Pixmaps: one contiguous block of interleaved pixels of one type, with its
// width, height and a description of its layout as four planes. Only plane 0
// carries pixels; planes 1-3 are empty placeholders whose data pointer is the
// end of plane 0. Rows are unpadded: row bytes = width x bytes per pixel, and
// pixel (x, y) starts at m_pData + y x m_rowBytes + x x bytes per pixel.
//
// XpPixmapBase and XpPlaneBase are the interfaces generic callers use;
// callers that know the concrete type read plane 0's fields directly.
#pragma once

#include "XpAllocator.h"
#include "XpPixel.h"
#include "XpResult.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <new>

// Plane descriptor: the plane's width is the pixmap's shifted right by
// N2 - 1 bits, its height shifted by N3 - 1 (N1 enters no computation).
// <P, 1, 1, 1> is a full-size plane; <XpPixelNull<T>, 1, 32, 32> is empty for
// every valid pixmap.
template <class Pixel, unsigned long N1, unsigned long N2, unsigned long N3>
struct XpPlaneDesc {
    typedef Pixel PixelType;
    static int Width(int pixmapWidth) { return pixmapWidth >> (N2 - 1); }
    static int Height(int pixmapHeight) { return pixmapHeight >> (N3 - 1); }
};

template <class Allocator, class Plane0, class Plane1, class Plane2, class Plane3>
struct XpPixmapDesc {
    typedef Allocator AllocatorType;
    typedef Plane0 Plane0Desc;
    typedef Plane1 Plane1Desc;
    typedef Plane2 Plane2Desc;
    typedef Plane3 Plane3Desc;
};

class XpPlaneBase {
public:
    virtual int GetBitsPerPixel() const = 0;
    virtual int GetBitsPerSample() const = 0;
    virtual int GetSamplesPerPixel() const = 0;
    virtual int GetRowBytes() const = 0;
    virtual int GetChannelMask() const = 0;
    virtual ~XpPlaneBase() {}
};

template <class Desc>
class XpPlane : public XpPlaneBase {
public:
    typedef typename Desc::PixelType PixelType;

    XpPlane(unsigned char* data, int width, int height)
        : m_pData(data), m_width(width), m_height(height), m_rowBytes(width * PixelType::kBytesPerPixel) {}

    int GetBitsPerPixel() const override { return PixelType::kBitsPerPixel; }
    int GetBitsPerSample() const override { return PixelType::kBitsPerSample; }
    int GetSamplesPerPixel() const override { return PixelType::kSamplesPerPixel; }
    int GetRowBytes() const override { return m_rowBytes; }
    int GetChannelMask() const override { return PixelType::kChannelMask; }

    unsigned char* m_pData;  // first byte of the plane inside the pixmap's buffer; not owned
    int m_width;
    int m_height;
    int m_rowBytes;
};

class XpPixmapBase {
public:
    virtual ~XpPixmapBase() {}
    // Frees the old pixels, then makes an uninitialised buffer of
    // width x height. 0, or 0x8401 (no buffer, size not positive or beyond
    // the int range) leaving the pixmap empty.
    virtual int Create(int width, int height) = 0;
    // Gives the buffer back; harmless on an empty pixmap.
    virtual void Free() = 0;
    virtual bool IsValid() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetPlaneCount() const = 0;
    // Plane 0 to 3 (owned by the pixmap), null on an empty pixmap or for an
    // index outside 0 to 3.
    virtual XpPlaneBase* GetPlane(int index) const = 0;
    virtual unsigned char* GetBuffer() const = 0;
    virtual int GetBufferSize() const = 0;
    // Per-plane queries: 0 when the plane does not exist.
    virtual int GetBitsPerPixel(int plane) const = 0;
    virtual int GetBitsPerSample(int plane) const = 0;
    virtual int GetSamplesPerPixel(int plane) const = 0;
    virtual int GetChannelMask(int plane) const = 0;
    // The display image whose bitmap data is the buffer (display-image kind
    // only; not retained for the caller), else null.
    virtual NSImage* GetNSImage() const = 0;
    virtual void* GetSecondaryHandle() const = 0;
};

template <class Desc>
class XpPixmap : public XpPixmapBase {
public:
    typedef typename Desc::AllocatorType AllocatorType;
    typedef XpPlane<typename Desc::Plane0Desc> Plane0Type;
    typedef typename Desc::Plane0Desc::PixelType PixelType;
    typedef typename PixelType::SampleType SampleType;

    XpPixmap() : m_pBuffer(nullptr), m_size(0), m_pPlanes{nullptr, nullptr, nullptr, nullptr}, m_width(0), m_height(0) {}
    ~XpPixmap() override { Free(); }
    XpPixmap(const XpPixmap&) = delete;
    XpPixmap& operator=(const XpPixmap&) = delete;

    int Create(int width, int height) override {
        Free();
        // Sizes come from files: check them in 64 bits before anything is
        // allocated (the platform bitmap does not refuse absurd sizes).
        int64_t rows[4], heights[4], widths[4], total = 0;
        if (!Layout(width, height, widths, heights, rows, &total)) return XP_E_NO_MEMORY;

        unsigned char* buffer = static_cast<unsigned char*>(m_allocator.Allocate(size_t(total)));
        if (!buffer)
            buffer = static_cast<unsigned char*>(m_allocator.AllocateImage(width, height, int(rows[0])));
        if (!buffer) return XP_E_NO_MEMORY;

        // The plane records first: without memory for them the buffer goes
        // back and the pixmap stays empty.
        std::unique_ptr<XpPlaneBase> planes[4];
        try {
            unsigned char* p = buffer;
            planes[0].reset(new XpPlane<typename Desc::Plane0Desc>(p, int(widths[0]), int(heights[0])));
            p += rows[0] * heights[0];
            planes[1].reset(new XpPlane<typename Desc::Plane1Desc>(p, int(widths[1]), int(heights[1])));
            p += rows[1] * heights[1];
            planes[2].reset(new XpPlane<typename Desc::Plane2Desc>(p, int(widths[2]), int(heights[2])));
            p += rows[2] * heights[2];
            planes[3].reset(new XpPlane<typename Desc::Plane3Desc>(p, int(widths[3]), int(heights[3])));
        } catch (const std::bad_alloc&) {
            m_allocator.Free(buffer);
            return XP_E_NO_MEMORY;
        }
        for (int i = 0; i < 4; ++i) m_pPlanes[i] = planes[i].release();
        m_pBuffer = buffer;
        m_size = int(total);
        m_width = width;
        m_height = height;
        return XP_OK;
    }

    void Free() override {
        if (m_pBuffer) m_allocator.Free(m_pBuffer);
        m_pBuffer = nullptr;
        m_size = 0;
        for (int i = 0; i < 4; ++i) {
            delete m_pPlanes[i];
            m_pPlanes[i] = nullptr;
        }
        m_width = 0;
        m_height = 0;
    }

    bool IsValid() const override { return m_pBuffer != nullptr; }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    int GetPlaneCount() const override { return 1; }
    XpPlaneBase* GetPlane(int index) const override {
        return index >= 0 && index < 4 ? m_pPlanes[index] : nullptr;
    }
    // Plane 0 with its concrete type (null on an empty pixmap).
    Plane0Type* GetPlane0() const { return static_cast<Plane0Type*>(m_pPlanes[0]); }
    unsigned char* GetBuffer() const override { return m_pBuffer; }
    int GetBufferSize() const override { return m_size; }
    int GetBitsPerPixel(int plane) const override {
        const XpPlaneBase* p = GetPlane(plane);
        return p ? p->GetBitsPerPixel() : 0;
    }
    int GetBitsPerSample(int plane) const override {
        const XpPlaneBase* p = GetPlane(plane);
        return p ? p->GetBitsPerSample() : 0;
    }
    int GetSamplesPerPixel(int plane) const override {
        const XpPlaneBase* p = GetPlane(plane);
        return p ? p->GetSamplesPerPixel() : 0;
    }
    int GetChannelMask(int plane) const override {
        const XpPlaneBase* p = GetPlane(plane);
        return p ? p->GetChannelMask() : 0;
    }
    NSImage* GetNSImage() const override { return m_allocator.GetNSImage(); }
    void* GetSecondaryHandle() const override { return nullptr; }

    AllocatorType m_allocator;
    unsigned char* m_pBuffer;  // owned through m_allocator
    int m_size;                // bytes
    XpPlaneBase* m_pPlanes[4]; // owned: made by Create, deleted by Free
    int m_width;
    int m_height;

    // Whether Create would accept width x height: both positive and the
    // buffer, like every row, within the int range. Operations that compute
    // pixels for a new size ask first, so that a size no pixmap can hold
    // fails at once rather than after the work.
    static bool IsSizeWithinLimit(int width, int height) {
        int64_t rows[4], heights[4], widths[4], total = 0;
        return Layout(width, height, widths, heights, rows, &total);
    }

private:
    static bool Layout(int width, int height, int64_t* widths, int64_t* heights, int64_t* rows, int64_t* total) {
        if (width <= 0 || height <= 0) return false;
        PlaneSize<typename Desc::Plane0Desc>(width, height, &widths[0], &heights[0], &rows[0]);
        PlaneSize<typename Desc::Plane1Desc>(width, height, &widths[1], &heights[1], &rows[1]);
        PlaneSize<typename Desc::Plane2Desc>(width, height, &widths[2], &heights[2], &rows[2]);
        PlaneSize<typename Desc::Plane3Desc>(width, height, &widths[3], &heights[3], &rows[3]);
        *total = 0;
        for (int i = 0; i < 4; ++i) {
            if (rows[i] > INT_MAX) return false;
            *total += rows[i] * heights[i];
            if (*total > INT_MAX) return false;
        }
        return true;
    }

    template <class PlaneDesc>
    static void PlaneSize(int width, int height, int64_t* w, int64_t* h, int64_t* rowBytes) {
        *w = PlaneDesc::Width(width);
        *h = PlaneDesc::Height(height);
        *rowBytes = *w * PlaneDesc::PixelType::kBytesPerPixel;
    }
};

// The pixmap types of the system.
template <class Allocator, class Pixel>
using XpPixmapOf = XpPixmap<XpPixmapDesc<Allocator, XpPlaneDesc<Pixel, 1, 1, 1>,
                                         XpPlaneDesc<XpPixelNull<typename Pixel::SampleType>, 1, 32, 32>,
                                         XpPlaneDesc<XpPixelNull<typename Pixel::SampleType>, 1, 32, 32>,
                                         XpPlaneDesc<XpPixelNull<typename Pixel::SampleType>, 1, 32, 32>>>;

// display, print and preview pixels, histogram images, thumbnails, 8-bit reads
typedef XpPixmapOf<XpNSImageAllocator, XpPixelRGBA<unsigned char>> XpPixmapRGBA8;
// development working pixels
typedef XpPixmapOf<XpDefaultAllocator, XpPixelCrCbY<unsigned short>> XpPixmapCrCbY16;
// JPEG output
typedef XpPixmapOf<XpDefaultAllocator, XpPixelYCbCr<unsigned char>> XpPixmapYCbCr8;
// 16-bit and 8-bit TIFF output
typedef XpPixmapOf<XpDefaultAllocator, XpPixelBGR<unsigned short>> XpPixmapBGR16;
typedef XpPixmapOf<XpDefaultAllocator, XpPixelBGR<unsigned char>> XpPixmapBGR8;
// raw sensor data
typedef XpPixmapOf<XpDefaultAllocator, ZfPixelWJX<unsigned short>> XpPixmapWJX16;

// The framework's pixmap type codes.
enum XpPixmapTypeCode {
    XP_PIXMAP_BGR8 = 1,
    XP_PIXMAP_BGR16 = 2,
    XP_PIXMAP_CRCBY16 = 3,
    XP_PIXMAP_YCBCR8 = 4,
    XP_PIXMAP_RAW = 6,
    XP_PIXMAP_DISPLAY = 7,
    XP_PIXMAP_PRINT = 8,
    XP_PIXMAP_PRINT_PREVIEW = 9,
};

// A new empty pixmap of the type a type code stands for (owned by the
// caller), or null for a code without a pixmap type.
XpPixmapBase* XpNewPixmapForTypeCode(int typeCode);
