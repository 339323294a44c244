// The payloads of the pixel read-out and of the grey-point pick, and the
// colour the palettes show for a working pixel.
//
// ZfPointImage asks for the pixel under the pointer (notification 20013),
// ZfPixelInformation answers with its developed colour (20015) and
// ZfPickUpColorInformation carries a picked grey point (20018). They travel
// as the XpSharedPtr<ZfObject> payload of a notification and do not change
// once posted.
#pragma once

#include "ZfObject.h"

#include "XpGeometry.h"
#include "XpSharedPtr.h"

#include <cstdint>

class ZfDocument;

// The read-out request: the pane the pointer is over and the pointer in
// full-size image coordinates of that pane's display pixmap.
class ZfPointImage : public ZfObject {
public:
    ZfPointImage() : m_pane(0), m_x(-1), m_y(-1) {}

    int m_pane;  // 0 the working image, 1 the second pane
    int m_x;     // (-1, -1): the pointer has left the image
    int m_y;
};

// A picked grey point: the averages of the working pixels of the picked area
// (Cb and Cr centred on 32768).
class ZfPickUpColorInformation : public ZfObject {
public:
    ZfPickUpColorInformation() : m_y(0), m_cb(0), m_cr(0) {}
    ZfPickUpColorInformation(uint16_t y, uint16_t cb, uint16_t cr) : m_y(y), m_cb(cb), m_cr(cr) {}
    uint16_t GetY() const { return m_y; }
    uint16_t GetCb() const { return m_cb; }
    uint16_t GetCr() const { return m_cr; }

    uint16_t m_y;
    uint16_t m_cb;
    uint16_t m_cr;
};

// The developed colour of one working pixel, in the working colour space and
// after the tone curves.
struct zfPixelColor {
    uint16_t r, g, b;
    uint16_t y;  // the luminance after the Y curve
};

// The tables and colour spaces the colour of a working pixel depends on.
struct zfPixelColorSettings {
    // 65536-entry tone-curve tables indexed by a 16-bit value; a null table
    // leaves its channel unchanged.
    const uint16_t* red;
    const uint16_t* green;
    const uint16_t* blue;
    const uint16_t* luminance;
    int workingColorSpace;  // zfColorSpace of the document
    int imageColorSpace;    // zfColorSpace of the image's pixels
};

// The colour the palettes show for a working pixel (Y, Cb, Cr as stored, Cb
// and Cr centred on 32768): Y through the Y curve, the YCbCr-to-RGB matrix in
// 10-bit fixed point clamped to 16 bits, the R, G and B curves, and, when the
// two colour spaces differ, the move into the working space through the
// shared transfer tables, with the same coefficients as the display and
// output conversions.
zfPixelColor ZfComputePixelColor(int y, int cb, int cr, const zfPixelColorSettings& settings);

// The read-out answer. A default one is not valid: no developed pixel was
// available at the point.
class ZfPixelInformation : public ZfObject {
public:
    ZfPixelInformation() : m_valid(0), m_color{0, 0, 0, 0} {}
    // A valid answer: the two points as given and the colour of the working
    // pixel (y, cb, cr) as ZfComputePixelColor gives it with the tone curves
    // of the document's working image and the document's working and image
    // colour spaces. The caller holds the document's read lock. Without a
    // document the colour is computed with no curves and no colour-space
    // move.
    ZfPixelInformation(const XpPointTemplate<long>& imagePoint, const XpPointTemplate<long>& position, int y, int cb,
                       int cr, const XpSharedPtr<ZfDocument>& document);

    int32_t m_valid;                     // 0 / 1
    XpPointTemplate<long> m_imagePoint;  // as requested
    XpPointTemplate<long> m_position;    // relative to the full-size image rectangle
    zfPixelColor m_color;
};
