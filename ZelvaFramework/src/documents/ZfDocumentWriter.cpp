// The common part of the document writers (the writer thread, the output
// pixmap, progress, cancelling and the outcome) and the JPEG, TIFF and raw
// writers.
//
// A JPEG or TIFF save runs in this order, so that nothing reaches the target
// before the new contents are complete:
// 1. an existing target that may not be written is refused (0x8108);
// 2. the complete output pixmap is obtained (converted when needed);
// 3. the image is encoded into memory;
// 4. only then is the temporary file made beside the target (unnamed where
//    the file system allows, so a process that dies while writing it leaves
//    nothing behind; links never followed: PlatformReplaceFile.h);
// 5. the bytes go into it, and it is flushed and renamed over the target in
//    one step (permission bits and links kept).
// Every failure and a cancel leave no temporary file and the target as it
// was; a target the caller claimed as an empty file is removed too.
#include "ZfDocumentWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "PlatformReplaceFile.h"
#include "XpFileOperation.h"
#include "XpImageIoWJX.h"
#include "XpGrowingMemoryFile.h"
#include "XpPathUtil.h"
#include "XpPixmap.h"
#include "ZfApplication.h"
#include "ZfData.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfImage.h"
#include "ZfImageInformation.h"
#include "ZfImageRequest.h"
#include "ZfCommand.h"
#include "ZfNotificationManager.h"

namespace {

constexpr int kFullLevel = 3;
constexpr int kResultDiskFull = 0x8109;
// The output conversion: full size only, every derived pixmap and the
// display considered stale (zfDevelopmentEffectFlags 1 | 2).
constexpr int kOutputEffectFlags = 3;
// How long one poll of the output conversion waits, in milliseconds.
constexpr int kPollMilliseconds = 1;

std::atomic<long long> g_encodeLimit{-1};

// The in-memory file an image is encoded into (growing geometrically: the
// encoders write 64 KiB at a time); with the test limit set, writes past it
// fail as a full disk would.
class EncodeBuffer : public XpGrowingMemoryFile {
public:
    int Write(const void* data, long long size, long long* bytesWritten = nullptr) override {
        const long long limit = g_encodeLimit.load(std::memory_order_relaxed);
        if (limit >= 0 && Tell() + size > limit) {
            if (bytesWritten != nullptr) *bytesWritten = 0;
            return kResultDiskFull;
        }
        return XpGrowingMemoryFile::Write(data, size, bytesWritten);
    }
};

XpSharedPtr<ZfNotification> Internal(const XpSharedPtr<ZfDocument>& document, int code) {
    return XpSharedPtr<ZfNotification>(new ZfNotificationInternal(document, code, XpSharedPtr<ZfObject>(), false, true));
}

// The file at `path` itself (no link followed) when it is an empty regular
// file: its device and inode.
bool EmptyFileAt(const XpString& path, unsigned long long* device, unsigned long long* inode) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0) return false;
    *device = static_cast<unsigned long long>(info.st_dev);
    *inode = static_cast<unsigned long long>(info.st_ino);
    return true;
}

// True when some object of the transaction was cancelled: by another
// request of the document, not by this writer.
bool AnyCancelled(const XpSharedPtr<ZfTransaction>& transaction) {
    for (unsigned i = 0; i < transaction->GetObjectCount(); ++i) {
        XpSharedPtr<ZfTransactionObject> object = transaction->GetObject(i);
        if (object.get() != nullptr && object->IsCancelled()) return true;
    }
    return false;
}

} // namespace

// ---- ZfDocumentWriter ----

ZfDocumentWriter::ZfDocumentWriter(int updateDocument, int colorSpace)
    : m_pThread(nullptr), m_stopped(false), m_colorSpace(colorSpace), m_updateDocument(updateDocument) {}

ZfDocumentWriter::~ZfDocumentWriter() { Stop(); }

void ZfDocumentWriter::Stop() {
    if (m_stopped) return;
    m_stopped = true;
    if (m_pThread != nullptr) (void)XpThread::Join(m_pThread);
    // The writer's own callback removes nobody, so no dispatcher inside it
    // can be waiting for the caller: the removal waits for it.
    if (ZfNotificationManager* notifications = ZfGetNotificationManager()) (void)notifications->RemoveObserver(this);
}

void ZfDocumentWriter::SetEncodeLimitForTests(long long bytes) { g_encodeLimit.store(bytes); }

int ZfDocumentWriter::Start(const XpSharedPtr<ZfDocument>& document, const XpString& path) {
    if (document.get() == nullptr) return kResultNoDocument;
    // One save per writer: a second thread would race the first over the
    // temporary file and the report.
    if (m_pThread != nullptr) return kResultNoThread;
    m_document = document;
    m_path = path;
    if (m_claimedTarget) m_claimedTarget = EmptyFileAt(m_path, &m_claimedDevice, &m_claimedInode);
    // Observed from here on: only now are the writer (whatever class it is)
    // and its document complete for a dispatcher to look at.
    if (ZfNotificationManager* notifications = ZfGetNotificationManager()) notifications->AddObserver(this);
    m_pThread = XpThread::Create(WriterThread, this);
    return m_pThread != nullptr ? 0 : kResultNoThread;
}

