// The raw reader: mosaic, reduced previews, development settings, picture
// areas and tags of a WJX or WJ2 file.
#include "ZfDocumentReaderWJX.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#include "Adjuster.h"
#include "ReduceMosaic.h"
#include "WJX.h"
#include "XpBufferPrefaulter.h"
#include "XpImageIoWJX.h"
#include "XpThread_Mac.h"
#include "XpTiffTagManager.h"
#include "XpToneCurve.h"
#include "ZfDocumentReaderPrompts.h"
#include "ZfImage.h"
#include "ZfImageInformation.h"
#include "ZfPixmap.h"

namespace {

constexpr int kFullLevel = 3;
constexpr int kPreviewLevel = 1;
constexpr int kSmallestLevel = 0;

// Raw library statuses (RawStatus.h), and the two this reader's table keeps
// although the engine never returns them.
constexpr int kStatusOk = voxa_tavik::kRawOk;
constexpr int kStatusFileError = voxa_tavik::kRawFileError;
constexpr int kStatusReadError = 4;    // also: reading the mosaic threw
constexpr int kStatusBadContent = voxa_tavik::kRawInvalid;   // also: opening threw
constexpr int kStatus6 = 6;

// Reductions of the previews and their colour-phase shifts.
constexpr int kPreviewFactor = 5;
constexpr int kSmallestFactor = 15;
constexpr int kPreviewPhaseY = -4;
constexpr int kModel0PreviewPhaseX = 2;

// Share of the progress bar at which the mosaic is in.
constexpr int kMosaicReadPercent = 80;

// The file stores its curves Y, R, G, B; the parameters index them R, G, B, Y.
constexpr int kCurveRecordCount = 4;
constexpr int kCurveIndexOfRecord[kCurveRecordCount] = {3, 0, 1, 2};
constexpr int kCurveKindPoints = 2;

// The colour space code of the engine that stands for Adobe RGB.
constexpr int kEngineAdobeRgb = 1;

// A type-6 pixmap of the size; empty with the code in `result` on failure.
XpSharedPtr<ZfPixmap> NewMosaic(int width, int height, int* result) {
    XpSharedPtr<ZfPixmap> pixmap = ZfCreatePixmap(ZF_PIXMAP_WJX);
    if (pixmap.get() == nullptr) {
        *result = XP_E_NO_MEMORY;
        return pixmap;
    }
    *result = pixmap->Create(width, height);
    return *result == 0 ? pixmap : XpSharedPtr<ZfPixmap>();
}

// Whether the page that holds a buffer's last byte is in memory already: a
// block given back and taken again is, new memory is not.
bool LastPageResident(const unsigned char* data, size_t bytes) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t last = (reinterpret_cast<uintptr_t>(data) + bytes - 1) & ~(page - 1);
    unsigned char resident = 0;
    return mincore(reinterpret_cast<void*>(last), page, &resident) == 0 && (resident & 1) != 0;
}

// A level's area from the full-size one, scaled to the level's picture
// width and height and moved inside its margin.
XpRect ScaledArea(const XpRect& full, int width, int height, int levelWidth, int levelHeight) {
    const int m = ZfDocumentReaderWJX::kPreviewMargin;
    XpRect r;
    r.left = static_cast<int>(static_cast<long long>(full.left) * levelWidth / width) + m;
    r.top = static_cast<int>(static_cast<long long>(full.top) * levelHeight / height) + m;
    r.right = static_cast<int>(static_cast<long long>(full.right) * levelWidth / width) + m;
    r.bottom = static_cast<int>(static_cast<long long>(full.bottom) * levelHeight / height) + m;
    return r;
}

// The smallest preview (a reduction of the whole mosaic) and the file's
// tags (read anew by path, a ".WJ2" file as a developed one), made on a
// thread of their own from construction to Finish, or by Finish on the
// caller's thread when no thread can be had. The thread touches neither the
// document nor the image: it fills the pixel buffer it was given and keeps
// the tags for Finish.
class SmallestAndTags {
public:
    SmallestAndTags(const XpString& path, const unsigned char* mosaic, unsigned char* smallest, int width, int height)
        : m_path(path), m_mosaic(mosaic), m_smallest(smallest), m_width(width), m_height(height) {
        m_thread = XpThread::Create(&SmallestAndTags::Entry, this);
    }
    ~SmallestAndTags() { (void)Finish(); }
    SmallestAndTags(const SmallestAndTags&) = delete;
    SmallestAndTags& operator=(const SmallestAndTags&) = delete;

