// The raw reader: mosaic, reduced previews, development settings, picture
// areas and tags of a WJX or WJ2 file.
#include "ZfDocumentReaderWJX.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "Adjuster.h"
#include "ReduceMosaic.h"
#include "Renderer.h"
#include "WJX.h"
#include "XpBufferPrefaulter.h"
#include "XpDebug_Mac.h"
#include "XpHelperThreads.h"
#include "XpImageIoWJX.h"
#include "XpTiffTagManager.h"
#include "XpToneCurve.h"
#include "ZfApplication.h"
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

// Below this many photosites the previews are reduced on the reader thread
// alone: helpers would cost more than they save.
constexpr long long kConcurrentReductionSamples = 1000000;
// Bands per thread: small enough that threads finishing early take over
// the rest of the work.
constexpr int kBandsPerThread = 4;

// The previews' reductions of the whole mosaic, cut into row bands of about
// equal work that the reader thread and helper threads (one per further
// processor) take in turn. Each band writes rows of its own, and each row
// gets the bytes of the whole reduction, so the buffers hold exactly what
// one ReduceMosaic per preview writes. The helpers are the application's
// waiting helper threads when they are free (starting threads costs more
// than a band), else threads of their own: plain threads either way, which
// touch nothing but the mosaic and the preview buffers.
class PreviewReductions {
public:
    struct Preview {
        int factor, phaseX, phaseY;
        unsigned char* buffer;  // the preview's rows, margins included
    };

    PreviewReductions(const unsigned char* mosaic, int width, int height) noexcept
        : m_mosaic(mosaic), m_width(width), m_height(height) {}
    ~PreviewReductions() { Join(); }
    PreviewReductions(const PreviewReductions&) = delete;
    PreviewReductions& operator=(const PreviewReductions&) = delete;

    // Cuts the previews into bands and starts the helpers: those of
    // `waiting` when it is given and free, else new threads. The bands are
    // taken from Finish on as well. Throws std::bad_alloc.
    void Start(const Preview* previews, size_t count, XpHelperThreads* waiting) {
        const long long samples = static_cast<long long>(m_width) * m_height;
        const int threads = samples < kConcurrentReductionSamples ? 1 : std::max(1, XpGetProcessorCount());
        double total = 0;
        for (size_t i = 0; i < count; ++i) total += RowWork(previews[i]) * Rows(previews[i]);
        const double perBand = total / (threads * kBandsPerThread);
        for (size_t i = 0; i < count; ++i) {
            const int rows = Rows(previews[i]);
            const double work = RowWork(previews[i]);
            const int step = threads == 1 || work <= 0 ? std::max(rows, 1)
                                                       : std::max(1, static_cast<int>(perBand / work + 0.5));
            for (int first = 0; first < rows; first += step) m_bands.push_back(Band{previews[i], first, first + step});
        }
        if (threads < 2 || m_bands.size() < 2) return;
        if (waiting != nullptr && waiting->Start([this] { TakeBands(); })) {
            m_waiting = waiting;
            return;
        }
        for (int i = 1; i < threads && static_cast<size_t>(i) < m_bands.size(); ++i) {
            try {
                m_helpers.emplace_back(&PreviewReductions::TakeBands, this);
            } catch (const std::system_error&) {
                break;  // the threads there are (the reader at least) take every band
            }
        }
    }

    // Takes bands until none is left, then waits for the helpers. False when
    // a band could not be reduced for want of memory.
    bool Finish() {
        TakeBands();
        Join();
        return !m_failed.load();
    }

private:
    struct Band {
        Preview preview;
        int first, end;
    };

    // Samples read per row of the preview.
    double RowWork(const Preview& p) const {
        const double columns = 2.0 * ((m_width / 2) / p.factor) + 2.0 * ZfDocumentReaderWJX::kPreviewMargin;
        return columns * p.factor * p.factor;
    }
    int Rows(const Preview& p) const {
        return voxa_tavik::ReducedMosaicRows(p.factor, m_height, ZfDocumentReaderWJX::kPreviewMargin);
    }

    void TakeBands() {
        for (size_t i = m_next.fetch_add(1); i < m_bands.size(); i = m_next.fetch_add(1)) {
            const Band& b = m_bands[i];
            try {
                voxa_tavik::ReduceMosaicRows(b.preview.factor, nullptr, m_mosaic, b.preview.buffer, m_width,
                                             m_height, b.preview.phaseX, b.preview.phaseY,
                                             ZfDocumentReaderWJX::kPreviewMargin, 1, b.first, b.end);
            } catch (const std::bad_alloc&) {
                m_failed.store(true);
            }
        }
    }

    void Join() {
        if (m_waiting != nullptr) m_waiting->Finish();
        m_waiting = nullptr;
        for (std::thread& helper : m_helpers) helper.join();
        m_helpers.clear();
    }

