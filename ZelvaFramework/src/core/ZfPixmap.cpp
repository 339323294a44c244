// The pixmap base (store, tiles, links), the plain pixel-format subclasses
// and the factory. The display kind's own operations are in ZfPixmapCache.cpp.
#include "ZfPixmap.h"

#include "ZfPixmapCache.h"

#include <cstring>

// A new pixmap has no store: until Create succeeds, its width and height read 0 and GetBuffer
// gives null.
ZfPixmap::ZfPixmap()
    : m_resolution(3), m_rotateDirection(0), m_colorSpace(ZF_COLORSPACE_SRGB) {}

ZfPixmap::~ZfPixmap() = default;

// Does nothing in the base; ZfPixmapCache overrides it to turn its pixels and tiles together.
void ZfPixmap::Rotate(int /*direction*/) {}

// The old store goes first, so a failed call leaves the pixmap with no store, not with its former
// pixels, and buffer pointers taken earlier are void either way. A subclass's CreatePixelStore
// must have set m_pPixmap when it returns XP_OK, because the store's own Create is called on it
// next.
int ZfPixmap::Create(int width, int height) {
    ReleasePixelStore();
    const int made = CreatePixelStore();
    if (made != XP_OK) {
        m_pPixmap.reset();
        return made;
    }
    const int result = m_pPixmap->Create(width, height);
    if (result != XP_OK) m_pPixmap.reset();
    return result;
}

int ZfPixmap::GetWidth() const { return m_pPixmap ? m_pPixmap->GetWidth() : 0; }

int ZfPixmap::GetHeight() const { return m_pPixmap ? m_pPixmap->GetHeight() : 0; }

unsigned char* ZfPixmap::GetBuffer() const { return m_pPixmap ? m_pPixmap->GetBuffer() : nullptr; }

void ZfPixmap::ReleasePixelStore() { m_pPixmap.reset(); }

// Finishes every Clone here: the caller passes a new pixmap of its own class, or an empty pointer
// when memory ran out, which is caught below. A source without a valid store gives an empty result
// too.
XpSharedPtr<ZfPixmap> ZfPixmap::CopyInto(XpSharedPtr<ZfPixmap> copy) const {
    if (copy.get() == nullptr || !m_pPixmap || !m_pPixmap->IsValid()) return XpSharedPtr<ZfPixmap>();
    if (copy->Create(GetWidth(), GetHeight()) != XP_OK) return XpSharedPtr<ZfPixmap>();

    // Same class and size give the same layout, so the buffers match byte
    // for byte (a display store reports its own row length in both).
    const int bytes = m_pPixmap->GetBufferSize();
    // The copy below is sized by the source, so a store of another size must be turned away before
    // it.
    if (copy->m_pPixmap->GetBufferSize() != bytes) return XpSharedPtr<ZfPixmap>();
    std::memcpy(copy->m_pPixmap->GetBuffer(), m_pPixmap->GetBuffer(), size_t(bytes));

    if (!ZfCopyTileArray(copy, m_tileArray, copy->m_tileArray)) return XpSharedPtr<ZfPixmap>();
    copy->m_resolution = m_resolution;
    copy->m_pConvertSource = m_pConvertSource;
    copy->m_rotateDirection = m_rotateDirection;
    copy->m_colorSpace = m_colorSpace;
    return copy;
}

// ---- Plain pixel formats ----------------------------------------------------

namespace {

// A new storeless pixmap of class P under a shared pointer (empty when
// memory runs out).
template <class P>
XpSharedPtr<ZfPixmap> NewPixmap() {
    return XpSharedPtr<ZfPixmap>(new (std::nothrow) P);
}

} // namespace

XpSharedPtr<ZfPixmap> ZfPixmapRGB_8::Clone() const { return CopyInto(NewPixmap<ZfPixmapRGB_8>()); }
// The store keeps B, G, R order, which is how the converters' ZfPixelStore writes this class.
int ZfPixmapRGB_8::CreatePixelStore() { return InstallNewStore<XpPixmapBGR8>(); }

XpSharedPtr<ZfPixmap> ZfPixmapRGB_16::Clone() const { return CopyInto(NewPixmap<ZfPixmapRGB_16>()); }
int ZfPixmapRGB_16::CreatePixelStore() { return InstallNewStore<XpPixmapBGR16>(); }

XpSharedPtr<ZfPixmap> ZfPixmapCrCbY444_16::Clone() const { return CopyInto(NewPixmap<ZfPixmapCrCbY444_16>()); }
int ZfPixmapCrCbY444_16::CreatePixelStore() { return InstallNewStore<XpPixmapCrCbY16>(); }

XpSharedPtr<ZfPixmap> ZfPixmapYCbCr444_8::Clone() const { return CopyInto(NewPixmap<ZfPixmapYCbCr444_8>()); }
// The converters write Y, Cr, Cb bytes here, so Cr comes before Cb despite the class name.
int ZfPixmapYCbCr444_8::CreatePixelStore() { return InstallNewStore<XpPixmapYCbCr8>(); }

XpSharedPtr<ZfPixmap> ZfPixmapWJX::Clone() const { return CopyInto(NewPixmap<ZfPixmapWJX>()); }
int ZfPixmapWJX::CreatePixelStore() { return InstallNewStore<XpPixmapWJX16>(); }

// ---- Factory ----------------------------------------------------------------

XpSharedPtr<ZfPixmap> ZfCreatePixmap(int type) {
    // The pixmap returned has no pixels yet; the caller still has to call Create.
    switch (type) {
    case ZF_PIXMAP_RGB_8: return NewPixmap<ZfPixmapRGB_8>();
    case ZF_PIXMAP_RGB_16: return NewPixmap<ZfPixmapRGB_16>();
    case ZF_PIXMAP_CRCBY444_16: return NewPixmap<ZfPixmapCrCbY444_16>();
    case ZF_PIXMAP_YCBCR444_8: return NewPixmap<ZfPixmapYCbCr444_8>();
    case ZF_PIXMAP_WJX: return NewPixmap<ZfPixmapWJX>();
    case ZF_PIXMAP_DISPLAY:
    case ZF_PIXMAP_PRINT:
    case ZF_PIXMAP_PRINT_PREVIEW:
    // These four types share one class and differ in the stored type, which ZfPixmapCache::Clone
    // passes on to its copy.
    case ZF_PIXMAP_CACHE_OTHER: return XpSharedPtr<ZfPixmap>(new (std::nothrow) ZfPixmapCache(type));
    default: return XpSharedPtr<ZfPixmap>();
    }
}
