// Mapping of the framework's pixmap type codes onto pixmap types.
#include "XpPixmap.h"

#include <new>

// Makes a new pixmap object for a type code; the caller owns it. The display and both print codes
// share RGBA8. Null means either an unknown code or no memory.
XpPixmapBase* XpNewPixmapForTypeCode(int typeCode) {
    switch (typeCode) {
    case XP_PIXMAP_BGR8: return new (std::nothrow) XpPixmapBGR8;
    case XP_PIXMAP_BGR16: return new (std::nothrow) XpPixmapBGR16;
    case XP_PIXMAP_CRCBY16: return new (std::nothrow) XpPixmapCrCbY16;
    case XP_PIXMAP_YCBCR8: return new (std::nothrow) XpPixmapYCbCr8;
    case XP_PIXMAP_RAW: return new (std::nothrow) XpPixmapWJX16;
    case XP_PIXMAP_DISPLAY:
    case XP_PIXMAP_PRINT:
    case XP_PIXMAP_PRINT_PREVIEW: return new (std::nothrow) XpPixmapRGBA8;
    default: return nullptr;
    }
}