    const unsigned char* const m_mosaic;
    const int m_width, m_height;
    std::vector<Band> m_bands;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_failed{false};
    std::vector<std::thread> m_helpers;
    XpHelperThreads* m_waiting = nullptr;  // the helpers that took the bands, when borrowed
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

XpRect ZfDocumentReaderWJX::DevelopedArea(int width, int height) {
    // What a development of the whole mosaic writes; the converters develop
    // it tile by tile, and the tiles write the same pixels together. None
    // for a mosaic larger than the Renderer's largest (part of the picture
    // would never develop) or too small to develop.
    int32_t left, top, right, bottom;
    if (!voxa_tavik::Renderer::WholeMosaicWrittenArea(width, height, &left, &top, &right, &bottom))
        return XpRect();
    return XpRect(left, top, right + 1, bottom + 1);
}

XpRect ZfDocumentReaderWJX::PictureArea(int model, int width, int height) {
    const XpRect developed = DevelopedArea(width, height);
    if (developed.IsEmpty()) return XpRect();
    XpRect area;
    switch (model) {
    case 0: area = XpRect(16, 6, 3280, 2454); break;
    case 1: area = XpRect(64, 6, 3136, 2310); break;
    case 2: area = XpRect(16, 8, 3904, 2600); break;
    default: return developed;
    }
    // A file of a known model whose mosaic is smaller than that camera's:
    // the area never reaches past the photosites development fills (the
    // writers crop the output to it and refuse an area outside their
    // pixmap). A camera's own sensor holds its area whole.
    XpRect inside;
    return inside.Intersect(area, developed) ? inside : developed;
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

    // The mosaic, read straight into the full-size pixmap: one the engine
    // develops only in part is refused before anything is read.
    const int width = raw.GetWidth();
    const int height = raw.GetHeight();
    const int model = raw.GetModelNumber();
    const XpRect area = PictureArea(model, width, height);
    if (area.IsEmpty()) return XP_E_IMAGEIO_RAW_SIZE;
    int result = 0;
    XpSharedPtr<ZfPixmap> full = NewMosaic(width, height, &result);
    if (full.get() == nullptr) return result;
    // The library writes as many bytes as its own count says: never more
    // than the pixmap holds.
    if (raw.GetRawDataSize() < 0 || static_cast<long long>(raw.GetRawDataSize()) >
                                        2LL * full->GetWidth() * full->GetHeight())
        return StatusToCode(kStatusBadContent);
    ZfApplication* application = ZfGetApplication();
    XpHelperThreads* helpers = application ? application->GetHelperThreads() : nullptr;
    // The mosaic in ranges on the application's waiting helpers and this
    // thread, each faulting in the pages it fills; read whole as below when
    // the helpers are busy or a range failed (that read repairs and reports).
    try {
        status = XpImageIoWJX::ReadRawDataShared(&raw, full->GetBuffer(), helpers);
    } catch (...) {
        status = kStatusReadError;
    }
    if (status != kStatusOk) {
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

    // The previews: reductions of the mosaic inside a mirrored border, in
    // row bands on every processor; the file's tags are read meanwhile.
    const int w1 = 2 * (width / 10), h1 = 2 * (height / 10);
    const int w0 = 2 * (w1 / 6), h0 = 2 * (h1 / 6);
    XpSharedPtr<ZfPixmap> preview = NewMosaic(w1 + 2 * kPreviewMargin, h1 + 2 * kPreviewMargin, &result);
    if (preview.get() == nullptr) return result;
    XpSharedPtr<ZfPixmap> smallest = NewMosaic(w0 + 2 * kPreviewMargin, h0 + 2 * kPreviewMargin, &result);
    if (smallest.get() == nullptr) return result;
    XpSharedPtr<XpTiffTagManager> tags;
    {
        const PreviewReductions::Preview previews[] = {
            {kPreviewFactor, model == 0 ? kModel0PreviewPhaseX : 0, kPreviewPhaseY, preview->GetBuffer()},
            {kSmallestFactor, 0, 0, smallest->GetBuffer()},
        };
        PreviewReductions reductions(full->GetBuffer(), width, height);
        try {
            reductions.Start(previews, sizeof previews / sizeof previews[0], helpers);
        } catch (const std::bad_alloc&) {
            return XP_E_NO_MEMORY;
        }
        try {
            XpImageIoWJX tagReader;
            tags = tagReader.ReadTags(path);
        } catch (const std::bad_alloc&) {
            tags = XpSharedPtr<XpTiffTagManager>();  // read without tags, as a file without any
        }
        if (!reductions.Finish()) return XP_E_NO_MEMORY;
    }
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
    image->SetLevelRect(kFullLevel, area);
    image->SetLevelRect(kPreviewLevel, ScaledArea(area, width, height, w1, h1));
    image->SetLevelRect(kSmallestLevel, ScaledArea(area, width, height, w0, h0));

    if (tags.get() != nullptr) information->SetTagData(tags);
    return 0;
}