    // Waits for the work (or does it) and hands over the tags (empty when
    // none were read); the reduction is in the buffer.
    XpSharedPtr<XpTiffTagManager> Finish() {
        if (m_thread != nullptr) {
            (void)XpThread::Join(m_thread);
            m_thread = nullptr;
        } else if (!m_done) {
            Run();
        }
        m_done = true;
        XpSharedPtr<XpTiffTagManager> tags = m_tags;
        m_tags = XpSharedPtr<XpTiffTagManager>();
        return tags;
    }

private:
    static int Entry(void* self) {
        static_cast<SmallestAndTags*>(self)->Run();
        return 0;
    }
    void Run() {
        voxa_tavik::ReduceMosaic(kSmallestFactor, nullptr, m_mosaic, m_smallest, m_width, m_height, 0, 0,
                                 ZfDocumentReaderWJX::kPreviewMargin, 1);
        try {
            XpImageIoWJX tagReader;
            m_tags = tagReader.ReadTags(m_path);
        } catch (const std::bad_alloc&) {
            m_tags = XpSharedPtr<XpTiffTagManager>();  // read without tags, as a file without any
        }
    }

    const XpString m_path;
    const unsigned char* const m_mosaic;
    unsigned char* const m_smallest;
    const int m_width, m_height;
    XpThread* m_thread = nullptr;
    bool m_done = false;
    XpSharedPtr<XpTiffTagManager> m_tags;
};

} // namespace

int ZfDocumentReaderWJX::StatusToCode(int status) {
    switch (status) {
    case kStatusOk: return 0;
    case kStatusFileError: return 0x8110;
    case kStatusReadError: return 0x8401;
    case kStatusBadContent: return 0x8602;
    case kStatus6: return 0x8608;
    default: return 0x8000;
    }
}

XpRect ZfDocumentReaderWJX::PictureArea(int model, int width, int height) {
    switch (model) {
    case 0: return XpRect(16, 6, 3280, 2454);
    case 1: return XpRect(64, 6, 3136, 2310);
    case 2: return XpRect(16, 8, 3904, 2600);
    default: return XpRect(0, 0, width, height);
    }
}