bool ZfDocumentWriter::IsRunning() { return m_pThread != nullptr && !IsFinished(); }

bool ZfDocumentWriter::WaitUnlessSaving() {
    if (!IsRunning()) return true;
    if (!m_reporting.load(std::memory_order_acquire)) return false;
    WaitForResult();
    return true;
}

void ZfDocumentWriter::WaitForResult() {
    if (m_pThread == nullptr) return;
    std::unique_lock<std::mutex> lock(m_reportMutex);
    m_reported.wait(lock, [this] { return IsFinished(); });
}

int ZfDocumentWriter::OnNotification(XpSharedPtr<ZfNotification> notification) {
    if (notification->GetType() != zfKindInternal || notification->GetCode() != zfNotifyAbortRequested) return 0;
    if (m_document.get() == nullptr || notification->GetDocument().get() != m_document.get()) return 0;
    const auto* what = dynamic_cast<const ZfData<zfNotificationCode>*>(notification->GetData().get());
    if (what != nullptr && static_cast<int>(what->GetData()) == static_cast<int>(zfCommandKindSave)) (void)Cancel();
    return 0;
}

int ZfDocumentWriter::OnProgress(int percent, int flag) {
    if (IsCancelled()) return kResultStopped;
    if (m_progress.get() == nullptr) return 0;
    m_progress->SetHandled(flag);
    m_progress->SetPercent(percent);
    ZfPostNotification(XpStaticPtrCast<ZfNotification>(m_progress));
    return 0;
}

void ZfDocumentWriter::BeginProgress() {
    m_progress = XpSharedPtr<ZfNotificationProgress>(
        new ZfNotificationProgress(m_document, zfCommandKindSave, XpSharedPtr<ZfObject>()));
    m_progress->SetPercent(0);
    ZfPostNotification(XpStaticPtrCast<ZfNotification>(m_progress));
}

void ZfDocumentWriter::EndProgress() {
    if (m_progress.get() == nullptr) return;
    m_progress->SetHandled(0);
    m_progress->SetPercent(100);
    m_progress->SetAnswer(0);
    ZfPostNotification(XpStaticPtrCast<ZfNotification>(m_progress));
    m_progress = XpSharedPtr<ZfNotificationProgress>();
}

int ZfDocumentWriter::SaveInPlace() { return kResultNotEncoded; }

XpSharedPtr<ZfPixmap> ZfDocumentWriter::GetOutputPixmap(int pixmapType, int colorSpace) {
    // The pixmap of image 0 when every tile of it is valid.
    auto complete = [this, pixmapType]() {
        ZfDocumentReadGuard read(m_document);
        XpSharedPtr<ZfPixmap> pixmap = m_document->GetImage(kZfWorkingImage)->GetPixmap(pixmapType, kFullLevel);
        if (pixmap.get() != nullptr && !pixmap->GetTileArray().AreAllTilesValid()) pixmap = XpSharedPtr<ZfPixmap>();
        return pixmap;
    };
    ZfDocumentController* controller = ZfGetDocumentController();
    for (;;) {
        if (IsCancelled()) return XpSharedPtr<ZfPixmap>();
        XpSharedPtr<ZfPixmap> pixmap = complete();
        if (pixmap.get() != nullptr || controller == nullptr) return pixmap;

        zfImageRequest request;
        request.m_pixmapType = pixmapType;
        request.m_imageIndex = kZfWorkingImage;
        request.m_colorSpace = colorSpace;
        request.m_level = kFullLevel;
        request.m_singleLevel = 1;
        request.m_effectFlags = kOutputEffectFlags;
        request.m_warningBits = 0;
        // A conversion still running for the image (a view's, started after
        // the save began) would be handed back instead of one for this
        // request, and would end without the output pixmap: it is cancelled
        // first, so the conversion waited for is always the writer's own.
        request.m_cancelFirst = 1;
        XpSharedPtr<ZfTransaction> transaction = controller->RequestImage(m_document, request);
        // Nothing queued: either the pixmap became complete meanwhile or it
        // cannot be made. Never wait for a conversion that does not exist.
        if (transaction.get() == nullptr) return complete();

        while (transaction->Wait(kPollMilliseconds) != 0) {
            if (IsCancelled()) {
                (void)controller->CancelRequests(m_document);
                return XpSharedPtr<ZfPixmap>();
            }
        }
        if (IsCancelled()) return XpSharedPtr<ZfPixmap>();
        pixmap = complete();
        if (pixmap.get() != nullptr) return pixmap;
        // A conversion that finished without a complete pixmap is asked for
        // again only when someone else cancelled part of it (a view's new
        // request, say); one that simply failed would fail again.
        if (!AnyCancelled(transaction)) return XpSharedPtr<ZfPixmap>();
    }
}

