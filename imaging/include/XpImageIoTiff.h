// The image input/output of TIFF files. Reads uncompressed chunky grey
// (either photometric), RGB and four-sample separated (read as CMYK) images
// of 8 or 16 bits per sample, strip by strip and row by row, into 16-bit
// CrCbY working pixmaps or 8-bit RGBA pixmaps (reduced by skipping rows, or
// fitted to a box); can lengthen a file that ends a few bytes short after
// asking through callbacks; writes 8- or 16-bit RGB as uncompressed
// little-endian TIFF with the rewritten Exif tag set (XpExifTagSet.h).
//
// Reading remembers the orientation and Adobe RGB marking of the last file,
// so one object serves one thread at a time.
#pragma once

#include "XpImageIo.h"

// Damaged-file callbacks, both optional: may the file at `path` be
// lengthened? / the file was lengthened and now reads.
typedef bool (*XpTiffAskCallback)(const XpString& path);
typedef void (*XpTiffToldCallback)(const XpString& path);

// Kinds of pixmap ReadStrips makes.
enum {
    XP_TIFF_READ_RGBA8 = 0,   // 8-bit RGBA, platform image allocator
    XP_TIFF_READ_CRCBY16 = 1, // 16-bit CrCbY, default allocator
};

class XpImageIoTiff : public XpImageIo {
public:
    // Adobe flag 0, 8 bits, no software name.
    XpImageIoTiff();
    XpImageIoTiff(int adobeRgb, int bitCount, const XpString& softwareName);
    ~XpImageIoTiff() override;

    using XpImageIo::ReadImage;
    using XpImageIo::ReadImageFitted;
    using XpImageIo::ReadThumbnail;
    using XpImageIo::SetOrientation;

    // 8-bit RGBA of every f-th row (f = 1, 2, 4, 8, 16 or 32, else 0x8604),
    // its width then resampled to max(1, width / f); Adobe RGB files
    // converted to sRGB; turned upright. Null with the code on failure
    // (ReadStrips' codes; 0x8604 also when the image has fewer rows than f).
    XpPixmapBase* ReadImage(XpAbstractFile* file, long long offset, int reduction) override;
    // Read with the largest factor up to 32 that keeps the image at least as
    // large as the box in one direction, then resampled to fit the box.
    // 0x8604 for a box without area; 0x8601 without IFD0 or its size tags.
    XpPixmapBase* ReadImageFitted(XpAbstractFile* file, long long offset, XpSize box) override;
    // The image of the TIFF structure that IFD1's JPEGInterchangeFormat
    // (513) points at, as 8-bit RGBA with colour fix and turn. A JPEG
    // thumbnail there (as in ordinary Exif files) is not a TIFF structure
    // and fails with ReadTags' code.
    XpPixmapBase* ReadThumbnail(XpAbstractFile* file, long long offset) override;
    // The full image as 16-bit CrCbY, no callbacks.
    XpPixmapBase* ReadImage16(XpAbstractFile* file, long long offset, XpImageIoProgressCallback* progress) override;
    // XpTiffTagManager::UpdateOrientation at offset, no reset.
    int SetOrientation(XpAbstractFile* file, long long offset, int quarterTurns) override;

    // The full image as 16-bit CrCbY; a disk file ending at most 19 bytes
    // short is lengthened with 0x1A bytes when `ask` agrees (`told` then
    // hears of it once it reads).
    virtual XpPixmapBase* ReadImage16(XpAbstractFile* file, long long offset, XpImageIoProgressCallback* progress,
                                      XpTiffAskCallback ask, XpTiffToldCallback told);
    // The core reader at the file's current position: every `step`-th row
    // (step >= 1) of the image as the kind's pixmap, owned by the caller.
    // Null with m_lastError: ReadTags' code without a structure, 0x8601 for
    // a missing IFD0 or tag, 0x8603 for an encoding not handled, 0x8602 for
    // impossible sizes, a strip table that does not fit the image or the
    // file, or a file too small for the image's pixel data (checked after
    // the pixmap limits), 0x8604 when fewer rows than `step`, 0x8401 without
    // memory or beyond the pixmap limits. Read errors inside strips are not reported:
    // rows that cannot be read keep what the row buffer held, rows no strip
    // reaches are zero.
    virtual XpPixmapBase* ReadStrips(int kind, XpAbstractFile* file, XpImageIoProgressCallback* progress, int step,
                                     XpTiffAskCallback ask, XpTiffToldCallback told);
    // The image of the TIFF structure at the current position + IFD1's
    // 513 value; 0x8601 without IFD1 or 513 (LONG). Orientation and Adobe
    // marking come from the outer IFD0.
    virtual XpPixmapBase* ReadIfd1Image(int kind, XpAbstractFile* file);

    // Writes rect of a BGR pixmap of m_bitCount bits per sample (rect (0, 0,
    // 0, 0) = all of it) at the file's position (the start of a new file):
    // the tag structure built from a copy of `tags` (or a new set), then the
    // rows as R, G, B (16-bit samples little-endian). 0x8604 for a bad rect
    // or a pixmap of another depth, 0x8606 without a software name (nothing
    // written for either), 0x8607 when progress cancels, 0x8401 without
    // memory, the tag set's code, else the first failing file write's code.
    // What was written stays.
    int WriteImage(const XpPixmapBase* pixmap, XpSharedPtr<XpTiffTagManager> tags, XpAbstractFile* file,
                   XpImageIoProgressCallback* progress, const XpRect& rect);

    // By how many bytes the first strip past the end of the file overshoots
    // it (set by the strip check).
    long long GetMissingBytes() const { return m_missingBytes; }
    uint16_t GetOrientation() const { return m_orientation; }
    int IsUncalibrated() const { return m_uncalibrated; }

protected:
    int m_adobeRgb;           // the image written is Adobe RGB
    int m_bitCount;           // bits per sample written, 8 or 16
    XpString m_softwareName;  // recorded as Software
    uint16_t m_orientation;   // Orientation of the last file read, 0 when none
    long long m_missingBytes;
    int m_uncalibrated;       // the last file read had ColorSpace 0xFFFF

private:
    struct Layout;
    // Checks IFD0 against the file size; fills the layout; the code.
    int CheckStrips(const XpTiffTagIFD* ifd0, long long pos, long long fileSize, Layout* layout);
    XpPixmapBase* ReadPixels(int kind, XpAbstractFile* file, XpImageIoProgressCallback* progress, int step,
                             long long pos, const Layout& layout, bool bigEndian);
};