int ZfDocumentReaderWJX::Read(XpImageIoProgressCallback* callback) {
    ZfDocument* document = GetDocument().get();
    const XpString path = document->GetPath();
    ZfImage* image = document->GetImage(kZfWorkingImage);
    ZfImageInformation* information = document->GetImageInformation();
    XpImageIoWJX io;
    voxa_tavik::WJX raw;  // closed when the read returns

    int status;
    try {
        status = io.OpenRaw(&raw, path, ZfAskRepairDamagedFile, ZfNotifyDamagedFileRepaired);
    } catch (...) {
        status = kStatusBadContent;
    }
    if (status != kStatusOk) return StatusToCode(status);

    // The mosaic, read straight into the full-size pixmap.
    const int width = raw.GetWidth();
    const int height = raw.GetHeight();
    int result = 0;
    XpSharedPtr<ZfPixmap> full = NewMosaic(width, height, &result);
    if (full.get() == nullptr) return result;
    // The library writes as many bytes as its own count says: never more
    // than the pixmap holds.
    if (raw.GetRawDataSize() < 0 || static_cast<long long>(raw.GetRawDataSize()) >
                                        2LL * full->GetWidth() * full->GetHeight())
        return StatusToCode(kStatusBadContent);
    {
        // New pages of the pixmap are faulted in by helpers, from the end,
        // while the file is read into it from the start (XpBufferPrefaulter.h);
        // memory used before needs no helpers.
        const size_t bytes = size_t(2) * size_t(width) * size_t(height);
        std::unique_ptr<XpBufferPrefaulter> prefaulter;
        if (!LastPageResident(full->GetBuffer(), bytes))
            prefaulter.reset(new (std::nothrow) XpBufferPrefaulter(full->GetBuffer(), bytes));
        try {
            status = XpImageIoWJX::ReadRawData(&raw, full->GetBuffer(), path, ZfAskRepairDamagedFile,
                                               ZfNotifyDamagedFileRepaired);
        } catch (...) {
            status = kStatusReadError;
        }
    }
    if (status != kStatusOk) return StatusToCode(status);
    image->AddPixmap(full, kFullLevel);
    if (callback != nullptr) callback->OnProgress(kMosaicReadPercent, 0);

    // The previews: reductions of the mosaic inside a mirrored border. The
    // smallest one and the file's tags are made on a thread of their own
    // while this one reduces level 1.
    const int model = raw.GetModelNumber();
    const int w1 = 2 * (width / 10), h1 = 2 * (height / 10);
    const int w0 = 2 * (w1 / 6), h0 = 2 * (h1 / 6);
    XpSharedPtr<ZfPixmap> preview = NewMosaic(w1 + 2 * kPreviewMargin, h1 + 2 * kPreviewMargin, &result);
    if (preview.get() == nullptr) return result;
    XpSharedPtr<ZfPixmap> smallest = NewMosaic(w0 + 2 * kPreviewMargin, h0 + 2 * kPreviewMargin, &result);
    if (smallest.get() == nullptr) return result;
    SmallestAndTags aside(path, full->GetBuffer(), smallest->GetBuffer(), width, height);
    voxa_tavik::ReduceMosaic(kPreviewFactor, nullptr, full->GetBuffer(), preview->GetBuffer(), width, height,
                             model == 0 ? kModel0PreviewPhaseX : 0, kPreviewPhaseY, kPreviewMargin, 1);
    const XpSharedPtr<XpTiffTagManager> tags = aside.Finish();
    image->AddPixmap(preview, kPreviewLevel);
    image->SetLevelMargin(kPreviewLevel, kPreviewMargin);
    image->AddPixmap(smallest, kSmallestLevel);
    image->SetLevelMargin(kSmallestLevel, kPreviewMargin);

    // Development settings: every stored colour mode, the current adjuster
    // in place of the stored one of its mode, into the image and into the
    // record of what the file holds.
    ZfDevelopmentParameters& parameters = image->GetDevelopmentParameters();
    ZfDevelopmentParameters* stored = information->GetDevelopmentParameters();
    voxa_tavik::Adjuster* current = raw.GetCurrentAdjuster();
    const xpColorMode mode = current ? current->GetColorMode() : 0;
    voxa_tavik::Adjuster** adjusters = raw.GetAdjusters();
    const int count = adjusters ? raw.GetAdjusterCount() : 0;
    for (int i = 0; i < count; ++i) {
        if (adjusters[i] == nullptr) continue;
        const xpColorMode m = adjusters[i]->GetColorMode();
        const voxa_tavik::Adjuster& adjuster = (m == mode && current) ? *current : *adjusters[i];
        parameters.SetAdjuster(m, adjuster);
        stored->SetAdjuster(m, adjuster);
    }
    parameters.SelectColorMode(mode);
    stored->SelectColorMode(mode);

    const int colorSpace =
        current && current->GetColorSpace() == kEngineAdobeRgb ? ZF_COLORSPACE_ADOBE_RGB : ZF_COLORSPACE_SRGB;
    information->SetImageColorSpace(colorSpace);
    image->SetPixmapColorSpace(ZF_PIXMAP_WJX, colorSpace);
    // The reader thread settles the working space with the user afterwards.
    information->SetWorkingColorSpace(ZF_COLORSPACE_SRGB);

    int orientation = 0;
    raw.GetOrientation(&orientation);
    information->SetRotation(orientation >= 1 && orientation <= 3 ? orientation : 0);

    // Tone curves: only records with control points; the stored settings
    // keep none.
    voxa_tavik::ToneCurveData** records = raw.GetToneCurves();
    const int curveCount = records ? std::min(raw.GetToneCurveCount(), kCurveRecordCount) : 0;
    for (int i = 0; i < curveCount; ++i)
        if (records[i] != nullptr && records[i]->m_kind == kCurveKindPoints)
            parameters.GetToneCurve(kCurveIndexOfRecord[i])->SetFromRawCurve(*records[i]);

    // Picture areas, the previews' scaled into their margins.
    const XpRect area = PictureArea(model, width, height);
    image->SetLevelRect(kFullLevel, area);
    if (width > 0 && height > 0) {
        image->SetLevelRect(kPreviewLevel, ScaledArea(area, width, height, w1, h1));
        image->SetLevelRect(kSmallestLevel, ScaledArea(area, width, height, w0, h0));
    }

    if (tags.get() != nullptr) information->SetTagData(tags);
    return 0;
}
