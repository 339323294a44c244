// Reading the maker's raw files through the engine's facade: the size check
// and lengthening of short files, the development into 8-bit RGBA (reduced
// mosaic, Renderer in row bands on every core, tone curves, orientation),
// the embedded thumbnail, tag sets, the orientation edit and the pasteboard
// copy of the settings.
#include "XpImageIoWJX.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "ReduceMosaic.h"
#include "RenderBands.h"
#include "Renderer.h"
#include "WJX.h"
#include "XpFile.h"
#include "XpFileOperation.h"
#include "XpHelperThreads.h"
#include "XpImageIoJpeg.h"
#include "XpIniElement.h"
#include "XpMemoryFile.h"
#include "XpPixmapResample.h"
#include "XpResult.h"
#include "XpToneCurve.h"

using voxa_tavik::Adjuster;
using voxa_tavik::ToneCurveData;
using voxa_tavik::WJX;
using voxa_tavik::kRawFileError;
using voxa_tavik::kRawInvalid;
using voxa_tavik::kRawNotOffered;
using voxa_tavik::kRawOk;

namespace {

// `ext` must be given in lower case with its dot, as only the path's letters are folded: "A.WJX"
// matches ".wjx". The folding covers A to Z and does not depend on the locale.
bool HasExtension(const XpString& path, const char* ext) {
    const std::string p(path.c_str() ? path.c_str() : "");
    const size_t n = std::strlen(ext);
    // Without this test the unsigned subtraction below would wrap for a path shorter than the
    // extension.
    if (p.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        const char a = p[p.size() - n + i];
        const char lower = (a >= 'A' && a <= 'Z') ? char(a - 'A' + 'a') : a;
        if (lower != ext[i]) return false;
    }
    return true;
}

// Appends `count` bytes 0x1A, one write and flush each. False when the file
// cannot be opened or a write fails.
bool AppendFill(const XpString& path, long long count) {
    XpFile file(path);
    if (file.Open(XP_FILE_READ | XP_FILE_WRITE) != 0) return false;
    bool ok = file.Seek(0, 2) == 0;
    const unsigned char fill = 0x1A;
    for (long long i = 0; ok && i < count; ++i) {
        long long written = 0;
        ok = file.Write(&fill, 1, &written) == 0 && written == 1 && file.Flush() == 0;
    }
    file.Close();
    return ok;
}

// Returns -1 when the file cannot be examined; callers have to rule that out before using the
// number as a size.
long long DiskSize(const XpString& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

struct ModelGeometry {
    int width, height, column, row;
};

// Output size (unreduced) and where it starts in the mosaic, by model number.
bool ModelTable(int model, ModelGeometry* g) {
    static const ModelGeometry kModels[] = {{3264, 2448, 16, 6}, {3072, 2304, 64, 6}, {3888, 2592, 16, 8}};
    // An unknown number leaves *g unset; Develop then takes the whole mosaic from its first column
    // and row.
    if (model < 0 || model > 2) return false;
    *g = kModels[model];
    return true;
}

// Y, then R, G, B through 256-entry tables; the Y curve works on luminance
// and keeps the colour differences.
void ApplyToneCurves(XpPixmapRGBA8* pixmap, const unsigned char* ty, bool yIdentity, const unsigned char* tr,
                     const unsigned char* tg, const unsigned char* tb) {
    const size_t n = size_t(pixmap->GetWidth()) * size_t(pixmap->GetHeight());
    unsigned char* p = pixmap->GetBuffer();
    for (size_t i = 0; i < n; ++i, p += 4) {
        int r = p[0], g = p[1], b = p[2];
        // An identity Y curve skips the conversion, so such pixels are spared its rounding and go
        // straight to the R, G and B tables.
        if (!yIdentity) {
            const int R = r * 257, G = g * 257, B = b * 257;
            const int cr = (512 * R - 429 * G - 83 * B) >> 10;
            const int cb = (512 * B - 173 * R - 339 * G) >> 10;
            // The shift by 18 does two steps at once: 10 bits undo the weights, which sum to 1024,
            // and 8 more bring the 16-bit luminance down to a table index. White gives 65535 *
            // 1024 >> 18 = 255.
            const int y = ty[(306 * R + 601 * G + 117 * B) >> 18] * 257;
            int R2 = (1024 * y + 1436 * cr) >> 10;
            int G2 = (1024 * y - 352 * cb - 731 * cr) >> 10;
            int B2 = (1024 * y + 1815 * cb) >> 10;
            // New luminance with the old differences can leave the range. Pure red has Y index 76;
            // if ty[76] is 200, R2 comes to 97350 and is held at 65535. The clamp also keeps the
            // indexes into the next tables within 0 to 255.
            R2 = std::min(65535, std::max(0, R2));
            G2 = std::min(65535, std::max(0, G2));
            B2 = std::min(65535, std::max(0, B2));
            r = R2 >> 8;
            g = G2 >> 8;
            b = B2 >> 8;
        }
        p[0] = tr[r];
        p[1] = tg[g];
        p[2] = tb[b];
    }
}

} // namespace

// Turns an exception from the engine into a status, so callers have one failure path. They call
// Close on the object whether or not the open succeeded.
int XpImageIoWJX::OpenFacade(WJX& raw, const XpString& path) {
    try {
        return raw.Open(path.c_str());
    } catch (...) {
        return kRawNotOffered;
    }
}

XpImageIoWJX::XpImageIoWJX() : m_isWj2(0), m_missingBytes(0) {}

XpImageIoWJX::~XpImageIoWJX() {}

// withErrno is for operations that may write: a file error is then told apart by `error`, an errno
// value, and otherwise counts as a failed write. Without it every file error is reported as a
// failed read.
int XpImageIoWJX::RawStatusToCode(int status, bool withErrno, int error) {
    // Two statuses the table keeps a code for although this engine never
    // returns them.
    constexpr int kRawOutOfMemory = 4;
    constexpr int kRawStatus6 = 6;
    switch (status) {
    case kRawOk:
        return 0;
    case kRawFileError:
        if (!withErrno) return XP_E_FILE_READ;
        if (error == ENOSPC) return XP_E_FILE_NO_SPACE;
        if (error == EROFS || error == EACCES) return XP_E_FILE_ACCESS;
        return XP_E_FILE_WRITE;
    case kRawOutOfMemory:
        return XP_E_NO_MEMORY;
    case kRawInvalid:
        return XP_E_IMAGEIO_BAD_FILE;
    case kRawStatus6:
        return XP_E_IMAGEIO_RAW_STATUS6;
    default:
        return XP_E_IMAGEIO_FAILED;
    }
}

// --- tags and the not offered file forms ---------------------------------------------

XpSharedPtr<XpTiffTagManager> XpImageIoWJX::ReadTags(const XpString& path) {
    // The stream overload sees no file name, so the kind is remembered here; that overload picks
    // its maker note mode from the flag, which stays until the next call with a path.
    m_isWj2 = HasExtension(path, ".wj2") ? 1 : 0;
    return XpImageIo::ReadTags(path);
}

XpSharedPtr<XpTiffTagManager> XpImageIoWJX::ReadTags(XpAbstractFile* file, long long offset) {
    m_lastError = 0;
    std::unique_ptr<XpTiffTagManager> manager;
    try {
        manager.reset(new XpTiffTagManager);
    } catch (const std::bad_alloc&) {
        m_lastError = XP_E_NO_MEMORY;
        return XpSharedPtr<XpTiffTagManager>();
    }
    const int mode = m_isWj2 ? XP_MAKERNOTE_BARE_IFD : XP_MAKERNOTE_DROP;
    if (!file || file->Seek(offset, 0) != 0 || !manager->Read(file, mode)) {
        m_lastError = XP_E_IMAGEIO_FAILED;
        return XpSharedPtr<XpTiffTagManager>();
    }
    return XpSharedPtr<XpTiffTagManager>(manager.release());
}

// The engine opens files by path, so the stream forms of reading and turning only report that they
// are not offered.
XpPixmapBase* XpImageIoWJX::ReadImage(XpAbstractFile*, long long, int) {
    m_lastError = XP_E_IMAGEIO_NOT_OFFERED;
    return nullptr;
}

XpPixmapBase* XpImageIoWJX::ReadImageFitted(XpAbstractFile*, long long, XpSize) {
    m_lastError = XP_E_IMAGEIO_NOT_OFFERED;
    return nullptr;
}

XpPixmapBase* XpImageIoWJX::ReadThumbnail(XpAbstractFile*, long long) {
    m_lastError = XP_E_IMAGEIO_NOT_OFFERED;
    return nullptr;
}

XpPixmapBase* XpImageIoWJX::ReadImage16(XpAbstractFile*, long long, XpImageIoProgressCallback*) {
    m_lastError = XP_E_IMAGEIO_NOT_OFFERED;
    return nullptr;
}

int XpImageIoWJX::SetOrientation(XpAbstractFile*, long long, int) { return XP_E_IMAGEIO_NOT_OFFERED; }

// The in-place edit is tried first. The engine is used only when that edit finds no tag it can
// change and the file is a .wjx; any other error is returned as it is.
int XpImageIoWJX::SetOrientation(const XpString& path, int quarterTurns) {
    int rc = EditCopy(path, [&](XpAbstractFile* f) {
        return XpTiffTagManager::UpdateOrientation(f, 0, quarterTurns, false);
    });
    // Sensor files keep their Orientation as a LONG, which the in-place edit
    // does not touch: the engine turns them and saves through a new file and
    // one rename.
    if (rc == XP_E_IMAGEIO_NOT_FOUND && HasExtension(path, ".wjx")) {
        WJX raw;
        const int status = OpenFacade(raw, path);
        if (status == kRawOk) {
            int q = 0;
            raw.GetOrientation(&q);
            // The remainder keeps the sign in C++, so 4 is added before the second one: q = 0 with
            // -1 turns gives -1, then 3. The stored value is thus always 0 to 3.
            raw.SetOrientation((((q + quarterTurns) % 4) + 4) % 4);
            int saved = kRawNotOffered;
            try {
                // If Save throws, `saved` keeps its starting value, which is not kRawOk, so the
                // failure is still reported.
                saved = raw.Save(path.c_str(), 0);
            } catch (...) {
            }
            rc = RawStatusToCode(saved, true, raw.GetLastError());
        } else {
            rc = RawStatusToCode(status, true, raw.GetLastError());
        }
        raw.Close();
    }
    return rc;
}

// --- size check, opening and reading the mosaic -------------------------------------------

int XpImageIoWJX::CheckSize(const XpString& path) {
    m_missingBytes = 0;
    if (!HasExtension(path, ".wjx")) return 0;
    // A failed tag read may leave a code in m_lastError. The callers store this function's return
    // value there, which replaces it.
    XpSharedPtr<XpTiffTagManager> tags = ReadTags(path);
    if (tags == nullptr) return 0;
    XpTiffTagIFD* ifd0 = tags->GetIFD(0);
    if (!ifd0) return 0;
    const XpString model = ifd0->GetAscii(272, false);
    long long expected = 0;
    if (model.CompareNoCase("ZQC-M7") == 0)
        expected = 15512256;
    else if (model.CompareNoCase("ZQC-N512") == 0)
        expected = 17393344;
    else
        return 0;
    const long long size = DiskSize(path);
    // A size of -1, a file that could not be examined, is not taken for a short one, and longer
    // files pass. A ZQC-M7 file of 15512000 bytes lacks 256.
    if (size >= 0 && size < expected) {
        m_missingBytes = expected - size;
        return XP_E_IMAGEIO_BAD_FILE;
    }
    return 0;
}

// Size check, optional lengthening, then the open. A size error gives kRawInvalid with the code in
// m_lastError; a failure of the open itself shows only in the returned status, while m_lastError
// stays 0. With a null `raw` it does no more than the size check and the offer.
int XpImageIoWJX::OpenRaw(WJX* raw, const XpString& path, XpTiffAskCallback ask, XpTiffToldCallback told) {
    m_lastError = CheckSize(path);
    if (m_lastError != 0 && ask && told && ask(path)) {
        AppendFill(path, m_missingBytes);
        // The second check decides, not the result of the fill, and told runs only if it passes.
        m_lastError = CheckSize(path);
        if (m_lastError == 0) told(path);
    }
    if (m_lastError != 0) return kRawInvalid;
    if (!raw) return kRawNotOffered;
    return OpenFacade(*raw, path);
}

// Reads the mosaic through an engine object that is already open. If a .wj2 file fails and the
// user agrees, up to three bytes are added, with a full new read after each one. The user is asked
// once, not per byte.
int XpImageIoWJX::ReadRawData(WJX* raw, uint8_t* buffer, const XpString& path, XpTiffAskCallback ask,
                              XpTiffToldCallback told) {
    if (!raw || !buffer) return kRawNotOffered;
    int status = raw->ReadRawData(buffer);
    if (status == kRawOk) return kRawOk;
    if (!HasExtension(path, ".wj2") || !ask || !ask(path)) return status;
    const long long size = DiskSize(path);
    // One byte at a time, so the file grows no further than the first length at which the engine
    // can read it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        AppendFill(path, 1);
        if (raw->ReadRawData(buffer) == kRawOk) {
            if (told) told(path);
            return kRawOk;
        }
    }
    // Still unreadable: the bytes added are taken back.
    if (size >= 65536 && size <= 0x7FFFFFFFLL) {
        // If this fails the file keeps its three extra bytes; the status says enough.
        // (Kept in a variable: a cast alone does not quiet glibc's warn_unused_result.)
        const int truncated = ::truncate(path.c_str(), static_cast<off_t>(size));
        static_cast<void>(truncated);
    }
    return kRawInvalid;
}

