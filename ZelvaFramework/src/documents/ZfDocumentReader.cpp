// The common part of the document readers (the reader thread, progress, the
// working colour space and the outcome) and the JPEG and TIFF readers.
#include "ZfDocumentReader.h"

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "Adjuster.h"
#include "XpFile.h"
#include "XpGeometry.h"
#include "XpIccProfile.h"
#include "XpImageIo.h"
#include "XpMemoryFile.h"
#include "XpPathUtil.h"
#include "XpPixmap.h"
#include "XpPixmapResample.h"
#include "XpTiffTagIFD.h"
#include "XpTiffTagManager.h"
#include "ZfApplication.h"
#include "ZfCommand.h"
#include "ZfDocumentReaderPrompts.h"
#include "ZfImage.h"
#include "ZfImageInformation.h"
#include "ZfPixmap.h"

namespace {

constexpr int kFullLevel = 3;
constexpr int kPreviewLevel = 1;
constexpr int kSmallestLevel = 0;

// Codes.
constexpr int kResultUnsupportedStructure = 0x8603;  // shown to the user as:
constexpr int kResultBadImage = 0x8600;
constexpr int kResultGeneric = 0x8000;

// Tags.
constexpr int kTagOrientation = 274;
constexpr int kTagColorSpace = 40961;
constexpr int kExifUncalibrated = 0xFFFF;

// The colour mode under which a JPEG or TIFF image keeps its default
// development setting.
constexpr xpColorMode kPlainImageColorMode = 1;


// Posts a prompt and waits for its answer; 0 when there is no application
// to ask (nobody could answer).
int AskAndWait(ZfNotificationWithPrompt* prompt) {
    XpSharedPtr<ZfNotification> notification(prompt);
    if (ZfGetApplication() == nullptr) return 0;
    ZfPostNotification(notification);
    if (notification->WaitForAnswer(-1) != 0) return 0;
    return notification->GetAnswer();
}

// A type-3 pixmap around a pixel store that the image input decoded, so the
// decoded pixels are not copied once more.
class DecodedCrCbY : public ZfPixmapCrCbY444_16 {
public:
    explicit DecodedCrCbY(XpPixmapBase* store) { m_pPixmap.reset(store); }
};

// Takes over a decoded 16-bit CrCbY store (deleting anything else) as a
// type-3 pixmap; empty for null, another store type or no memory.
XpSharedPtr<ZfPixmap> TakeDecoded(XpPixmapBase* store) {
    if (dynamic_cast<XpPixmapCrCbY16*>(store) == nullptr) {
        delete store;
        return XpSharedPtr<ZfPixmap>();
    }
    DecodedCrCbY* pixmap = new (std::nothrow) DecodedCrCbY(store);
    if (pixmap == nullptr) {
        delete store;
        return XpSharedPtr<ZfPixmap>();
    }
    return XpSharedPtr<ZfPixmap>(pixmap);
}

// The configured working colour space; 0 lets each document keep its
// image's.
int ConfiguredWorkingColorSpace() {
    ZfApplication* application = ZfGetApplication();
    return application ? application->GetConfiguration()->GetWorkingColorSpace() : 0;
}

} // namespace

// ---- ZfDocumentReader ----

ZfDocumentReader::ZfDocumentReader() : m_pThread(nullptr) {}

ZfDocumentReader::~ZfDocumentReader() {
    if (m_pThread != nullptr) (void)XpThread::Join(m_pThread);
}

int ZfDocumentReader::Start(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return kResultNoDocument;
    // One read per reader: a second thread would race the first over the
    // document and the progress report.
    if (m_pThread != nullptr) return kResultNoThread;
    m_document = document;
    m_pThread = XpThread::Create(ReaderThread, this);
    return m_pThread != nullptr ? 0 : kResultNoThread;
}

int ZfDocumentReader::OnProgress(int percent, int flag) {
    if (m_progress.get() == nullptr) return 0;
    m_progress->SetHandled(flag);
    m_progress->SetPercent(percent);
    ZfPostNotification(XpStaticPtrCast<ZfNotification>(m_progress));
    return 0;
}

int ZfDocumentReader::ReaderThread(void* reader) { return static_cast<ZfDocumentReader*>(reader)->RunRead(); }