int ZfDocumentWriter::WriterThread(void* writer) { return static_cast<ZfDocumentWriter*>(writer)->RunSave(); }

int ZfDocumentWriter::RunSave() {
    const int pixmapType = GetPixmapType();
    int result;
    if (pixmapType == ZF_PIXMAP_WJX) {
        result = SaveInPlace();
    } else if (XpFileExists(m_path) && !XpIsFileWritable(m_path)) {
        result = kResultNotWritable;
    } else {
        result = SaveImage(pixmapType);
    }
    // Removed before the outcome is posted: whoever hears of a failure finds
    // no empty file left to deal with.
    if (result != 0 || IsCancelled()) RemoveClaimedTarget();
    Report(result, pixmapType);
    return GetResult();
}

int ZfDocumentWriter::SaveImage(int pixmapType) {
    int result = kResultNoPixmap;
    EncodeBuffer encoded;
    XpSharedPtr<ZfPixmap> pixmap = GetOutputPixmap(pixmapType, m_colorSpace);
    if (pixmap.get() != nullptr) {
        XpRect rect;
        XpSharedPtr<XpTiffTagManager> tags;
        {
            ZfDocumentReadGuard read(m_document);
            BeginProgress();
            rect = m_document->GetImage(kZfWorkingImage)->GetImageRect(pixmapType, kFullLevel);
            tags = m_document->GetImageInformation()->GetTagData();
        }
        (void)encoded.Open(XP_FILE_WRITE);
        result = Write(pixmap->GetPixelStore(), tags, &encoded, rect);
        EndProgress();
    }
    pixmap = XpSharedPtr<ZfPixmap>();
    {
        // The next save converts afresh.
        ZfDocumentWriteGuard write(m_document);
        m_document->GetImage(kZfWorkingImage)->RemovePixmaps(pixmapType);
    }
    if (result != 0 || IsCancelled()) return result;

    // Every byte is ready: the file beside the target is made only now. A
    // failure from here on removes it.
    platform_layer::FileReplacement replacement;
    const int begun = replacement.Begin(std::string(m_path.c_str()));
    if (begun != 0) return XpErrnoToCode(begun);
    const int written = replacement.Write(encoded.GetData(), static_cast<size_t>(encoded.GetSize()));
    if (written != 0) return XpErrnoToCode(written);
    encoded.Free();
    // A failed commit leaves the target untouched (or, for the folder's
    // flush alone, already replaced but perhaps not durable): either way the
    // save did not complete.
    return replacement.Commit() == 0 ? 0 : kResultMoveFailed;
}

void ZfDocumentWriter::RemoveClaimedTarget() {
    if (!m_claimedTarget) return;
    unsigned long long device = 0, inode = 0;
    // A replacement that got as far as its rename put another file there,
    // complete: that one stays.
    if (EmptyFileAt(m_path, &device, &inode) && device == m_claimedDevice && inode == m_claimedInode)
        (void)unlink(m_path.c_str());
}

void ZfDocumentWriter::Report(int result, int pixmapType) {
    const bool cancelled = IsCancelled();
    if (!cancelled && result == 0 && m_updateDocument) {
        XpSharedPtr<XpTiffTagManager> tags = ReadTagData(m_path);
        ZfDocumentWriteGuard write(m_document);
        // The written file is the document's file from now on (the same
        // one, or a WJX's WJ2, or a save as it goes on with): whatever
        // rebuilds on this save's notifications sees its name and path.
        m_document->SetPath(m_path);
        m_document->SetName(XpPathGetHFSName(m_path));
        m_document->GetImageInformation()->SetTagData(tags);
        if (pixmapType == ZF_PIXMAP_WJX) {
            const xpColorMode mode =
                m_document->GetImage(kZfWorkingImage)->GetDevelopmentParameters().GetCurrentColorMode();
            m_document->GetImageInformation()->GetDevelopmentParameters()->SelectColorMode(mode);
        }
    }
    // From here on the thread only posts and stores the result. Whoever
    // hears the outcome may save the document again before the result is
    // stored: that save waits for it (WaitUnlessSaving) instead of finding
    // this writer still running.
    m_reporting.store(true, std::memory_order_release);
    if (cancelled) {
        result = kResultCancelled;
        ZfPostNotification(Internal(m_document, zfNotifyWriteCancelled));
    } else if (result == 0) {
        ZfPostNotification(Internal(m_document, zfNotifyDocumentSaved));
    } else {
        auto* error = new ZfNotificationError(m_document, zfCommandKindSave, XpSharedPtr<ZfObject>());
        XpSharedPtr<ZfNotification> notification(error);
        if (result == kResultNotWritable) {
            XpString stem, extension;
            XpPathSplit(m_path, nullptr, &stem, &extension);
            error->SetMessage(ZfGetErrorString(static_cast<unsigned>(result), (stem + extension).c_str()));
        } else {
            error->SetMessage(ZfGetErrorString(static_cast<unsigned>(result), m_document->GetName().c_str()));
        }
        ZfPostNotification(notification);
    }
    ZfPostNotification(Internal(m_document, zfNotifyImageChanged));
    // Last: whoever waits on the writer may release it once it is finished.
    // (Its destructor joins this thread first, so the signal below is safe.)
    SetResult(result);
    { std::lock_guard<std::mutex> lock(m_reportMutex); }
    m_reported.notify_all();
}