// Splits one read among the helper threads and the calling one. Any status but kRawOk means the
// buffer may be partly filled and the caller has to read the whole again. Missing helpers or a
// small mosaic are refused before any work starts.
int XpImageIoWJX::ReadRawDataShared(WJX* raw, uint8_t* buffer, XpHelperThreads* helpers) {
    if (!raw || !buffer || !helpers || helpers->GetCount() == 0) return kRawNotOffered;
    const int rawSize = raw->GetRawDataSize();
    // The sign is tested before the cast, as a negative size would turn into a huge unsigned one.
    if (rawSize <= 0 || static_cast<size_t>(rawSize) < kSharedReadMinimumBytes) return kRawNotOffered;
    const size_t size = static_cast<size_t>(rawSize);
    // A few ranges per thread, so that threads that finish early take over
    // the rest; whole 64 KiB units (a multiple of the range alignment).
    constexpr size_t kRangeUnit = size_t(64) << 10;
    static_assert(kRangeUnit % WJX::kRawDataRangeAlignment == 0, "ranges start where the engine allows");
    constexpr int kRangesPerThread = 4;
    // The calling thread works too, hence the + 1. With 3 helpers and 20000000 bytes there are 16
    // ranges of 1250000, rounded up to 20 units or 1310720 bytes. That makes count 16, the last
    // range holding the remaining 339200.
    const size_t ranges = static_cast<size_t>(helpers->GetCount() + 1) * kRangesPerThread;
    const size_t step = ((size + ranges - 1) / ranges + kRangeUnit - 1) / kRangeUnit * kRangeUnit;
    const size_t count = (size + step - 1) / step;

    std::atomic<size_t> next{0};
    std::atomic<int> failed{kRawOk};  // the status of the first range that failed
    auto readRanges = [&] {
        // fetch_add hands out each index once, so no two threads get the same range. After a
        // failure no new range is started, though those already running finish.
        for (size_t i = next.fetch_add(1); i < count && failed.load() == kRawOk; i = next.fetch_add(1)) {
            int status;
            try {
                status = raw->ReadRawDataRange(buffer, i * step, std::min(size, (i + 1) * step), nullptr);
            } catch (...) {
                status = kRawNotOffered;  // the job must not throw; the caller reads whole
            }
            if (status != kRawOk) {
                int expected = kRawOk;
                // The exchange succeeds only while `failed` is still kRawOk, so later failures
                // don't replace the first.
                failed.compare_exchange_strong(expected, status);
            }
        }
    };
    bool started = false;
    try {
        // The job refers to this function's local variables. Once it has started, Finish has to
        // run before the function returns.
        started = helpers->Start(readRanges);
    } catch (const std::bad_alloc&) {
        // The job's copy could not be made: nothing started.
    }
    if (!started) return kRawNotOffered;
    readRanges();
    // Waits for the helpers; only then are the buffer complete and `failed` final.
    helpers->Finish();
    return failed.load();
}

