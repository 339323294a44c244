// The two built-in ".wj2" templates a ".wjx" file is turned into: complete
// little-endian ".wj2" headers without a mosaic, one for camera model 0 and
// one for every other model. Their layout is fixed (offsets below); the
// bytes the format leaves open are this engine's own choices, all listed in
// Wj2Templates.cpp.
#pragma once

#include <cstdint>

namespace voxa_tavik {
namespace wj2 {

struct TemplateLayout {
    uint32_t size;             // template bytes; the mosaic follows directly (273)
    int32_t width, height;     // raw directory 256, 257
    const char* model;         // IFD0 and IFD1 272
    uint16_t modelIndex;       // maker note 0xB001
    uint32_t key;              // 0x7221: the private block's key
    uint32_t ifd0;             // 8, 15 entries
    uint32_t description;      // 270, ASCII 32
    uint32_t make;             // 271 "VOXA"
    uint32_t modelText;        // 272
    uint32_t xResolution, yResolution, dateTime;  // 282, 283, 306 of IFD0
    uint32_t jpeg, jpegLength; // 513, 514
    uint32_t exif;             // 34665, 25 entries
    uint32_t makerNote;        // 37500, 251 bytes, 19 entries
    uint32_t interop;          // 40965, 2 entries
    uint32_t ifd1;             // 11 entries
    uint32_t thumbnail, thumbnailLength;
    uint32_t privateDir;       // 50740, 6 entries
    uint32_t block;            // 0x7200
    uint32_t blockLength;      // 0x7201 = 9068
    uint32_t userDir;          // 0x7240, empty
    uint32_t rawDir;           // 330, 19 entries
};

// Model 0 takes the first template, any other model the second.
const TemplateLayout& TemplateLayoutFor(int32_t modelNumber);

// The template's bytes (built once, then constant; never freed). `size`
// receives the template's length.
const uint8_t* TemplateBytes(int32_t modelNumber, uint32_t* size);

} // namespace wj2
} // namespace voxa_tavik
