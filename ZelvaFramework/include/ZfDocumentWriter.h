// Document writers: each saves one document to a file on a thread of its
// own. ZfDocumentWriter is the common part: it starts the thread, obtains
// the full-size output pixmap of image 0 (asking the document controller to
// convert it when it is missing or incomplete), encodes it and puts the new
// file in place of the target through the durable replacement
// (PlatformReplaceFile.h), reports progress (operation code 10003), honours
// the Abort of the progress dialog and posts the outcome. The JPEG, TIFF and
// developed-raw (WJ2) writers fill in the format.
//
// The target is never changed before the new contents are complete: a
// failed or cancelled save leaves it byte-identical and no temporary file
// behind.
//
// Ownership: the document controller keeps the writer of a save in the
// document (ZfDocument::SetWriter); the writer holds the document while it
// runs. The document manager breaks that cycle when it removes the
// document. The writer is a notification observer from Start to
// destruction; the destructor waits for the thread before it unregisters.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "XpImageIo.h"
#include "XpImageIoJpeg.h"
#include "XpImageIoTiff.h"
#include "XpSharedPtr.h"
#include "XpString.h"
#include "XpThread_Mac.h"
#include "ZfDocument.h"
#include "ZfNotification.h"
#include "ZfPixmap.h"
#include "ZfTransaction.h"

class XpAbstractFile;

class ZfDocumentWriter : public ZfTransactionObject,
                         public XpImageIoProgressCallback,
                         public IZfNotificationObserver {
public:
    // Start's result for an empty document pointer.
    static constexpr int kResultNoDocument = 0x810D;
    // Start's result when the thread cannot be made (also a second Start).
    static constexpr int kResultNoThread = 0x8200;
    // An existing target that may not be written.
    static constexpr int kResultNotWritable = 0x8108;
    // The new file could not be put in place of the target.
    static constexpr int kResultMoveFailed = 0x8113;
    // No complete output pixmap could be obtained.
    static constexpr int kResultNoPixmap = 0x8401;
    // What OnProgress answers once the writer is cancelled; the image
    // output stops with it.
    static constexpr int kResultStopped = 0x8607;
    // The result of a cancelled save: a status that counts as success.
    static constexpr int kResultCancelled = 0xC200;
    // Write of a format that the thread never encodes (raw).
    static constexpr int kResultNotEncoded = 0x8605;

    // `updateDocument` non-zero: the written file becomes the document's
    // file; after a successful save its path and name are the document's and
    // its tags replace the document's. `colorSpace` 1 sRGB, 2 Adobe RGB: the
    // colour space the written image gets. Start registers the writer as an
    // observer (before it there is no document whose notifications it would
    // act on); destruction unregisters it.
    ZfDocumentWriter(int updateDocument, int colorSpace);
    // Stop, in case a subclass did not.
    ~ZfDocumentWriter() override;
    ZfDocumentWriter(const ZfDocumentWriter&) = delete;
    ZfDocumentWriter& operator=(const ZfDocumentWriter&) = delete;

    // Keeps the document and the target path and starts the writer thread;
    // returns at once. 0, 0x810D for an empty pointer, 0x8200 when the
    // thread cannot be made or the writer was started before. The outcome
    // is the transaction object's result once it is finished, and is posted.
    [[nodiscard]] int Start(const XpSharedPtr<ZfDocument>& document, const XpString& path);
    // The target is a file the caller created, empty, to claim its name (a
    // send-to export in the shared temporary folder): a save that does not
    // complete removes it again, provided it is still that empty file (the
    // replacement, which puts a new file in its place, never happened). Call
    // before Start.
    void SetClaimedTarget() { m_claimedTarget = true; }
    // The target path (shown by the progress dialog).
    const XpString& GetPath() const { return m_path; }
    // True from a successful Start until the thread has stored its result.
    bool IsRunning();
    // Whether the writer may be replaced by a new save of its document: true
    // when it is not running, and also when it is already reporting its
    // outcome (posting it and storing its result, which needs no lock and
    // nothing of another thread): then this waits until the result is
    // stored, so that whoever heard the outcome can save again at once and
    // everything this writer posts comes before anything the next one does.
    // False at once while the save itself is still under way.
    bool WaitUnlessSaving();
    // Waits until the writer has stored its result; at once when it never
    // started. Never from a thread the save may need (one holding the
    // document's operation lock, or a dispatcher).
    void WaitForResult();

    // Cancels the writer on the Abort of a save (20028 with the payload
    // 10003) about its own document. Never marks a notification handled.
    int OnNotification(XpSharedPtr<ZfNotification> notification) override;

    // Encodes `pixmap` (of GetPixmapType) with the tags into `file`. 0 or a
    // code; 0x8607 when the progress callback stopped it.
    virtual int Write(XpPixmapBase* pixmap, const XpSharedPtr<XpTiffTagManager>& tags, XpAbstractFile* file,
                      const XpRect& rect) = 0;
    // 0x8607 once cancelled; otherwise posts the progress notification again
    // with the percentage (`flag` becomes its handled flag) and returns 0.
    int OnProgress(int percent, int flag) override;
    // The pixmap type the writer encodes (6: raw, no pixmap).
    virtual int GetPixmapType() = 0;
    // The tags of the written file at `path`; empty when they cannot be read.
    virtual XpSharedPtr<XpTiffTagManager> ReadTagData(const XpString& path) = 0;

    // The complete full-size pixmap of that type of image 0, converted first
    // when it is missing or has invalid tiles. Empty when the writer is
    // cancelled or no complete pixmap could be obtained.
    XpSharedPtr<ZfPixmap> GetOutputPixmap(int pixmapType, int colorSpace);

    // ---- test seam ----
    // Encoding into a file fails with 0x8109 (disk full) after this many
    // bytes; negative: no limit (the default). Process-wide.
    static void SetEncodeLimitForTests(long long bytes);

protected:
    // Waits for the writer thread (when it was started), then unregisters
    // the observer; once only. Every concrete writer calls it first in its
    // destructor: the thread and the dispatchers call its overrides, which
    // must outlive them.
    void Stop();
    const XpSharedPtr<ZfDocument>& GetDocument() const { return m_document; }
    int GetColorSpace() const { return m_colorSpace; }
    // Creates, stores and posts the progress notification at 0 %.
    void BeginProgress();
    // Posts the answered 100 % report and forgets the notification.
    void EndProgress();
    // For the raw writer: the whole save after the thread's start.
    virtual int SaveInPlace();

private:
    static int WriterThread(void* writer);
    int RunSave();
    // Encode and replace, for JPEG and TIFF.
    int SaveImage(int pixmapType);
    // Removes the claimed target when it is still the empty file seen at
    // Start.
    void RemoveClaimedTarget();
    void Report(int result, int pixmapType);

    XpThread* m_pThread;
    bool m_stopped;
    // Set before the outcome is posted; the condition is signalled once the
    // result is stored.
    std::atomic<bool> m_reporting{false};
    std::mutex m_reportMutex;
    std::condition_variable m_reported;
    XpSharedPtr<ZfDocument> m_document;
    XpString m_path;
    XpSharedPtr<ZfNotificationProgress> m_progress;
    int m_colorSpace;
    int m_updateDocument;
    // SetClaimedTarget, and the claimed file as Start found it (device and
    // inode; not claimed when it was no empty regular file by then).
    bool m_claimedTarget = false;
    unsigned long long m_claimedDevice = 0;
    unsigned long long m_claimedInode = 0;
};

