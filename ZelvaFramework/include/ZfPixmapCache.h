// The display kind of pixmap: RGBA 8-bit pixels in a store over the display
// image allocator (XpPixmapRGBA8), so that a window draws the very bytes the
// converters write. One class serves the screen display (7), print (8),
// print preview (9) and type 10; the type is fixed at construction. Unlike
// the other kinds it can turn its pixels by quarter turns.
//
// The store allocates a display image: the thread that creates, clones or
// turns one must be known to the Objective-C runtime (the main thread and
// XpThread threads are).
#pragma once

#include "ZfPixmap.h"

class ZfPixmapCache : public ZfPixmap {
public:
    // `type` is 7 to 10 (ZfCreatePixmap checks it).
    explicit ZfPixmapCache(int type);

    int GetType() const override { return m_pixmapType; }
    XpSharedPtr<ZfPixmap> Clone() const override;
    [[nodiscard]] int CreatePixelStore() override;

    // Turns the pixels to the absolute `direction`: by
    // d = (direction - current direction) & 3 quarter turns, so asking for
    // the current direction does nothing and going from 1 to 3 is a half
    // turn. Source pixel (x, y) of the W x H store lands at (y, W - 1 - x)
    // for d = 1, (W - 1 - x, H - 1 - y) for d = 2, (H - 1 - y, x) for d = 3;
    // the tiles turn the same way and keep their valid flags. The old store
    // is deleted (GetPixelStore and GetBuffer change). When there is no
    // store or the turned store cannot be allocated, nothing changes.
    // No conversion may be writing into this pixmap meanwhile.
    void Rotate(int direction) override;

    // Opaque to the framework, which never sets it; null at construction.
    void* m_private;

private:
    int m_pixmapType;
};
