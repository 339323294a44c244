// The raw reader: reads a WJX or WJ2 file into its document. The full-size
// level keeps the sensor mosaic itself; the two previews are reductions of
// the mosaic by 5 and by 15 with a border of 8 mirrored photosites (they are
// developed later, in the conversion chain). The file's development settings
// go into the document, and each level records which part of the mosaic
// holds the picture.
#pragma once

#include "ZfDocumentReader.h"

class ZfDocumentReaderWJX : public ZfDocumentReader {
public:
    // Border of mirrored photosites around each preview level.
    static constexpr int kPreviewMargin = 8;

    // Runs on the reader thread with the document locked for writing. 0, the
    // code of a pixmap that could not be made, the raw library's status as a
    // code (StatusToCode), or XP_E_IMAGEIO_RAW_SIZE for a mosaic the engine
    // does not develop whole (no picture area: DevelopedArea).
    int Read(XpImageIoProgressCallback* callback) override;

    // The raw library's open and read statuses as result codes: 3 0x8110,
    // 4 0x8401, 5 0x8602, 6 0x8608, anything else 0x8000 (0 stays 0).
    static int StatusToCode(int status);

    // The part of a W x H mosaic that the engine develops (right and bottom
    // exclusive): all but a border of 8 columns and 6 rows on each side.
    // Empty when it develops the mosaic only in part: one wider or taller
    // than its lines and rows reach (the Renderer's largest mosaic), or too
    // small for any photosite to be developed.
    static XpRect DevelopedArea(int width, int height);

    // The part of a W x H mosaic that holds picture content, by camera model
    // (right and bottom exclusive), cut to what the engine develops of it
    // (DevelopedArea), so that no picture shows an undeveloped edge; the
    // developed area for a model without an entry or when the model's area
    // misses it. Empty when the developed area is.
    static XpRect PictureArea(int model, int width, int height);
};