// JPEG: the 8-bit YCbCr output pixmap (type 4) as a baseline JPEG with Exif.
class ZfDocumentWriterJPEG : public ZfDocumentWriter {
public:
    // `quality` 1 to 100.
    ~ZfDocumentWriterJPEG() override { Stop(); }
    ZfDocumentWriterJPEG(int updateDocument, int colorSpace, int quality);
    int Write(XpPixmapBase* pixmap, const XpSharedPtr<XpTiffTagManager>& tags, XpAbstractFile* file,
              const XpRect& rect) override;
    int GetPixmapType() override { return ZF_PIXMAP_YCBCR444_8; }
    XpSharedPtr<XpTiffTagManager> ReadTagData(const XpString& path) override;

private:
    XpImageIoJpeg m_io;
};

// TIFF: RGB of 8 bits per sample (type 1) or 16 bits (type 2), uncompressed.
class ZfDocumentWriterTIFF : public ZfDocumentWriter {
public:
    // A bit count other than 8 writes 16 bits per sample.
    ~ZfDocumentWriterTIFF() override { Stop(); }
    ZfDocumentWriterTIFF(int updateDocument, int colorSpace, int bitCount);
    int Write(XpPixmapBase* pixmap, const XpSharedPtr<XpTiffTagManager>& tags, XpAbstractFile* file,
              const XpRect& rect) override;
    int GetPixmapType() override;
    XpSharedPtr<XpTiffTagManager> ReadTagData(const XpString& path) override;
    int GetBitCount() const { return m_bitCount; }

private:
    int m_bitCount;
    XpImageIoTiff m_io;
};

// Developed raw files: the document's development settings written into a
// WJ2 by the raw output of the imaging library (which does its own durable
// replacement).
class ZfDocumentWriterWJX : public ZfDocumentWriter {
public:
    ~ZfDocumentWriterWJX() override { Stop(); }
    ZfDocumentWriterWJX(int updateDocument, int colorSpace);
    // Never called by the thread: 0x8605.
    int Write(XpPixmapBase* pixmap, const XpSharedPtr<XpTiffTagManager>& tags, XpAbstractFile* file,
              const XpRect& rect) override;
    int GetPixmapType() override { return ZF_PIXMAP_WJX; }
    XpSharedPtr<XpTiffTagManager> ReadTagData(const XpString& path) override;
    // Writes the document's source file with image 0's settings, turned by
    // the document's rotation, into `path`. 0 or the raw output's code.
    int SaveRaw(const XpString& path);

protected:
    int SaveInPlace() override { return SaveRaw(GetPath()); }
};
