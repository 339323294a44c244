// Framework pixmaps: one pixel store of a fixed pixel format (an XpPixmap of
// the imaging library) coupled with the pipeline's bookkeeping: the tiles and
// their validity, the resolution level, the pixmap it is converted from, its
// rotation against that source and its colour space.
//
// The subclasses differ only in the pixel format of their store and the type
// code they report (zfPixmapType); the display kind, ZfPixmapCache, lives in
// ZfPixmapCache.h and can also turn its pixels by quarter turns. Pixmaps are
// always shared through XpSharedPtr<ZfPixmap>; their tiles hold them weakly.
//
// Threads: a pixmap has no lock. Its structure (store, tiles, links, level)
// changes only under the owning document's write lock; conversion workers
// write the pixels of distinct tiles concurrently and never the structure.
#pragma once

#include "ZfObject.h"
#include "ZfTile.h"

#include "XpPixmap.h"
#include "XpSharedPtr.h"

#include <memory>
#include <new>

// Pixmap type codes: what GetType returns and what every request names.
enum zfPixmapType : int {
    ZF_PIXMAP_RGB_8 = 1,          // ZfPixmapRGB_8: B, G, R u8 (TIFF, 8 bits per sample)
    ZF_PIXMAP_RGB_16 = 2,         // ZfPixmapRGB_16: B, G, R u16 (TIFF, 16 bits per sample)
    ZF_PIXMAP_CRCBY444_16 = 3,    // ZfPixmapCrCbY444_16: Cr, Cb, Y u16, the development working image
    ZF_PIXMAP_YCBCR444_8 = 4,     // ZfPixmapYCbCr444_8: Y, Cr, Cb u8 (JPEG output)
    ZF_PIXMAP_WJX = 6,            // ZfPixmapWJX: raw sensor samples u16
    ZF_PIXMAP_DISPLAY = 7,        // ZfPixmapCache: RGBA u8 screen display
    ZF_PIXMAP_PRINT = 8,          // ZfPixmapCache: print
    ZF_PIXMAP_PRINT_PREVIEW = 9,  // ZfPixmapCache: print preview
    ZF_PIXMAP_CACHE_OTHER = 10,   // ZfPixmapCache: accepted, asked for by no one
};

// Colour spaces of pixel values.
enum zfColorSpace : int {
    ZF_COLORSPACE_SRGB = 1,
    ZF_COLORSPACE_ADOBE_RGB = 2,
};

class ZfPixmap : public ZfObject {
public:
    // No pixel store, no tiles, level 3, no convert source, direction 0,
    // sRGB.
    ZfPixmap();
    // Deletes the store, drops the convert source and releases the tiles.
    ~ZfPixmap() override;
    ZfPixmap(const ZfPixmap&) = delete;
    ZfPixmap& operator=(const ZfPixmap&) = delete;

    // The type code (zfPixmapType).
    virtual int GetType() const = 0;

    // A new pixmap of the same class and type with a copy of every byte of
    // this one's buffer, the same tile rectangles (all invalid: the copy must
    // be converted again before it counts as complete), the same level,
    // convert source (shared), direction and colour space. The caller gets
    // the only reference. Empty when this pixmap has no store or the copy's
    // store or tiles cannot be made.
    virtual XpSharedPtr<ZfPixmap> Clone() const = 0;

    // Turns the pixels to the absolute `direction` (quarter turns against the
    // source). Only ZfPixmapCache moves pixels; here nothing happens.
    virtual void Rotate(int direction);

    // Replaces the store with a new one of width x height (pixel contents
    // undefined; the tiles are left as they were). 0, or the store's code
    // (0x8401 when the memory cannot be had), leaving the pixmap without a
    // store.
    [[nodiscard]] virtual int Create(int width, int height);

    // Installs a new, empty store of the subclass's pixel type (replacing and
    // deleting any previous one). 0, or XP_E_NO_MEMORY leaving no store.
    [[nodiscard]] virtual int CreatePixelStore() = 0;

