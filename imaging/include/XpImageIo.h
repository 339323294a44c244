// The image input/output interface: reading images, thumbnails, tag sets and
// embedded colour profiles from files and editing a few tags in place. The
// JPEG, TIFF and raw readers implement it. Also here: the result codes of
// image input and output, the progress callback and its reporting rule, the
// orientation turn, the Adobe RGB to sRGB conversion of 8-bit pixmaps and
// the typed tag look-ups the readers share.
//
// Every operation comes in a path form and a file form. The file forms work
// on an open file at a byte offset (where the image or TIFF structure
// begins). The path forms open the file themselves; the three edits never
// change the file in place: the edit runs on a complete copy that then
// replaces the file in one rename, so a failure leaves the file untouched.
//
// Ownership: pixmaps and profiles returned are new and owned by the caller;
// tag sets are shared. Operations returning a pointer leave their result
// code in m_lastError (GetLastError); operations returning an int return it
// and leave m_lastError alone. One object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "XpAbstractFile.h"
#include "XpDateTime.h"
#include "XpGeometry.h"
#include "XpIccProfile.h"
#include "XpPixmap.h"
#include "XpSharedPtr.h"
#include "XpString.h"
#include "XpTiffTagManager.h"

// Result codes of image input and output.
enum {
    XP_E_IMAGEIO_FAILED = 0x8600,        // unreadable tag structure, encoder or raw library failure
    XP_E_IMAGEIO_NOT_FOUND = 0x8601,     // the wanted data (tag, IFD, profile, Exif) is not in the file
    XP_E_IMAGEIO_BAD_FILE = 0x8602,      // not of the expected kind, or damaged
    XP_E_IMAGEIO_UNSUPPORTED = 0x8603,   // an encoding this library does not handle
    XP_E_IMAGEIO_BAD_ARGUMENT = 0x8604,  // reduction factor, rectangle or box
    XP_E_IMAGEIO_NOT_OFFERED = 0x8605,   // the operation is not offered by this reader
    XP_E_IMAGEIO_NO_SOFTWARE = 0x8606,   // a writer has no software name to record
    XP_E_IMAGEIO_CANCELLED = 0x8607,     // stopped through the progress callback
    XP_E_IMAGEIO_RAW_STATUS6 = 0x8608,   // status 6 of the raw library
    XP_E_IMAGEIO_NO_ROOM = 0x8609,       // an in-place edit finds no room for the new value
    XP_E_IMAGEIO_RAW_SIZE = 0x860A,      // a raw mosaic of a size the development engine does not develop whole
};

// Exif tag numbers the readers look at.
enum {
    XP_TIFF_TAG_JPEG_IF_OFFSET = 513,
    XP_TIFF_TAG_ORIENTATION = 274,
    XP_TIFF_TAG_ICC_PROFILE = 34675,
    XP_TIFF_TAG_COLOR_SPACE = 40961,
    XP_TIFF_TAG_PIXEL_X_DIMENSION = 40962,
    XP_TIFF_TAG_PIXEL_Y_DIMENSION = 40963,
};

// Progress of a read or write. No virtual destructor: the object is never
// deleted through this interface.
class XpImageIoProgressCallback {
public:
    // percent runs from 0 towards 100, reserved is 0. Return 0 to go on,
    // anything else to stop (writers stop with 0x8607; readers go on).
    virtual int OnProgress(int percent, int reserved) = 0;

protected:
    // Callbacks are never deleted through this interface.
    ~XpImageIoProgressCallback() = default;
};

// The reporting rule: after row `index` of `count` the percent is
// index x 100 / count; the callback hears of it only when it differs from the
// last reported value (starting at 0) by more than 4. So 1000 rows give
// 5, 10, ... 95 and never 100.
class XpImageIoProgress {
public:
    explicit XpImageIoProgress(XpImageIoProgressCallback* callback) : m_callback(callback) {}
    // The callback's answer when it was called, else 0.
    int Row(long long index, long long count);

private:
    XpImageIoProgressCallback* m_callback;
    int m_last = 0;
};

class XpImageIo {
public:
    XpImageIo() : m_lastError(0) {}
    virtual ~XpImageIo() {}
    XpImageIo(const XpImageIo&) = delete;
    XpImageIo& operator=(const XpImageIo&) = delete;

