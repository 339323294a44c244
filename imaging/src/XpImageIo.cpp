// Base behaviour of the image input/output interface: the path forms, the
// TIFF-based tag and profile reading, the edits by replacing the file, the
// orientation turn, the Adobe RGB to sRGB conversion, the tag look-ups and
// the progress rule.
#include "XpImageIo.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "PlatformReplaceFile.h"
#include "XpFile.h"
#include "XpFileOperation.h"
#include "XpMemoryFile.h"
#include "XpTransferCurveTables.h"

namespace {

// The edits' standard replacement: the durable one of the platform layer.
int StandardReplace(const char* target, const uint8_t* data, uint32_t size, int32_t* lastError) {
    const int error = platform_layer::ReplaceFileContents(target, data, size);
    // The convention flips here: the platform call gives 0 for success, while a replace function
    // gives 1 for success and 0 for failure. The error is written on failure alone.
    if (error != 0 && lastError) *lastError = error;
    return error == 0 ? 1 : 0;
}

// Shared by all XpImageIo objects and called by EditCopy without a null check, which holds because
// the setter turns null into the standard function.
XpImageIoReplaceFunc g_replaceFunc = StandardReplace;

} // namespace

void XpImageIoSetReplaceFunc(XpImageIoReplaceFunc func) { g_replaceFunc = func ? func : StandardReplace; }

int XpImageIoProgress::Row(long long index, long long count) {
    // Also guards the division below against a count of 0.
    if (!m_callback || count <= 0) return 0;
    int percent = static_cast<int>(index * 100 / count);
    // Reports wait for a change of at least 5 points from the last one: after 10, the next is 15
    // or more. A fall counts too, so a second pass that starts again at 0 is reported.
    if (percent - m_last <= 4 && m_last - percent <= 4) return 0;
    m_last = percent;
    // The callback's answer goes straight back to the caller; rows that are not reported give 0.
    return m_callback->OnProgress(percent, 0);
}

// --- path forms of the reads ---------------------------------------------------

namespace {

// Opens the file for reading (its code goes to *lastError), runs `read` on
// it and closes it; a failed open gives an empty result.
template <class Result, class Read>
Result ReadFromPath(const XpString& path, int* lastError, Read read) {
    XpFile file(path);
    *lastError = file.Open(XP_FILE_READ);
    if (*lastError != 0) return Result();
    // The path forms pass the object's own m_lastError, so the read called here can replace the
    // open's 0 with its own code. Closing does not change it.
    Result result = read(&file);
    file.Close();
    return result;
}

} // namespace

// Like the other path forms, this runs the overload for an open file at offset 0.
XpPixmapBase* XpImageIo::ReadImage(const XpString& path, int reduction) {
    return ReadFromPath<XpPixmapBase*>(path, &m_lastError, [&](XpFile* file) { return ReadImage(file, 0, reduction); });
}

XpPixmapBase* XpImageIo::ReadImageFitted(const XpString& path, const XpSize& box) {
    return ReadFromPath<XpPixmapBase*>(path, &m_lastError, [&](XpFile* file) { return ReadImageFitted(file, 0, box); });
}

XpPixmapBase* XpImageIo::ReadThumbnail(const XpString& path) {
    return ReadFromPath<XpPixmapBase*>(path, &m_lastError, [&](XpFile* file) { return ReadThumbnail(file, 0); });
}

XpSharedPtr<XpTiffTagManager> XpImageIo::ReadTags(const XpString& path) {
    return ReadFromPath<XpSharedPtr<XpTiffTagManager>>(path, &m_lastError,
                                                        [&](XpFile* file) { return ReadTags(file, 0); });
}

icc_profile* XpImageIo::ReadIccProfile(const XpString& path) {
    return ReadFromPath<icc_profile*>(path, &m_lastError, [&](XpFile* file) { return ReadIccProfile(file, 0); });
}

// --- TIFF-based tags and profile ---------------------------------------------------