int ZfDocumentReader::RunRead() {
    ZfDocument* document = m_document.get();
    m_progress = XpSharedPtr<ZfNotificationProgress>(
        new ZfNotificationProgress(m_document, zfCommandKindOpen, XpSharedPtr<ZfObject>()));
    OnProgress(0, 0);

    // The write lock covers the read and the colour-space question, so no
    // one sees a half-read document.
    int result = document->LockWrite();
    if (result == 0) {
        result = Read(this);
        if (result == 0) {
            ZfImageInformation* information = document->GetImageInformation();
            information->SetWorkingColorSpace(SettleWorkingColorSpace(information->GetImageColorSpace()));
            document->SetLoaded(true);
        }
        document->UnlockWrite();
    }

    // The step is over: the progress view closes on the answered report.
    m_progress->SetHandled(0);
    m_progress->SetPercent(100);
    m_progress->SetAnswer(0);
    ZfPostNotification(XpStaticPtrCast<ZfNotification>(m_progress));
    m_progress = XpSharedPtr<ZfNotificationProgress>();

    if (result != 0) {
        // An unsupported image structure reads as a damaged image to the
        // user; the result keeps the precise code.
        const unsigned shown = result == kResultUnsupportedStructure ? kResultBadImage : static_cast<unsigned>(result);
        auto* error = new ZfNotificationError(m_document, zfCommandKindOpen, XpSharedPtr<ZfObject>());
        XpSharedPtr<ZfNotification> notification(error);
        error->SetMessage(ZfGetErrorString(shown, document->GetName().c_str()));
        ZfPostNotification(notification);
    } else {
        ZfPostNotification(XpSharedPtr<ZfNotification>(new ZfNotificationInternal(
            m_document, zfNotifyDocumentOpened, XpSharedPtr<ZfObject>(), false, true)));
    }
    // Last: the opener may release the reader as soon as it is finished.
    SetResult(result);
    return result;
}

int ZfDocumentReader::SettleWorkingColorSpace(int imageColorSpace) {
    int working = ConfiguredWorkingColorSpace();
    if (working != 0 && working != imageColorSpace) {
        auto* warning = new ZfNotificationWarning(m_document, zfCommandKindOpen, XpSharedPtr<ZfObject>());
        warning->SetMessage(ZfGetString("Warnings/DocumentRead/IncompatibleColorSpace"));
        warning->SetPromptType(zfPromptYes | zfPromptNo);
        warning->SetCheckMessage(ZfGetString("Messages/NotDisplayedAgain"));
        warning->SetSignature("IncompatibleColorSpace");
        // Yes converts into the configured space; No keeps the image's.
        if (AskAndWait(warning) == zfPromptNo) working = imageColorSpace;
    }
    if (working == 0) working = imageColorSpace;
    return working;
}

void ZfDocumentReader::SettleColorOfImage(const XpSharedPtr<XpTiffTagManager>& tags, icc_profile* profile) {
    ZfDocument* document = m_document.get();
    ZfImageInformation* information = document->GetImageInformation();
    int orientation = 1;
    int colorSpace = ZF_COLORSPACE_SRGB;
    if (tags.get() != nullptr) {
        information->SetTagData(tags);
        if (const XpTiffTagIFD* ifd0 = tags->GetIFD(0)) {
            orientation = ifd0->GetShort(kTagOrientation, true, 0);
            if (ifd0->GetShort(kTagColorSpace, true, 0) == kExifUncalibrated) colorSpace = ZF_COLORSPACE_ADOBE_RGB;
        }
    }
    ZfImage* image = document->GetImage(kZfWorkingImage);
    // The document turns its picture by quarter turns; a mirrored
    // orientation is mirrored here, once, at every level, so that those
    // turns (the file's, and the user's rotations after) put it upright.
    if (XpOrientationIsMirrored(orientation)) {
        for (int level : {kFullLevel, kPreviewLevel, kSmallestLevel}) {
            XpSharedPtr<ZfPixmap> pixmap = image->GetPixmap(ZF_PIXMAP_CRCBY444_16, level);
            if (pixmap.get() != nullptr) (void)XpMirrorPixmap(pixmap->GetPixelStore());  // a valid store
        }
    }
    const int rotation = XpOrientationQuarterTurns(orientation);
    if (profile != nullptr) {
        const XpString description = textDescriptionType(profile->GetTag("desc")).GetText();
        // Return keeps the picture's colours: Yes only for a profile that is
        // Adobe RGB (1998) by what it holds (its name may say anything).
        const bool adobeRgb = XpIsAdobeRGB1998Profile(*profile);
        delete profile;
        auto* warning = new ZfNotificationWarning(m_document, zfCommandKindOpen, XpSharedPtr<ZfObject>());
        warning->SetMessage(ZfFormatString("Warnings/DocumentRead/FoundEmbeddedColorProfile",
                                           XpPathGetHFSName(document->GetPath()).c_str(), description.c_str()));
        warning->SetPromptType(zfPromptYes | zfPromptNo);
        warning->SetDefaultButton(adobeRgb ? zfPromptYes : zfPromptNo);
        // The user says which space the profile stands for: Yes Adobe RGB.
        colorSpace = AskAndWait(warning) == zfPromptYes ? ZF_COLORSPACE_ADOBE_RGB : ZF_COLORSPACE_SRGB;
    }
    information->SetImageColorSpace(colorSpace);
    information->SetRotation(rotation);
    image->SetPixmapColorSpace(ZF_PIXMAP_CRCBY444_16, colorSpace);
    image->GetDevelopmentParameters().SetAdjuster(kPlainImageColorMode, voxa_tavik::Adjuster());
}