// --- development --------------------------------------------------------------------------

XpPixmapRGBA8* XpImageIoWJX::Develop(const XpString& path, int b, bool orient) {
    m_lastError = 0;
    if (b != 1 && b != 2 && b != 4 && b != 8) {
        m_lastError = XP_E_IMAGEIO_BAD_ARGUMENT;
        return nullptr;
    }
    WJX raw;
    if (OpenFacade(raw, path) != kRawOk) {
        raw.Close();
        m_lastError = XP_E_IMAGEIO_FAILED;
        return nullptr;
    }
    const long long W = raw.GetWidth(), H = raw.GetHeight();
    const long long rawSize = raw.GetRawDataSize();
    // The mosaic has two bytes per photosite; a buffer smaller than the stated width and height
    // need is refused before the reduction reads it.
    if (W <= 0 || H <= 0 || rawSize < W * H * 2) {
        raw.Close();
        m_lastError = XP_E_IMAGEIO_FAILED;
        return nullptr;
    }
    std::vector<uint8_t> mosaic;
    try {
        mosaic.resize(size_t(rawSize));
    } catch (...) {
        raw.Close();
        m_lastError = XP_E_NO_MEMORY;
        return nullptr;
    }
    if (raw.ReadRawData(mosaic.data()) != kRawOk) {
        raw.Close();
        m_lastError = XP_E_IMAGEIO_FAILED;
        return nullptr;
    }

    // The reduced mosaic keeps a margin of 8 photosites on every side for
    // the Renderer's filters.
    const long long e = (W / 2 / b) * 2, f = (H / 2 / b) * 2;
    const long long rw = e + 16, rh = f + 16;
    ModelGeometry g;
    long long w, h;
    int column = 0, row = 0;
    if (ModelTable(raw.GetModelNumber(), &g)) {
        // A mosaic smaller than its model's gives what it holds.
        w = std::min<long long>(g.width / b, e);
        h = std::min<long long>(g.height / b, f);
        column = g.column;
        row = g.row;
    } else {
        w = e;
        h = f;
    }
    std::vector<uint8_t> reduced;
    std::vector<int> kernel;
    std::vector<uint8_t> rgb;
    try {
        reduced.assign(size_t(rw * rh * 2), 0);
        kernel.assign(size_t(b * b), 1);
        rgb.assign(size_t(rw * rh * 3), 0);
    } catch (...) {
        raw.Close();
        m_lastError = XP_E_NO_MEMORY;
        return nullptr;
    }
    voxa_tavik::ReduceMosaic(b, kernel.data(), mosaic.data(), reduced.data(), int(W), int(H), -column, -row, 8, 1);
    // Swapping with an empty vector frees the memory at once, which clear() would not do; the full
    // mosaic is not held during rendering.
    std::vector<uint8_t>().swap(mosaic);

    // The current Adjuster, or the file's own colour mode's when unset.
    Adjuster* current = raw.GetCurrentAdjuster();
    Adjuster* own = raw.GetFileColorModeAdjuster();
    const Adjuster* pick = (current && current->GetColorMode() != 0) ? current : own;
    if (!pick) pick = current;
    if (!pick) {
        raw.Close();
        m_lastError = XP_E_IMAGEIO_FAILED;
        return nullptr;
    }
    // Rendering gets a copy, so the engine's own Adjuster is not the one handed out through the
    // pointer below.
    Adjuster adjuster(*pick);

    XpPixmapRGBA8* pixmap = nullptr;
    // A tiny mosaic can reduce to no pixels at all. Rendering is then skipped and the result is a
    // single zeroed pixel.
    if (w > 0 && h > 0) {
        voxa_tavik::Parameter p;
        p.m_pAdjuster = &adjuster;
        p.m_pRawData = reduced.data();
        p.m_width = int32_t(rw);
        p.m_height = int32_t(rh);
        p.m_left = 8;
        p.m_top = 8;
        // Right and bottom are inclusive: an image 816 wide covers columns 8 to 823.
        p.m_right = int32_t(w + 7);
        p.m_bottom = int32_t(h + 7);
        p.m_pRGB = rgb.data();
        // Row bands on every core; the bytes are those of one Render.
        int32_t status = voxa_tavik::Renderer::kStatusRan;
        try {
            status = voxa_tavik::RenderInBands(p, voxa_tavik::DevelopmentThreads());
        } catch (...) {
            status = -1;
        }
        if (status != voxa_tavik::Renderer::kStatusRan) {
            raw.Close();
            m_lastError = XP_E_IMAGEIO_FAILED;
            return nullptr;
        }
    }
    std::vector<uint8_t>().swap(reduced);

    std::unique_ptr<XpPixmapRGBA8> created;
    try {
        created.reset(new XpPixmapRGBA8);
    } catch (const std::bad_alloc&) {
        // created stays null: no memory, below
    }
    if (!created || created->Create(int(std::max<long long>(1, w)), int(std::max<long long>(1, h))) != 0) {
        raw.Close();
        m_lastError = XP_E_NO_MEMORY;
        return nullptr;
    }
    pixmap = created.release();  // deleted below on every later failure, else the caller's
    std::memset(pixmap->GetBuffer(), 0, size_t(pixmap->GetBufferSize()));
    for (long long y = 0; y < h; ++y) {
        // Skips the margin of 8 rows and 8 columns: with rw = 840 the first pixel starts at (8 *
        // 840 + 8) * 3 = 20184.
        const uint8_t* src = rgb.data() + size_t(((y + 8) * rw + 8) * 3);
        unsigned char* dst = pixmap->GetBuffer() + size_t(y) * size_t(pixmap->GetWidth()) * 4;
        for (long long x = 0; x < w; ++x, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 255;
        }
    }

    // Tone curves Y, R, G, B; records of another kind stay the identity.
    const int curveCount = raw.GetToneCurveCount();
    ToneCurveData** records = raw.GetToneCurves();
    if (curveCount > 0 && records) {
        XpToneCurve curves[4];
        for (int i = 0; i < 4 && i < curveCount; ++i)
            if (records[i] && records[i]->m_kind == 2) curves[i].SetFromRawCurve(*records[i]);
        const unsigned char* t[4];
        bool tablesOk = true;
        for (int i = 0; i < 4; ++i) {
            t[i] = curves[i].GetLUT8(256);
            tablesOk = tablesOk && t[i];
        }
        if (!tablesOk) {
            delete pixmap;
            raw.Close();
            m_lastError = XP_E_NO_MEMORY;
            return nullptr;
        }
        ApplyToneCurves(pixmap, t[0], curves[0].IsIdentity(), t[1], t[2], t[3]);
    }

    if (orient) {
        // Maps quarter turns to the values of the TIFF Orientation tag. The index is brought into
        // 0 to 3 first, so a q of -1 counts as 3 and gives 6.
        static const int kOrientation[4] = {1, 8, 3, 6};
        int q = 0;
        raw.GetOrientation(&q);
        pixmap = ApplyOrientation(pixmap, kOrientation[((q % 4) + 4) % 4]);
    }
    raw.Close();
    // Each earlier failure has already returned, so a code found here comes from ApplyOrientation.
    if (m_lastError != 0) {
        delete pixmap;
        return nullptr;
    }
    return pixmap;
}