XpSharedPtr<XpTiffTagManager> XpImageIo::ReadTags(XpAbstractFile* file, long long offset) {
    m_lastError = 0;
    std::unique_ptr<XpTiffTagManager> manager;
    try {
        manager.reset(new XpTiffTagManager);
    } catch (const std::bad_alloc&) {
        m_lastError = XP_E_NO_MEMORY;
        return XpSharedPtr<XpTiffTagManager>();
    }
    // The order matters: the null test must precede the seek, and the seek the parse. All three
    // failures give the same code.
    if (!file || file->Seek(offset, 0) != 0 || !manager->Read(file, XP_MAKERNOTE_WITH_HEADER)) {
        m_lastError = XP_E_IMAGEIO_FAILED;
        return XpSharedPtr<XpTiffTagManager>();
    }
    return XpSharedPtr<XpTiffTagManager>(manager.release());
}

icc_profile* XpImageIo::ReadIccProfile(XpAbstractFile* file, long long offset) {
    XpSharedPtr<XpTiffTagManager> tags = ReadTags(file, offset);
    if (tags == nullptr) {
        // Replaces the code ReadTags left, so a caller sees one code whether the tags could not be
        // parsed or memory ran out.
        m_lastError = XP_E_IMAGEIO_BAD_FILE;
        return nullptr;
    }
    XpTiffTagIFD* ifd0 = tags->GetIFD(0);
    // Looks in the first directory itself, without descending into others.
    XpTiffTagDataBase* tag = ifd0 ? ifd0->FindTag(XP_TIFF_TAG_ICC_PROFILE, false) : nullptr;
    if (!tag) {
        // Tells a readable picture without a profile apart from a file that could not be read.
        m_lastError = XP_E_IMAGEIO_NOT_FOUND;
        return nullptr;
    }
    // The profile's offsets count from its own first byte, not from the picture's, so its bytes
    // need a file in which they start at 0.
    XpMemoryFile bytes;
    m_lastError = bytes.Write(tag->GetValues(), tag->GetByteSize64());
    if (m_lastError != 0) return nullptr;
    return ReadIccFromStart(&bytes);
}

icc_profile* XpImageIo::ReadIccFromStart(XpAbstractFile* bytes) {
    std::unique_ptr<icc_profile> profile;
    try {
        profile.reset(new icc_profile);
    } catch (const std::bad_alloc&) {
        m_lastError = XP_E_NO_MEMORY;
        return nullptr;
    }
    // The header reader starts wherever the file stands, so the position has to be 0 first.
    bytes->Seek(0, 0);
    m_lastError = profile->Read(bytes);
    if (m_lastError != 0)
        return nullptr;
    // The whole profile goes with it, for the colour engine; one whose bytes
    // cannot be had is still a profile, of no colour space the engine knows.
    const long long size = bytes->GetSize();
    if (size > 0) {
        try {
            std::vector<unsigned char> data(static_cast<size_t>(size));
            long long got = 0;
            if (bytes->Seek(0, 0) == 0 && bytes->Read(data.data(), size, &got) == 0 && got == size)
                profile->SetData(std::move(data));
        } catch (const std::bad_alloc&) {
            // Running out of memory does fail the call, unlike bytes that could not be read in
            // full; the unique_ptr frees the profile.
            m_lastError = XP_E_NO_MEMORY;
            return nullptr;
        }
    }
    return profile.release();  // the caller's
}

// --- edits ---------------------------------------------------------------------------