// ---- ZfDocumentWriterJPEG ----

ZfDocumentWriterJPEG::ZfDocumentWriterJPEG(int updateDocument, int colorSpace, int quality)
    : ZfDocumentWriter(updateDocument, colorSpace),
      m_io(colorSpace == ZF_COLORSPACE_ADOBE_RGB, quality, ZfGetString("Strings/ApplicationName")) {}

int ZfDocumentWriterJPEG::Write(XpPixmapBase* pixmap, const XpSharedPtr<XpTiffTagManager>& tags,
                                XpAbstractFile* file, const XpRect& rect) {
    const auto* store = dynamic_cast<const XpPixmapYCbCr8*>(pixmap);
    if (store == nullptr) return kResultNoPixmap;
    return m_io.WriteImage(store, tags, file, this, rect);
}

XpSharedPtr<XpTiffTagManager> ZfDocumentWriterJPEG::ReadTagData(const XpString& path) {
    XpImageIoJpeg io;
    return io.ReadTags(path);
}

// ---- ZfDocumentWriterTIFF ----

namespace {
constexpr int kEightBits = 8;
constexpr int kSixteenBits = 16;
} // namespace

ZfDocumentWriterTIFF::ZfDocumentWriterTIFF(int updateDocument, int colorSpace, int bitCount)
    : ZfDocumentWriter(updateDocument, colorSpace),
      m_bitCount(bitCount == kEightBits ? kEightBits : kSixteenBits),
      m_io(colorSpace == ZF_COLORSPACE_ADOBE_RGB, m_bitCount, ZfGetString("Strings/ApplicationName")) {}

int ZfDocumentWriterTIFF::GetPixmapType() { return m_bitCount == kEightBits ? ZF_PIXMAP_RGB_8 : ZF_PIXMAP_RGB_16; }

int ZfDocumentWriterTIFF::Write(XpPixmapBase* pixmap, const XpSharedPtr<XpTiffTagManager>& tags,
                                XpAbstractFile* file, const XpRect& rect) {
    if (pixmap == nullptr) return kResultNoPixmap;
    return m_io.WriteImage(pixmap, tags, file, this, rect);
}

XpSharedPtr<XpTiffTagManager> ZfDocumentWriterTIFF::ReadTagData(const XpString& path) {
    XpImageIoTiff io;
    return io.XpImageIo::ReadTags(path);
}

// ---- ZfDocumentWriterWJX ----

ZfDocumentWriterWJX::ZfDocumentWriterWJX(int updateDocument, int colorSpace)
    : ZfDocumentWriter(updateDocument, colorSpace) {}

int ZfDocumentWriterWJX::Write(XpPixmapBase*, const XpSharedPtr<XpTiffTagManager>&, XpAbstractFile*, const XpRect&) {
    return kResultNotEncoded;
}

XpSharedPtr<XpTiffTagManager> ZfDocumentWriterWJX::ReadTagData(const XpString& path) {
    XpImageIoWJX io;
    return io.ReadTags(path);
}

int ZfDocumentWriterWJX::SaveRaw(const XpString& path) {
    const XpSharedPtr<ZfDocument>& document = GetDocument();
    ZfDevelopmentParameters parameters;
    int adobeRgb = 0;
    int rotation = 0;
    XpSharedPtr<XpTiffTagManager> tags;
    XpString source;
    {
        ZfDocumentReadGuard read(document);
        parameters = document->GetImage(kZfWorkingImage)->GetDevelopmentParameters();
        ZfImageInformation* information = document->GetImageInformation();
        adobeRgb = information->GetWorkingColorSpace() == ZF_COLORSPACE_ADOBE_RGB;
        rotation = information->GetRotation();
        tags = information->GetTagData();
        source = document->GetPath();
        BeginProgress();
    }
    XpImageIoWJX io;
    const int result = io.WriteWj2(source, &parameters, 1, adobeRgb, rotation, path, &tags, this);
    EndProgress();
    return result;
}
