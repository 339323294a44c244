// In-place tag edits: single values (Orientation, DateTime, Software, the
// Exif dates and ColorSpace) overwritten where they stand in a TIFF structure
// inside a file, without building a tag manager and without moving anything.
// The walk reads the header and the IFD entries straight from the file; all
// positions are 64-bit and every value is checked to lie wholly inside the
// file before anything is written, so an edit can never lengthen a file.
#include <cstring>
#include <set>

#include "XpImageIo.h"
#include "XpTiffTagManager.h"

namespace {

const int kMaxSubIFDDepth = 16;

int ReadAt(XpAbstractFile* file, long long position, void* buffer, long long size) {
    int rc = file->Seek(position, 0);
    if (rc != 0) return rc;
    long long got = 0;
    rc = file->Read(buffer, size, &got);
    if (rc != 0) return rc;
    return got == size ? 0 : XP_E_FILE_EOF;
}

int WriteAt(XpAbstractFile* file, long long position, const void* data, long long size) {
    int rc = file->Seek(position, 0);
    if (rc != 0) return rc;
    return file->WriteAndFlush(data, size);
}

struct Walk {
    XpAbstractFile* file;
    long long header;
    long long size;
    int order;
    long long ifd0;
};

// Header at `header`: signature, 42 and an IFD0 below the file's size.
bool ReadHeader(XpAbstractFile* file, long long header, Walk* walk) {
    if (!file || header < 0) return false;
    walk->file = file;
    walk->header = header;
    walk->size = file->GetSize();
    if (walk->size < 0 || header + 8 > walk->size) return false;
    unsigned char raw[8];
    if (ReadAt(file, header, raw, 8) != 0) return false;
    if (raw[0] == 'I' && raw[1] == 'I')
        walk->order = XP_TIFF_II;
    else if (raw[0] == 'M' && raw[1] == 'M')
        walk->order = XP_TIFF_MM;
    else
        return false;
    if (XpTiffGetShort(raw + 2, walk->order) != 42) return false;
    walk->ifd0 = header + XpTiffGetLong(raw + 4, walk->order);
    return walk->ifd0 < walk->size;
}

// [position, position + length) lies inside the file.
bool Inside(const Walk& w, long long position, long long length) {
    return position >= 0 && length >= 0 && position + length <= w.size;
}

void PutShort(unsigned char* p, uint16_t v, int order) {
    if (order == XP_TIFF_MM) {
        p[0] = static_cast<unsigned char>(v >> 8);
        p[1] = static_cast<unsigned char>(v);
    } else {
        p[0] = static_cast<unsigned char>(v);
        p[1] = static_cast<unsigned char>(v >> 8);
    }
}

void PutLong(unsigned char* p, uint32_t v, int order) {
    for (int i = 0; i < 4; ++i) {
        int shift = order == XP_TIFF_MM ? 24 - 8 * i : 8 * i;
        p[i] = static_cast<unsigned char>(v >> shift);
    }
}

struct Entry {
    uint16_t tag;
    int type;
    uint32_t count;
    uint32_t field;             // the value field as a number
    unsigned char rawField[4];  // the value field as stored
    long long position;         // of the entry
};

int ReadEntry(const Walk& w, long long position, Entry* e) {
    unsigned char raw[12];
    int rc = ReadAt(w.file, position, raw, 12);
    if (rc != 0) return rc;
    e->tag = XpTiffGetShort(raw, w.order);
    e->type = XpTiffGetShort(raw + 2, w.order);
    e->count = XpTiffGetLong(raw + 4, w.order);
    e->field = XpTiffGetLong(raw + 8, w.order);
    std::memcpy(e->rawField, raw + 8, 4);
    e->position = position;
    return 0;
}

// Entry count of the IFD at p; 0x8602 when it does not start 2 bytes before
// the end.
int ReadEntryCount(const Walk& w, long long p, unsigned* count) {
    if (p < 0 || p + 2 >= w.size) return XP_E_IMAGEIO_BAD_FILE;
    unsigned char raw[2];
    int rc = ReadAt(w.file, p, raw, 2);
    if (rc != 0) return rc;
    *count = XpTiffGetShort(raw, w.order);
    return 0;
}

// The next-IFD offset after n entries, as a position (0 when none).
int ReadNext(const Walk& w, long long p, unsigned n, long long* next) {
    unsigned char raw[4];
    int rc = ReadAt(w.file, p + 2 + 12ll * n, raw, 4);
    if (rc != 0) return rc;
    uint32_t offset = XpTiffGetLong(raw, w.order);
    *next = offset ? w.header + offset : 0;
    return 0;
}

struct OrientationWalk : Walk {
    int quarterTurns;
    bool reset;
    std::set<long long> visited;
};

int EditOrientationIFD(OrientationWalk& w, long long p, long long* next, int depth) {
    *next = 0;
    // An IFD reached a second time (a loop through SubIFDs or the chain) has
    // been edited already.
    if (!w.visited.insert(p).second) return XP_E_IMAGEIO_NOT_FOUND;
    unsigned n = 0;
    int rc = ReadEntryCount(w, p, &n);
    if (rc != 0) return rc;
    if (n == 0) return XP_E_IMAGEIO_NOT_FOUND;

    int result = XP_E_IMAGEIO_NOT_FOUND;
    for (unsigned i = 0; i < n; ++i) {
        Entry e;
        rc = ReadEntry(w, p + 2 + 12ll * i, &e);
        if (rc != 0) return rc;
        if (!XpTiffTagValueFits(e.type, e.count, w.header, w.file)) break;
        if (e.tag == XP_TIFF_TAG_ORIENTATION && e.type == XP_TIFF_SHORT) {
            // The turns add to those of the stored value; a mirrored picture
            // stays mirrored.
            const int old = w.reset ? 1 : XpTiffGetShort(e.rawField, w.order);
            const int orientation = XpOrientationOf(XpOrientationIsMirrored(old),
                                                    XpOrientationQuarterTurns(old) + w.quarterTurns);
            unsigned char value[2];
            PutShort(value, static_cast<uint16_t>(orientation), w.order);
            result = WriteAt(w.file, e.position + 8, value, 2);
        } else if (e.tag == XP_TIFF_TAG_SUBIFDS && e.type == XP_TIFF_LONG && e.count >= 1) {
            long long sub;
            if (e.count == 1) {
                sub = w.header + e.field;
            } else {
                unsigned char raw[4];
                rc = ReadAt(w.file, w.header + e.field, raw, 4);
                if (rc != 0) return rc;
                sub = w.header + XpTiffGetSLong(raw, w.order);
            }
            if (depth < kMaxSubIFDDepth) {
                long long ignored;
                EditOrientationIFD(w, sub, &ignored, depth + 1);
            }
            break;
        }
    }
    if (result == 0) {
        rc = ReadNext(w, p, n, next);
        if (rc != 0) return rc;
    }
    return result;
}

// The edit of one IFD for DateTime or Software: `apply` handles the first
// entry with `tag` and type ASCII and gives the result.
template <class Apply>
int EditAsciiIFD(const Walk& w, long long p, int tag, long long* next, Apply apply) {
    if (next) *next = 0;
    unsigned n = 0;
    int rc = ReadEntryCount(w, p, &n);
    if (rc != 0) return rc;
    int result = XP_E_IMAGEIO_NOT_FOUND;
    for (unsigned i = 0; i < n; ++i) {
        Entry e;
        rc = ReadEntry(w, p + 2 + 12ll * i, &e);
        if (rc != 0) return rc;
        if (!XpTiffTagValueFits(e.type, e.count, w.header, w.file)) break;
        if (e.tag == tag && e.type == XP_TIFF_ASCII) {
            result = apply(e);
            break;
        }
    }
    if (result == 0 && next) {
        rc = ReadNext(w, p, n, next);
        if (rc != 0) return rc;
    }
    return result;
}

// Writes the 19 characters of an Exif date at `position`; the terminator
// already in the file stays.
int WriteDate(const Walk& w, long long position, const XpString& text) {
    char date[20] = {0};
    std::strncpy(date, text.c_str(), 19);
    return WriteAt(w.file, position, date, 19);
}

// The Exif IFD of IFD0 for the Exif-date and colour-space edits: its position
// through *exif (0 when there is none inside the file). 0x8602 for IFD0 not
// starting 2 bytes before the end; read failures just end the search.
int FindExifIFD(const Walk& w, long long* exif) {
    *exif = 0;
    unsigned n = 0;
    int rc = ReadEntryCount(w, w.ifd0, &n);
    if (rc == XP_E_IMAGEIO_BAD_FILE) return rc;
    if (rc != 0) return 0;
    for (unsigned i = 0; i < n; ++i) {
        Entry e;
        if (ReadEntry(w, w.ifd0 + 2 + 12ll * i, &e) != 0) return 0;
        if (e.tag == XP_TIFF_TAG_EXIF_IFD && e.type == XP_TIFF_LONG && e.count == 1 && w.header + e.field < w.size) {
            *exif = w.header + e.field;
            return 0;
        }
    }
    return 0;
}

} // namespace