int XpImageIo::EditCopy(const XpString& path, const std::function<int(XpAbstractFile*)>& edit) {
    // Opening for reading and writing would create a missing file.
    if (!XpFileExists(path)) return XP_E_FILE_NOT_FOUND;
    XpFile file(path);
    // Nothing is written through this handle, but a file that cannot be opened for writing is
    // turned away here, before any editing.
    int rc = file.Open(XP_FILE_READ | XP_FILE_WRITE);
    if (rc != 0) return rc;

    // The whole file is the copy that gets edited.
    const long long size = file.GetSize();
    if (size < 0) {
        file.Close();
        return XP_E_FILE_READ;
    }
    // The replace function takes a 32-bit size, so this test is what makes the later cast
    // lossless: 4294967295 bytes still pass, 4294967296 do not.
    if (static_cast<unsigned long long>(size) > UINT32_MAX) {
        file.Close();
        return XP_E_NO_MEMORY;
    }
    std::unique_ptr<unsigned char[]> buffer;
    try {
        // An empty file still gets a one-byte buffer, so data points at real storage.
        buffer.reset(new unsigned char[size ? size_t(size) : 1]);
    } catch (const std::bad_alloc&) {
        file.Close();
        return XP_E_NO_MEMORY;
    }
    unsigned char* data = buffer.get();
    long long got = 0;
    rc = size ? file.Read(data, size, &got) : 0;
    // Closed before the replacement, which works on the path and not on this handle.
    file.Close();
    // The buffer was not initialised, so a short read must stop here; otherwise its unread tail
    // would be written over the file.
    if (rc == 0 && got != size) rc = XP_E_FILE_READ;
    if (rc != 0)
        return rc;

    XpMemoryFile copy(data, size);
    rc = edit(&copy);
    // The edits never resize; a copy that changed length is not put in place.
    if (rc == 0 && (copy.GetSize() != size || copy.GetData() != data)) rc = XP_E_IMAGEIO_FAILED;
    // When the edit failed, the replacement is not called and the file on disk stays as it was.
    if (rc == 0) {
        int32_t error = 0;
        if (!g_replaceFunc(path.c_str(), data, static_cast<uint32_t>(size), &error))
            rc = XpErrnoToCode(error ? error : EIO);
    }
    copy.Reset();
    return rc;
}

// The three path edits go through EditCopy: the overload for an open file works on the copy in
// memory, and the file is replaced once that has succeeded.
int XpImageIo::SetOrientation(const XpString& path, int quarterTurns) {
    return EditCopy(path, [&](XpAbstractFile* f) { return SetOrientation(f, 0, quarterTurns); });
}

int XpImageIo::SetDateTime(const XpString& path, const XpDateTime& time) {
    return EditCopy(path, [&](XpAbstractFile* f) { return SetDateTime(f, 0, time); });
}

int XpImageIo::SetSoftware(const XpString& path, const XpString& software) {
    return EditCopy(path, [&](XpAbstractFile* f) { return SetSoftware(f, 0, software); });
}

int XpImageIo::SetDateTime(XpAbstractFile* file, long long offset, const XpDateTime& time) {
    return XpTiffTagManager::UpdateDateTime(file, offset, time);
}

int XpImageIo::SetSoftware(XpAbstractFile* file, long long offset, const XpString& software) {
    return XpTiffTagManager::UpdateSoftware(file, offset, software);
}

// --- orientation turn ------------------------------------------------------------------

namespace {

// Rows are unmirrored and mirrored, columns the number of quarter turns. Each orientation from 1
// to 8 appears exactly once, so a value can be turned into row and column and back without loss.
const int kUpright[2][4] = {{1, 8, 3, 6}, {2, 5, 4, 7}};

}  // namespace

bool XpOrientationIsMirrored(int orientation) {
    return orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
}

int XpOrientationQuarterTurns(int orientation) {
    // For orientation 6 the first row is searched and the answer is 3; for 5 the second row gives
    // 1.
    const int* row = kUpright[XpOrientationIsMirrored(orientation) ? 1 : 0];
    for (int turns = 0; turns < 4; ++turns)
        if (row[turns] == orientation) return turns;
    // Values outside 1 to 8 are treated as needing no turn.
    return 0;
}

// The double remainder brings negative turns into 0 to 3: -1 becomes 3, which unmirrored is
// orientation 6, and 5 becomes 1, orientation 8.
int XpOrientationOf(bool mirrored, int quarterTurns) { return kUpright[mirrored ? 1 : 0][((quarterTurns % 4) + 4) % 4]; }