XpPixmapBase* XpImageIoWJX::ReadImage(const XpString& path, int reduction) { return Develop(path, reduction, true); }

// The first open only asks for the mosaic's size and is closed before Develop opens the file
// again. Any failure in Develop is reported as XP_E_IMAGEIO_FAILED, whatever its own code was.
XpPixmapRGBA8* XpImageIoWJX::DevelopFitted(const XpString& path, const XpSize& box, bool orient) {
    m_lastError = CheckSize(path);
    if (m_lastError != 0) return nullptr;
    if (box.w <= 0 || box.h <= 0) {
        m_lastError = XP_E_IMAGEIO_BAD_ARGUMENT;
        return nullptr;
    }
    int b = 1;
    {
        WJX raw;
        if (OpenFacade(raw, path) != kRawOk) {
            raw.Close();
            m_lastError = XP_E_IMAGEIO_FAILED;
            return nullptr;
        }
        // The larger whole-number ratio picks the step below it: 3300 x 2500 in 640 x 480 gives 5
        // and 5, so b is 4. Beyond 8 the resize does the rest.
        const int d = std::max(raw.GetWidth() / box.w, raw.GetHeight() / box.h);
        b = d >= 8 ? 8 : d >= 4 ? 4 : d >= 2 ? 2 : 1;
        raw.Close();
    }
    XpPixmapRGBA8* pixmap = Develop(path, b, orient);
    if (!pixmap) {
        m_lastError = XP_E_IMAGEIO_FAILED;
        return nullptr;
    }
    const double pw = pixmap->GetWidth(), ph = pixmap->GetHeight();
    // Taken from the developed pixmap, whose sides the orientation may have swapped. Below 1 the
    // image is enlarged to the box.
    const double m = std::max(pw / box.w, ph / box.h);
    if (m == 1.0) return pixmap;
    const int tw = std::max(1, static_cast<int>(pw / m));
    const int th = std::max(1, static_cast<int>(ph / m));
    m_lastError = XpResizePixmapRGBA8(pixmap, tw, th);
    if (m_lastError != 0) {
        delete pixmap;
        return nullptr;
    }
    return pixmap;
}