int XpTiffTagManager::UpdateOrientation(XpAbstractFile* file, long long header, int quarterTurns, bool reset) {
    OrientationWalk w;
    if (!ReadHeader(file, header, &w)) return XP_E_IMAGEIO_BAD_FILE;
    w.quarterTurns = quarterTurns;
    w.reset = reset;
    long long next = 0;
    int result = EditOrientationIFD(w, w.ifd0, &next, 0);
    if (result == 0 && next != 0) {
        long long ignored;
        int second = EditOrientationIFD(w, next, &ignored, 0);
        if (second != 0 && second != XP_E_IMAGEIO_NOT_FOUND) result = second;
    }
    return result;
}

int XpTiffTagManager::UpdateDateTime(XpAbstractFile* file, long long header, const XpDateTime& time) {
    Walk w;
    if (!ReadHeader(file, header, &w)) return XP_E_IMAGEIO_BAD_FILE;
    const XpString text = FormatExifDate(time);
    auto apply = [&](const Entry& e) -> int {
        if (e.count != 20) return XP_E_IMAGEIO_NO_ROOM;
        long long at = w.header + e.field;
        if (!Inside(w, at, 20)) return XP_E_IMAGEIO_BAD_FILE;
        return WriteDate(w, at, text);
    };
    long long next = 0;
    int result = EditAsciiIFD(w, w.ifd0, 306, &next, apply);
    if (result == 0 && next != 0) {
        long long ignored;
        int second = EditAsciiIFD(w, next, 306, &ignored, apply);
        if (second != 0 && second != XP_E_IMAGEIO_NOT_FOUND) result = second;
    }
    return result;
}

