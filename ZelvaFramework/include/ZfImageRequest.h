// zfImageRequest: what a view model or a document writer asks the document
// controller for when it wants pixels: a pixmap type of one of the
// document's images at a resolution level, in a colour space, optionally
// colour-matched to a destination profile. The controller turns a request
// into a conversion (ZfDocumentController::RequestImage) or reuses the one
// that is still running for that image.
//
// A plain record, filled by the caller and passed by reference; the
// controller copies what it keeps.
#pragma once

#include "XpGeometry.h"
#include "XpString.h"

#include <cstdint>

struct zfImageRequest {
    zfImageRequest()
        : m_pixmapType(0), m_imageIndex(0), m_colorSpace(1), m_level(3), m_singleLevel(0), m_rect(0, 0, 0, 0),
          m_effectFlags(0), m_warningBits(0), m_cancelFirst(0) {}

    // zfPixmapType wanted: 7 display, 8 print, 9 print preview; 1, 2 or 4
    // for a file writer.
    int32_t m_pixmapType;
    // 0 the working image, 1 the second pane of the two-pane mode.
    int32_t m_imageIndex;
    // zfColorSpace the result must have.
    int32_t m_colorSpace;
    // Resolution level of the target pixmap (3 full size, 1 and 0 reduced).
    int32_t m_level;
    // 0: every level holding original data is converted; non-zero: only
    // m_level.
    int32_t m_singleLevel;
    // The area looked at, in full-size coordinates of the displayed (turned)
    // image. Only orders the tasks; all zero from writers and the preview.
    XpRect m_rect;
    // zfDevelopmentEffectFlags: why the request is made; bit 2 allows the
    // quick full-size preview from the upscaled reduced display.
    int32_t m_effectFlags;
    // zfOverRangeBits of the display converters; -1 for the document's
    // own setting, 0 for none.
    int32_t m_warningBits;
    // Non-zero: the running conversions of both images are cancelled (and
    // waited for) first.
    int32_t m_cancelFirst;
    // Destination ICC profile for colour matching; empty (or a file that
    // does not exist): no matching.
    XpString m_profilePath;
};