XpPixmapBase* XpImageIoWJX::ReadImageFitted(const XpString& path, const XpSize& box) {
    return DevelopFitted(path, box, true);
}

// --- thumbnail ------------------------------------------------------------------------------

XpPixmapBase* XpImageIoWJX::ReadThumbnail(const XpString& path) {
    m_lastError = CheckSize(path);
    if (m_lastError != 0) return nullptr;
    XpFile file(path);
    m_lastError = file.Open(XP_FILE_READ);
    if (m_lastError != 0) return nullptr;

    XpPixmapRGBA8* pixmap = nullptr;
    uint16_t orientation = 0;
    XpSharedPtr<XpTiffTagManager> tags = ReadTags(&file, 0);
    if (tags != nullptr) {
        XpTiffTagIFD* ifd = tags->GetIFD(1);
        if (!ifd) ifd = tags->GetIFD(0);
        uint32_t offset = 0;
        if (!ifd) {
            m_lastError = XP_E_IMAGEIO_NOT_FOUND;
        } else {
            m_lastError = GetTagLong(ifd, 513, &offset, false);
            if (GetTagShort(ifd, XP_TIFF_TAG_ORIENTATION, &orientation, false) != 0) orientation = 0;
        }
        // An offset of 0 is treated as no thumbnail and ends in XP_E_IMAGEIO_NOT_FOUND below.
        if (m_lastError == 0 && offset != 0) {
            XpImageIoJpeg jpeg;
            pixmap = static_cast<XpPixmapRGBA8*>(jpeg.ReadImage(&file, offset, 1));
            m_lastError = jpeg.GetLastError();
        }
    }
    file.Close();
    if (!pixmap) {
        if (m_lastError == 0) m_lastError = XP_E_IMAGEIO_NOT_FOUND;
        return nullptr;
    }
    if (m_lastError == 0 && (pixmap->GetWidth() > 160 || pixmap->GetHeight() > 120))
        m_lastError = XpResizePixmapRGBA8(pixmap, 160, 120);

    // The thumbnail is cut to the mosaic's aspect.
    if (m_lastError == 0) {
        WJX raw;
        // Failing to open the raw data is no error here: the thumbnail is then returned uncut.
        if (OpenFacade(raw, path) == kRawOk && raw.GetWidth() > 0 && raw.GetHeight() > 0) {
            const int tw = pixmap->GetWidth(), th = pixmap->GetHeight();
            const double W = raw.GetWidth(), H = raw.GetHeight();
            // The largest area with the mosaic's shape, centred. For 3888 x 2592 and a 160 x 120
            // thumbnail, l is 160 and m 107, so rows 6 to 112 remain.
            const double g = std::min(tw / W, th / H);
            const int l = static_cast<int>(g * W + 0.5), m = static_cast<int>(g * H + 0.5);
            if ((l < tw || m < th) && l > 0 && m > 0) {
                const int left = (tw - l) / 2, top = (th - m) / 2;
                m_lastError = XpCropPixmapRGBA8(pixmap, XpRect(left, top, left + l, top + m));
            }
        }
        raw.Close();
    }
    // Turned only after the cut, because the cut compares the thumbnail with the mosaic as stored.
    if (m_lastError == 0 && orientation != 0 && orientation != 1) pixmap = ApplyOrientation(pixmap, orientation);
    if (m_lastError != 0) {
        delete pixmap;
        return nullptr;
    }
    return pixmap;
}