// ---- ZfDocumentReaderJPEG ----

int ZfDocumentReaderJPEG::ReductionForWidth(int width) {
    const int steps = width / kPreviewStepWidth;
    if (steps < 1) return 1;
    return steps > 2 ? 4 : steps;
}

namespace {

// One reduced decode of the file: on a thread of its own over the file's
// bytes in memory, while the full image is decoded, or on the caller's
// thread from the reader's own file. Each has its own decoder, so what it
// makes is what the same decode would make after the full one. The thread
// only decodes (no runtime objects), so it is a plain one.
class PreviewDecode {
public:
    PreviewDecode(XpAbstractFile* file, int reduction) : m_file(file), m_reduction(reduction) {}
    PreviewDecode(const std::vector<unsigned char>& bytes, int reduction) : m_bytes(&bytes), m_reduction(reduction) {
        try {
            m_thread = std::thread(&PreviewDecode::Decode, this);
        } catch (const std::system_error&) {
            // Without a thread, Take decodes on the caller's thread.
        }
    }
    ~PreviewDecode() {
        Finish();
        delete m_decoded;
    }
    PreviewDecode(const PreviewDecode&) = delete;
    PreviewDecode& operator=(const PreviewDecode&) = delete;

    // Waits for the decode (or runs it) and hands over its result: the
    // pixmap, or empty when the decode failed.
    XpSharedPtr<ZfPixmap> Take() {
        Finish();
        XpPixmapBase* decoded = m_decoded;
        m_decoded = nullptr;
        return TakeDecoded(decoded);
    }

private:
    void Decode() {
        XpImageIoJpeg io;
        if (m_bytes != nullptr) {
            // Only read: the memory file never writes to its block.
            XpMemoryFile bytes(const_cast<unsigned char*>(m_bytes->data()), static_cast<long long>(m_bytes->size()));
            m_decoded = io.ReadImage16(&bytes, 0, nullptr, m_reduction);
        } else {
            m_decoded = io.ReadImage16(m_file, 0, nullptr, m_reduction);
        }
    }
    void Finish() {
        if (m_thread.joinable()) {
            m_thread.join();
        } else if (!m_done) {
            Decode();
        }
        m_done = true;
    }

