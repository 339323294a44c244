// Mapping of the framework's pixmap type codes onto pixmap types.
#include "XpPixmap.h"

#include <new>

// Allocates a new pixmap of the class that matches a type code; the display, print and print
// preview codes share RGBA8. The caller owns the result, and null means an unknown code or no
// memory.
XpPixmapBase* XpNewPixmapForTypeCode(int typeCode) {
    try {
        switch (typeCode) {
        case XP_PIXMAP_BGR8: return new XpPixmapBGR8;
        case XP_PIXMAP_BGR16: return new XpPixmapBGR16;
        case XP_PIXMAP_CRCBY16: return new XpPixmapCrCbY16;
        case XP_PIXMAP_YCBCR8: return new XpPixmapYCbCr8;
        case XP_PIXMAP_RAW: return new XpPixmapWJX16;
        case XP_PIXMAP_DISPLAY:
        case XP_PIXMAP_PRINT:
        case XP_PIXMAP_PRINT_PREVIEW: return new XpPixmapRGBA8;
        default: return nullptr;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