// --- pasteboard -------------------------------------------------------------------------------

int XpImageIoWJX::CopyDevelopmentParametersToPasteboard(const XpString& path, NSString* type) {
    m_lastError = 0;
    XpDevelopmentParameters parameters;
    WJX raw;
    const int status = OpenFacade(raw, path);
    if (status == kRawOk) {
        // Records Y, R, G, B go to the set's curves 3, 0, 1, 2.
        static const int kSetIndex[4] = {3, 0, 1, 2};
        ToneCurveData** records = raw.GetToneCurves();
        const int count = std::min(4, raw.GetToneCurveCount());
        for (int i = 0; records && i < count; ++i) {
            if (!records[i] || records[i]->m_kind != 2) continue;
            XpToneCurve curve;
            curve.SetFromRawCurve(*records[i]);
            parameters.SetToneCurve(kSetIndex[i], curve);
        }
        Adjuster* current = raw.GetCurrentAdjuster();
        Adjuster** adjusters = raw.GetAdjusters();
        for (int i = 0; adjusters && i < WJX::kMaxAdjusters; ++i) {
            if (!adjusters[i]) continue;
            const int mode = adjusters[i]->GetColorMode();
            // The current Adjuster replaces the listed one of the same colour mode, so the values
            // in effect are copied.
            const bool isCurrent = current && current->GetColorMode() == mode;
            parameters.SetAdjuster(mode, isCurrent ? *current : *adjusters[i]);
        }
        if (current) parameters.SelectColorMode(current->GetColorMode());
    }
    int rc = RawStatusToCode(status, false, 0);
    if (rc == 0) {
        // Set in advance for the case that no root can be made; otherwise the result of Write or
        // SaveToPasteboard replaces it. The tree is deleted in either case.
        rc = XP_E_NO_MEMORY;
        XpIniDict* root = XpIniDict::CreateRoot();
        if (root) {
            rc = parameters.Write(root);
            if (rc == 0) rc = root->SaveToPasteboard(type);
            XpIniDict::DeleteRoot(root);
        }
    }
    raw.Close();
    return rc;
}