// Takes over the pixmap. The caller gets back either the same object, when there is nothing to
// turn, or a new one with the source freed. On failure the source is freed as well and the result
// is null, so the old pointer must not be used after the call.
XpPixmapRGBA8* XpImageIo::ApplyOrientation(XpPixmapRGBA8* pixmap, int orientation) {
    if (!pixmap) {
        m_lastError = XP_E_NO_MEMORY;
        return nullptr;
    }
    if (orientation < 2 || orientation > 8) return pixmap;

    const int w = pixmap->GetWidth();
    const int h = pixmap->GetHeight();
    const bool across = orientation >= 5;  // 5 to 8 exchange width and height
    std::unique_ptr<XpPixmapRGBA8> source(pixmap);
    std::unique_ptr<XpPixmapRGBA8> turned;
    try {
        turned.reset(new XpPixmapRGBA8);
    } catch (const std::bad_alloc&) {
    }
    // A failed allocation above leaves turned null and is reported here together with a failed
    // Create.
    if (!turned || (across ? turned->Create(h, w) : turned->Create(w, h)) != 0) {
        m_lastError = XP_E_NO_MEMORY;
        return nullptr;
    }
    // Where source pixel (x, y) goes is linear in x and y: the index of
    // (0, 0) and the steps for one pixel along and one row down.
    const ptrdiff_t W = w, H = h;
    // The steps are counted in pixels of the target, whose rows are H wide for 5 to 8. With W = 3,
    // H = 2 and orientation 6, origin is 1, alongX 2 and alongY -1: source (2, 1) goes to index 1
    // + 4 - 1 = 4, which is (0, 2) in the target. Steps can be negative, hence the signed type.
    ptrdiff_t origin = 0, alongX = 1, alongY = W;
    switch (orientation) {
    case 2: origin = W - 1, alongX = -1, alongY = W; break;            // (W-1-x, y)
    case 3: origin = W * H - 1, alongX = -1, alongY = -W; break;       // (W-1-x, H-1-y)
    case 4: origin = (H - 1) * W, alongX = 1, alongY = -W; break;      // (x, H-1-y)
    case 5: origin = 0, alongX = H, alongY = 1; break;                 // (y, x), H wide
    case 6: origin = H - 1, alongX = H, alongY = -1; break;            // (H-1-y, x)
    case 7: origin = W * H - 1, alongX = -H, alongY = -1; break;       // (H-1-y, W-1-x)
    default: origin = (W - 1) * H, alongX = -H, alongY = 1; break;     // 8: (y, W-1-x)
    }
    // Pixels move as whole 32-bit units, so channel order plays no part. The indexing takes both
    // buffers as packed, with no padding between rows.
    const uint32_t* src = reinterpret_cast<const uint32_t*>(pixmap->GetBuffer());
    uint32_t* dst = reinterpret_cast<uint32_t*>(turned->GetBuffer());
    for (ptrdiff_t y = 0; y < H; ++y) {
        const uint32_t* row = src + y * W;
        uint32_t* to = dst + origin + y * alongY;
        for (ptrdiff_t x = 0; x < W; ++x) to[x * alongX] = row[x];
    }
    return turned.release();  // the caller's; the source went with `source`
}

// --- Adobe RGB to sRGB -------------------------------------------------------------------

void XpConvertAdobeRgbToSrgb(XpPixmapRGBA8* pixmap) {
    if (!pixmap || !pixmap->IsValid()) return;
    const unsigned short* D = g_xpTransferCurveTables.m_tables[XpTransferCurveTables::kAdobeRgbDecode];
    const unsigned short* E = g_xpTransferCurveTables.m_tables[XpTransferCurveTables::kSrgbEncode];
    // The limits come before the table look-up because the matrix can leave the table's range on
    // both sides; the upper eight bits of the 16-bit entry are the result.
    auto encode = [E](int v) -> unsigned char {
        if (v < 0) return 0;
        if (v > 65535) return 255;
        return static_cast<unsigned char>(E[v] >> 8);
    };
    unsigned char* p = pixmap->GetBuffer();
    const size_t n = size_t(pixmap->GetWidth()) * size_t(pixmap->GetHeight());
    for (size_t i = 0; i < n; ++i, p += 4) {
        // Multiplying by 257 spreads a byte over the full 16-bit range, 255 * 257 = 65535, to
        // index the decoding table.
        const int R = D[p[0] * 257];
        const int G = D[p[1] * 257];
        const int B = D[p[2] * 257];
        // The weights add up to 1024 in each formula, so equal channels stay equal. Full red
        // without green gives 1432 * 65535 >> 10 = 91646, which encode limits to 255; full green
        // without red turns negative and becomes 0. Green passes through the matrix unchanged, and
        // alpha is not touched.
        p[0] = encode((1432 * R - 408 * G) >> 10);
        p[1] = encode(G);
        p[2] = encode((1068 * B - 44 * G) >> 10);
    }
}

