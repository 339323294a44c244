// The image input/output of JPEG files: whole images decoded into 16-bit
// CrCbY working pixmaps or 8-bit RGBA pixmaps (optionally reduced by DCT
// scaling or fitted to a box), the Exif thumbnail, the Exif tag set, an
// embedded ICC profile, and in-place edits of Orientation, DateTime and
// Software inside the Exif APP1 segment. The JPEG library does the coding
// (XpJpegCommon.h holds the glue).
//
// Decoding remembers a few Exif facts of the last file (orientation, pixel
// dimensions, Adobe RGB marking), so one object serves one thread at a time.
#pragma once

#include "XpImageIo.h"

class XpImageIoJpeg : public XpImageIo {
public:
    // Adobe flag 0, quality 70, no software name.
    XpImageIoJpeg();
    XpImageIoJpeg(int adobeRgb, int quality, const XpString& softwareName);
    ~XpImageIoJpeg() override;

    using XpImageIo::ReadIccProfile;
    using XpImageIo::ReadImage;
    using XpImageIo::ReadImageFitted;
    using XpImageIo::ReadImage16;
    using XpImageIo::ReadThumbnail;
    using XpImageIo::SetDateTime;
    using XpImageIo::SetOrientation;
    using XpImageIo::SetSoftware;

    // As the base: the file form at offset 0.
    XpSharedPtr<XpTiffTagManager> ReadTags(const XpString& path) override;
    // The tag set of the first APP1 "Exif" segment, maker note kept. 0x8602
    // for a file that is not a JPEG or whose header cannot be read; 0x8601
    // without a readable Exif segment; 0x8401 without memory.
    XpSharedPtr<XpTiffTagManager> ReadTags(XpAbstractFile* file, long long offset) override;
    // The APP2 "ICC_PROFILE" chunks joined in the order they stand in the
    // file (their sequence numbers are not looked at). 0x8601 when there is
    // none, else the profile's read code; owned by the caller.
    icc_profile* ReadIccProfile(XpAbstractFile* file, long long offset) override;
    // In-place edits of the Exif segment found among the APPn segments right
    // after the start of the image: 0x8602 for a file that is not a JPEG or
    // an APPn segment whose length is impossible, 0x8601 when a segment other
    // than APPn comes first, a file code when a read fails, else the edit's
    // code (XpTiffTagManager::UpdateDateTime, UpdateSoftware,
    // UpdateOrientation).
    int SetDateTime(XpAbstractFile* file, long long offset, const XpDateTime& time) override;
    int SetSoftware(XpAbstractFile* file, long long offset, const XpString& software) override;
    int SetOrientation(XpAbstractFile* file, long long offset, int quarterTurns) override;
    // 8-bit RGBA reduced by 1, 2, 4 or 8 (else 0x8604), Adobe RGB files
    // converted to sRGB, turned upright; a greyscale file gives grey RGB.
    // Null with the code on failure: 0x8602 for a file that is not a JPEG,
    // cannot be decoded or has fewer bytes than its declared size needs (1
    // bit per 8 x 8 block), 0x8603 for a sound file of a coding this reader
    // does not read (CMYK or YCCK colour, 12-bit samples, lossless or
    // hierarchical frames), 0x8401 without memory or for an image beyond the
    // pixmap size limit.
    XpPixmapBase* ReadImage(XpAbstractFile* file, long long offset, int reduction) override;
    // The image decoded at the largest of the factors 8, 4, 2 that keeps it
    // at least as large as the box in one direction, then resampled to fit
    // the box (small images are enlarged). 0x8604 for a box without area.
    XpPixmapBase* ReadImageFitted(XpAbstractFile* file, long long offset, XpSize box) override;
    // The Exif IFD1 thumbnail (never the main image), turned upright, with
    // the black bars of a 160 x 120 thumbnail of a non-4:3 image cropped off.
    // Null with 0 when the file has no Exif thumbnail structure; 0x8601 when
    // the IFD1 offset tag is missing or points outside the segment.
    XpPixmapBase* ReadThumbnail(XpAbstractFile* file, long long offset) override;
    // Full size as 16-bit CrCbY, no colour fix, no turn; progress reported,
    // never cancelled. Luma v becomes v x 257; chroma is centred on 32768 as
    // the working pixels are: v becomes v x 257 - 128 (0 stays 0). A
    // greyscale file gives its luma with both chroma samples at 32768. The
    // codes are those of ReadImage; files coded as RGB also give 0x8603 (the
    // library makes no YCbCr of them).
    XpPixmapBase* ReadImage16(XpAbstractFile* file, long long offset, XpImageIoProgressCallback* progress) override;
    // The same at reduction 1, 2, 4 or 8 (else null with 0x8604).
    XpPixmapBase* ReadImage16(XpAbstractFile* file, long long offset, XpImageIoProgressCallback* progress,
                              int reduction);

    // The image's size as its frame header gives it (nothing is decoded):
    // 0, or 0x8602 for a file that is not a JPEG or whose header cannot be
    // read, 0x8603 for a frame of a coding this reader does not read (size
    // then 0 x 0). Moves the file's position.
    int ReadImageSize(XpAbstractFile* file, long long offset, XpSize* size);

    // Writes rect of an 8-bit YCbCr pixmap (rect (0, 0, 0, 0) = all of it)
    // as a baseline JPEG with the Exif APP1 rewritten from `tags` (a copy is
    // changed; empty: a new set) and a thumbnail, at the file's position.
    // 0x8604 for an empty rect or one leaving the pixmap, 0x8606 without a
    // software name (nothing written for either), 0x8607 when progress
    // cancels, 0x8600 for a JPEG library error, 0x8401 without memory, the
    // tag set's code, else the first failing file write's code. An Exif
    // payload above 65533 bytes is left out. What was written stays.
    int WriteImage(const XpPixmapYCbCr8* pixmap, XpSharedPtr<XpTiffTagManager> tags, XpAbstractFile* file,
                   XpImageIoProgressCallback* progress, const XpRect& rect);
    // Writes a 4-byte RGB pixmap (the fourth byte ignored) as a plain
    // baseline JPEG of the quality (no Exif). 0x8600 for a JPEG library
    // error, else the first failing file write's code.
    int WritePixmap(const XpPixmapRGBA8* pixmap, XpAbstractFile* file, int quality);

protected:
    int m_adobeRgb;             // the image being written is Adobe RGB
    int m_quality;              // 1 to 100 for the writer
    XpString m_softwareName;    // recorded by the writer
    uint16_t m_orientation;     // Exif Orientation of the last decoded file, 0 when none
    uint32_t m_pixelXDimension; // Exif PixelXDimension of the last decoded file, 0 when none
    uint32_t m_pixelYDimension;
    int m_uncalibrated;         // the last decoded file's ColorSpace was 0xFFFF

private:
    // The decoding core: 16-bit CrCbY or 8-bit RGBA, or with `thumbnail` the
    // Exif thumbnail decoded the same way. Leaves its code in m_lastError.
    XpPixmapBase* Decode(XpAbstractFile* file, bool sixteen, bool thumbnail, XpImageIoProgressCallback* progress,
                         int reduction);
    // Finds the Exif TIFF header among the APPn segments and runs `edit` on it.
    template <class Edit>
    int EditExif(XpAbstractFile* file, long long offset, Edit edit);
};