    // Path forms of the reads: open the file for reading (its code goes to
    // m_lastError; a failure gives null or an empty pointer), call the file
    // form at offset 0, close.
    virtual XpPixmapBase* ReadImage(const XpString& path, int reduction);
    virtual XpPixmapBase* ReadImageFitted(const XpString& path, const XpSize& box);
    virtual XpPixmapBase* ReadThumbnail(const XpString& path);
    virtual XpSharedPtr<XpTiffTagManager> ReadTags(const XpString& path);
    // The TIFF structure at offset, read with the maker note kept. Empty with
    // 0x8600 when it cannot be read, 0x8401 without memory.
    virtual XpSharedPtr<XpTiffTagManager> ReadTags(XpAbstractFile* file, long long offset);
    // The profile held by tag 34675 of IFD0 (sub-IFDs not searched): 0x8602
    // without tags, 0x8601 without IFD0 or the tag, else the profile's read
    // code (a failed profile is deleted).
    virtual icc_profile* ReadIccProfile(XpAbstractFile* file, long long offset);
    virtual icc_profile* ReadIccProfile(const XpString& path);
    // Path forms of the edits: the open code when the file cannot be opened
    // for reading and writing (0x8105 for a missing file, which is not
    // created), else the file form's code. Only a successful edit replaces
    // the file; the replacement's own failure gives its file code. m_lastError
    // is not touched.
    virtual int SetOrientation(const XpString& path, int quarterTurns);
    virtual int SetDateTime(const XpString& path, const XpDateTime& time);
    virtual int SetSoftware(const XpString& path, const XpString& software);
    // XpTiffTagManager::UpdateDateTime / UpdateSoftware at offset.
    virtual int SetDateTime(XpAbstractFile* file, long long offset, const XpDateTime& time);
    virtual int SetSoftware(XpAbstractFile* file, long long offset, const XpString& software);
    // An 8-bit RGBA pixmap reduced by the factor, orientation applied.
    virtual XpPixmapBase* ReadImage(XpAbstractFile* file, long long offset, int reduction) = 0;
    // An 8-bit RGBA pixmap scaled to fit the box.
    virtual XpPixmapBase* ReadImageFitted(XpAbstractFile* file, long long offset, XpSize box) = 0;
    // The embedded thumbnail as an 8-bit RGBA pixmap.
    virtual XpPixmapBase* ReadThumbnail(XpAbstractFile* file, long long offset) = 0;
    // The full image as a 16-bit CrCbY pixmap.
    virtual XpPixmapBase* ReadImage16(XpAbstractFile* file, long long offset, XpImageIoProgressCallback* progress) = 0;
    // Adds quarter turns to the stored Orientation in place (the turns of
    // the Orientation values 1, 8, 3, 6 are 0 to 3; a mirrored value stays
    // mirrored, XpTiffTagManager::UpdateOrientation).
    virtual int SetOrientation(XpAbstractFile* file, long long offset, int quarterTurns) = 0;

    int GetLastError() const { return m_lastError; }

    // The pixmap put upright for an Exif Orientation: 3 half turn, 6 a
    // quarter turn clockwise, 8 anticlockwise; the mirrored ones 2 left and
    // right exchanged, 4 top and bottom, 5 across the main diagonal (x, y
    // -> y, x), 7 across the other (5 to 8 give H x W). For 2 to 8 the source
    // is deleted and a new pixmap returned; any other value returns the
    // source itself. Null (source deleted) with 0x8401 when the new pixmap
    // cannot be made; null input also gives 0x8401.
    XpPixmapRGBA8* ApplyOrientation(XpPixmapRGBA8* pixmap, int orientation);

    // Typed look-ups in an IFD (with `recursive` also its sub-IFDs, first
    // match). 0 with the first element, or 0x8601 when the tag is missing or
    // of another type. Short: SHORT only; Long: LONG only; UInt: either.
    static int GetTagShort(const XpTiffTagIFD* ifd, int tag, uint16_t* value, bool recursive);
    static int GetTagLong(const XpTiffTagIFD* ifd, int tag, uint32_t* value, bool recursive);
    static int GetTagUInt(const XpTiffTagIFD* ifd, int tag, uint32_t* value, bool recursive);
    // Appends every element of a SHORT or LONG tag widened to 32 bits.
    static int GetTagUIntArray(const XpTiffTagIFD* ifd, int tag, std::vector<uint32_t>* values, bool recursive);

protected:
    // A new profile read from the start of `bytes`: null with 0x8401 in
    // m_lastError without memory, or with the read's code (the profile is
    // deleted); else 0 in m_lastError.
    icc_profile* ReadIccFromStart(XpAbstractFile* bytes);

    // The path form of an edit: the whole file is read into memory, `edit`
    // runs on that copy and only a complete success is put in place of the
    // file by the durable replacement (PlatformReplaceFile.h: a link is
    // followed and kept, the permission bits stay; the target is never
    // changed in place). 0x8105 for a missing file (nothing is created), the
    // open code, edit's code, or the replacement's errno as a file code.
    int EditCopy(const XpString& path, const std::function<int(XpAbstractFile*)>& edit);

    int m_lastError;
};

// An Exif Orientation as the steps that put the picture upright: a mirror
// (left and right exchanged) for 2, 4, 5 and 7, then anticlockwise quarter
// turns: 1, 8, 3, 6 are 0 to 3 turns unmirrored, 2, 5, 4, 7 the same turns
// mirrored. A value outside 1 to 8 counts as 1. A turn of the upright
// picture adds to the turns and keeps the mirror, so orientations compose.
bool XpOrientationIsMirrored(int orientation);
int XpOrientationQuarterTurns(int orientation);
// The Orientation of a mirror and quarter turns (any count; taken modulo 4).
int XpOrientationOf(bool mirrored, int quarterTurns);

// Converts an 8-bit RGBA pixmap decoded from an Adobe RGB file to sRGB in
// place through the transfer tables (Adobe decode, 3x3 matrix in 10-bit fixed
// point, sRGB encode). The fourth byte is left alone. Nothing happens for a
// null or empty pixmap.
void XpConvertAdobeRgbToSrgb(XpPixmapRGBA8* pixmap);

// The step that puts an edited copy in place of a file: writes the bytes
// next to `target` and renames them over it (1), or leaves the target
// untouched and gives errno in *lastError (0). Tests swap it to make the
// replacement fail; null restores the standard one.
typedef int (*XpImageIoReplaceFunc)(const char* target, const uint8_t* data, uint32_t size, int32_t* lastError);
void XpImageIoSetReplaceFunc(XpImageIoReplaceFunc func);