// --- tag look-ups -----------------------------------------------------------------------

namespace {

// Accepts a null directory, so the look-ups below report a missing directory just like a missing
// tag.
XpTiffTagDataBase* Find(const XpTiffTagIFD* ifd, int tag, bool recursive) {
    return ifd ? ifd->FindTag(tag, recursive) : nullptr;
}

} // namespace

int XpImageIo::GetTagShort(const XpTiffTagIFD* ifd, int tag, uint16_t* value, bool recursive) {
    XpTiffTagDataBase* t = Find(ifd, tag, recursive);
    // The type test must come before the cast, which checks nothing itself. A null value pointer
    // gives the same code as a missing tag, and on failure the caller's variable keeps its
    // content.
    if (!t || t->GetType() != XP_TIFF_SHORT || !value) return XP_E_IMAGEIO_NOT_FOUND;
    *value = static_cast<XpTiffTagDataShort*>(t)->GetElements()[0];
    return 0;
}

// A tag stored as SHORT is refused here; GetTagUInt takes either width.
int XpImageIo::GetTagLong(const XpTiffTagIFD* ifd, int tag, uint32_t* value, bool recursive) {
    XpTiffTagDataBase* t = Find(ifd, tag, recursive);
    if (!t || t->GetType() != XP_TIFF_LONG || !value) return XP_E_IMAGEIO_NOT_FOUND;
    *value = static_cast<XpTiffTagDataLong*>(t)->GetElements()[0];
    return 0;
}

// For tags that TIFF allows as SHORT or LONG, such as the image width; a SHORT is widened to 32
// bits.
int XpImageIo::GetTagUInt(const XpTiffTagIFD* ifd, int tag, uint32_t* value, bool recursive) {
    XpTiffTagDataBase* t = Find(ifd, tag, recursive);
    if (!t || !value) return XP_E_IMAGEIO_NOT_FOUND;
    if (t->GetType() == XP_TIFF_SHORT) {
        *value = static_cast<XpTiffTagDataShort*>(t)->GetElements()[0];
        return 0;
    }
    if (t->GetType() == XP_TIFF_LONG) {
        *value = static_cast<XpTiffTagDataLong*>(t)->GetElements()[0];
        return 0;
    }
    return XP_E_IMAGEIO_NOT_FOUND;
}

int XpImageIo::GetTagUIntArray(const XpTiffTagIFD* ifd, int tag, std::vector<uint32_t>* values, bool recursive) {
    XpTiffTagDataBase* t = Find(ifd, tag, recursive);
    if (!t || !values) return XP_E_IMAGEIO_NOT_FOUND;
    const uint32_t n = t->GetCount();
    if (t->GetType() == XP_TIFF_SHORT) {
        const uint16_t* e = static_cast<XpTiffTagDataShort*>(t)->GetElements();
        // The elements are added behind what the vector already holds, so a caller who wants this
        // tag's values alone passes an empty one.
        values->insert(values->end(), e, e + n);
        return 0;
    }
    if (t->GetType() == XP_TIFF_LONG) {
        const uint32_t* e = static_cast<XpTiffTagDataLong*>(t)->GetElements();
        values->insert(values->end(), e, e + n);
        return 0;
    }
    // For any other type nothing has been appended.
    return XP_E_IMAGEIO_NOT_FOUND;
}