    XpAbstractFile* const m_file = nullptr;
    const std::vector<unsigned char>* const m_bytes = nullptr;
    const int m_reduction;
    std::thread m_thread;
    bool m_done = false;
    XpPixmapBase* m_decoded = nullptr;
};

// Below this many pixels the previews are decoded one after the other: a
// thread costs more than it saves.
constexpr long long kConcurrentPreviewPixels = 1000000;
// Files up to this size are read into memory once for the decodes.
constexpr long long kLargestSharedFile = 512ll << 20;

// The whole file in `bytes`; false (bytes empty) when it is empty, too
// large or cannot be read whole.
bool ReadWholeFile(XpAbstractFile* file, std::vector<unsigned char>* bytes) {
    bytes->clear();
    const long long size = file->GetSize();
    if (size <= 0 || size > kLargestSharedFile || file->Seek(0, 0) != 0) return false;
    try {
        bytes->resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    long long done = 0;
    while (done < size) {
        long long got = 0;
        if (file->Read(bytes->data() + done, size - done, &got) != 0 || got <= 0) {
            bytes->clear();
            return false;
        }
        done += got;
    }
    return true;
}

} // namespace

int ZfDocumentReaderJPEG::Read(XpImageIoProgressCallback* callback) {
    ZfDocument* document = GetDocument().get();
    XpFile file(document->GetPath());
    int result = file.Open(1);
    if (result != 0) return result;

    // The file is read once and every decode takes its bytes from memory
    // (one snapshot, whatever happens to the file meanwhile); a file that
    // cannot be read so is decoded from the file, as it stands.
    std::vector<unsigned char> bytes;
    const bool inMemory = ReadWholeFile(&file, &bytes);
    XpMemoryFile memory(bytes.data(), static_cast<long long>(bytes.size()));
    XpAbstractFile* source = inMemory ? static_cast<XpAbstractFile*>(&memory) : &file;

    // The previews' reductions follow from the width alone, which the header
    // gives: from memory they are decoded by the JPEG library at a fraction
    // of the size on threads of their own while this one decodes the full
    // image. One that cannot be made is left out.
    XpSize header;
    std::unique_ptr<PreviewDecode> previews[2];
    if (inMemory && m_io.ReadImageSize(source, 0, &header) == 0 &&
        static_cast<long long>(header.w) * header.h >= kConcurrentPreviewPixels) {
        const int reduction = ReductionForWidth(header.w);
        previews[0].reset(new PreviewDecode(bytes, reduction));
        previews[1].reset(new PreviewDecode(bytes, 2 * reduction));
    }

    XpPixmapBase* decoded = m_io.ReadImage16(source, 0, callback);
    if (decoded == nullptr) return m_io.GetLastError() != 0 ? m_io.GetLastError() : kResultGeneric;
    const int width = decoded->GetWidth();
    XpSharedPtr<ZfPixmap> full = TakeDecoded(decoded);
    if (full.get() == nullptr) return XP_E_NO_MEMORY;
    ZfImage* image = document->GetImage(kZfWorkingImage);
    image->AddPixmap(full, kFullLevel);

    // Otherwise (or should the header have said otherwise than the decode)
    // the previews are decoded here, one after the other.
    if (previews[0] == nullptr || header.w != width) {
        const int reduction = ReductionForWidth(width);
        previews[0].reset(new PreviewDecode(source, reduction));
        previews[1].reset(new PreviewDecode(source, 2 * reduction));
    }
    const int levels[2] = {kPreviewLevel, kSmallestLevel};
    for (int i = 0; i < 2; ++i) {
        XpSharedPtr<ZfPixmap> pixmap = previews[i]->Take();
        if (pixmap.get() != nullptr) image->AddPixmap(pixmap, levels[i]);
    }

    const XpSharedPtr<XpTiffTagManager> tags = m_io.ReadTags(source, 0);
    SettleColorOfImage(tags, m_io.ReadIccProfile(source, 0));
    file.Close();
    return 0;
}

// ---- ZfDocumentReaderTIFF ----

void ZfDocumentReaderTIFF::PreviewSizes(int width, int height, XpSize* level1, XpSize* level0) {
    int w = 0, h = 0;
    XpFitSize(width, height, kPreviewBox, kPreviewBox, &w, &h);
    // A very long and narrow image fits with a side of 0: keep one pixel.
    w = std::max(1, std::min(width, w));
    h = std::max(1, std::min(height, h));
    *level1 = XpSize(w, h);
    *level0 = XpSize(std::max(1, w / 3), std::max(1, h / 3));
}

namespace {

// A type-3 pixmap of the size, resampled from `source`; empty with the code
// in `result` on failure.
XpSharedPtr<ZfPixmap> Resampled(const ZfPixmap& source, const XpSize& size, int* result) {
    XpSharedPtr<ZfPixmap> pixmap = ZfCreatePixmap(ZF_PIXMAP_CRCBY444_16);
    if (pixmap.get() == nullptr) {
        *result = XP_E_NO_MEMORY;
        return pixmap;
    }
    *result = pixmap->Create(size.w, size.h);
    if (*result == 0)
        *result = XpStretchPixmapCrCbY16(static_cast<XpPixmapCrCbY16*>(pixmap->GetPixelStore()),
                                         static_cast<const XpPixmapCrCbY16*>(source.GetPixelStore()));
    return *result == 0 ? pixmap : XpSharedPtr<ZfPixmap>();
}

} // namespace

int ZfDocumentReaderTIFF::Read(XpImageIoProgressCallback* callback) {
    ZfDocument* document = GetDocument().get();
    XpFile file(document->GetPath());
    int result = file.Open(1);
    if (result != 0) return result;

    XpPixmapBase* decoded =
        m_io.ReadImage16(&file, 0, callback, ZfAskRepairDamagedFile, ZfNotifyDamagedFileRepaired);
    if (decoded == nullptr) return m_io.GetLastError() != 0 ? m_io.GetLastError() : kResultGeneric;
    XpSize level1, level0;
    PreviewSizes(decoded->GetWidth(), decoded->GetHeight(), &level1, &level0);
    XpSharedPtr<ZfPixmap> full = TakeDecoded(decoded);
    if (full.get() == nullptr) return XP_E_NO_MEMORY;
    ZfImage* image = document->GetImage(kZfWorkingImage);
    image->AddPixmap(full, kFullLevel);

    // Level 0 comes from level 1, not from the full image: cheaper, and the
    // two previews look alike.
    XpSharedPtr<ZfPixmap> preview = Resampled(*full, level1, &result);
    if (preview.get() == nullptr) return result;
    image->AddPixmap(preview, kPreviewLevel);
    XpSharedPtr<ZfPixmap> smallest = Resampled(*preview, level0, &result);
    if (smallest.get() == nullptr) return result;
    image->AddPixmap(smallest, kSmallestLevel);

    const XpSharedPtr<XpTiffTagManager> tags = m_io.ReadTags(&file, 0);
    SettleColorOfImage(tags, m_io.ReadIccProfile(&file, 0));
    file.Close();
    return 0;
}