int XpTiffTagManager::UpdateSoftware(XpAbstractFile* file, long long header, const XpString& text) {
    Walk w;
    if (!ReadHeader(file, header, &w)) return XP_E_IMAGEIO_BAD_FILE;
    const long long length = static_cast<long long>(text.GetLength()) + 1;
    auto apply = [&](const Entry& e) -> int {
        if (length > e.count && length > 4) return XP_E_IMAGEIO_NO_ROOM;
        const long long at = length > 4 ? w.header + e.field : e.position + 8;
        if (!Inside(w, at, length)) return XP_E_IMAGEIO_BAD_FILE;
        unsigned char count[4];
        PutLong(count, static_cast<uint32_t>(length), w.order);
        int rc = WriteAt(w.file, e.position + 4, count, 4);
        if (rc != 0) return rc;
        // The terminator comes from the string's own buffer.
        return WriteAt(w.file, at, text.c_str(), length);
    };
    return EditAsciiIFD(w, w.ifd0, 305, nullptr, apply);
}

int XpTiffTagManager::UpdateExifDate(XpAbstractFile* file, long long header, int tag, const XpDateTime& time) {
    Walk w;
    if (!ReadHeader(file, header, &w)) return XP_E_IMAGEIO_BAD_FILE;
    long long exif = 0;
    int rc = FindExifIFD(w, &exif);
    if (rc != 0 || exif == 0) return rc;
    unsigned n = 0;
    if (ReadEntryCount(w, exif, &n) != 0) return 0;
    for (unsigned i = 0; i < n; ++i) {
        Entry e;
        if (ReadEntry(w, exif + 2 + 12ll * i, &e) != 0) return 0;
        if (e.tag == tag && e.type == XP_TIFF_ASCII && e.count == 20 && w.header + e.field < w.size) {
            // A date running past the end of the file is left alone.
            if (Inside(w, w.header + e.field, 20)) WriteDate(w, w.header + e.field, FormatExifDate(time));
            return 0;
        }
    }
    return 0;
}

int XpTiffTagManager::UpdateDateTimeOriginal(XpAbstractFile* file, long long header, const XpDateTime& time) {
    return UpdateExifDate(file, header, 36867, time);
}

int XpTiffTagManager::UpdateDateTimeDigitized(XpAbstractFile* file, long long header, const XpDateTime& time) {
    return UpdateExifDate(file, header, 36868, time);
}

int XpTiffTagManager::UpdateColorSpace(XpAbstractFile* file, long long header, int colorSpace) {
    Walk w;
    if (!ReadHeader(file, header, &w)) return XP_E_IMAGEIO_BAD_FILE;
    long long exif = 0;
    int rc = FindExifIFD(w, &exif);
    if (rc != 0 || exif == 0) return rc;
    unsigned n = 0;
    if (ReadEntryCount(w, exif, &n) != 0) return 0;
    for (unsigned i = 0; i < n; ++i) {
        unsigned char raw[8];
        const long long at = exif + 2 + 12ll * i;
        if (ReadAt(w.file, at, raw, 8) != 0) return 0;
        if (XpTiffGetShort(raw, w.order) == XP_TIFF_TAG_COLOR_SPACE && XpTiffGetShort(raw + 2, w.order) == XP_TIFF_SHORT &&
            XpTiffGetLong(raw + 4, w.order) == 1) {
            if (Inside(w, at + 8, 2)) {
                unsigned char value[2];
                PutShort(value, static_cast<uint16_t>(colorSpace), w.order);
                WriteAt(w.file, at + 8, value, 2);
            }
            return 0;
        }
    }
    return 0;
}