    int GetResolution() const { return m_resolution; }
    void SetResolution(int level) { m_resolution = level; }
    XpSharedPtr<ZfPixmap> GetConvertSource() const { return m_pConvertSource; }
    void SetConvertSource(const XpSharedPtr<ZfPixmap>& source) { m_pConvertSource = source; }
    // True for a pixmap holding data as read from a file (no convert source).
    bool IsOriginal() const { return m_pConvertSource.get() == nullptr; }
    int GetRotateDirection() const { return m_rotateDirection; }
    // Records the direction only; the pixels stay where they are.
    void SetRotateDirection(int direction) { m_rotateDirection = direction; }
    int GetColorSpace() const { return m_colorSpace; }
    void SetColorSpace(int colorSpace) { m_colorSpace = colorSpace; }

    // The store's size; 0 without a store.
    int GetWidth() const;
    int GetHeight() const;
    // Row 0, pixel 0 of the store (owned by the store); null without one.
    unsigned char* GetBuffer() const;
    // The store itself, still owned by this pixmap; null before Create. Valid
    // until the next Create, Rotate or ReleasePixelStore.
    XpPixmapBase* GetPixelStore() const { return m_pPixmap.get(); }
    ZfTileArray& GetTileArray() { return m_tileArray; }
    const ZfTileArray& GetTileArray() const { return m_tileArray; }

    // Deletes the store; the pixmap has none afterwards.
    void ReleasePixelStore();

protected:
    // CreatePixelStore of the subclasses: a new empty `Store` in m_pPixmap.
    template <class Store>
    int InstallNewStore();

    // The copy steps of Clone, filling `copy` (a new, storeless pixmap of
    // this one's class and type). `copy` itself, or empty on failure.
    XpSharedPtr<ZfPixmap> CopyInto(XpSharedPtr<ZfPixmap> copy) const;

    std::unique_ptr<XpPixmapBase> m_pPixmap;
    ZfTileArray m_tileArray;
    int m_resolution;
    XpSharedPtr<ZfPixmap> m_pConvertSource;
    int m_rotateDirection;
    int m_colorSpace;
};

// Type 1: 8-bit RGB output (store XpPixmapBGR8, 3 bytes per pixel).
class ZfPixmapRGB_8 : public ZfPixmap {
public:
    int GetType() const override { return ZF_PIXMAP_RGB_8; }
    XpSharedPtr<ZfPixmap> Clone() const override;
    [[nodiscard]] int CreatePixelStore() override;
};

// Type 2: 16-bit RGB output (store XpPixmapBGR16, 6 bytes per pixel).
class ZfPixmapRGB_16 : public ZfPixmap {
public:
    int GetType() const override { return ZF_PIXMAP_RGB_16; }
    XpSharedPtr<ZfPixmap> Clone() const override;
    [[nodiscard]] int CreatePixelStore() override;
};

// Type 3: the development working image (store XpPixmapCrCbY16, 6 bytes per
// pixel, chroma centred on 32768).
class ZfPixmapCrCbY444_16 : public ZfPixmap {
public:
    int GetType() const override { return ZF_PIXMAP_CRCBY444_16; }
    XpSharedPtr<ZfPixmap> Clone() const override;
    [[nodiscard]] int CreatePixelStore() override;
};

// Type 4: JPEG output (store XpPixmapYCbCr8, 3 bytes per pixel: Y, Cr, Cb).
class ZfPixmapYCbCr444_8 : public ZfPixmap {
public:
    int GetType() const override { return ZF_PIXMAP_YCBCR444_8; }
    XpSharedPtr<ZfPixmap> Clone() const override;
    [[nodiscard]] int CreatePixelStore() override;
};

// Type 6: raw sensor mosaic (store XpPixmapWJX16, 2 bytes per pixel).
class ZfPixmapWJX : public ZfPixmap {
public:
    int GetType() const override { return ZF_PIXMAP_WJX; }
    XpSharedPtr<ZfPixmap> Clone() const override;
    [[nodiscard]] int CreatePixelStore() override;
};

// The framework's pixmap factory: a new storeless pixmap of the class for
// `type` (1, 2, 3, 4, 6; 7 to 10 give a ZfPixmapCache of that type), or an
// empty pointer for a code without a class (0, 5, anything above 10) or when
// memory runs out.
XpSharedPtr<ZfPixmap> ZfCreatePixmap(int type);

template <class Store>
int ZfPixmap::InstallNewStore() {
    m_pPixmap.reset(new (std::nothrow) Store);
    return m_pPixmap ? XP_OK : XP_E_NO_MEMORY;
}
