// Document readers: each loads one file into its document on a thread of its
// own. ZfDocumentReader is the common part: it starts the thread, holds the
// document's write lock while the type's Read runs and while the working
// colour space is settled with the user, reports progress and the outcome
// as notifications (operation code 10002), and records the result, so that
// a transaction holding the reader can be waited on. The readers of JPEG and
// TIFF files are here; the raw reader is in ZfDocumentReaderWJX.h.
//
// A reader belongs to its document (the document manager creates both
// together) and holds the document while it is started; the manager breaks
// that cycle when it removes the document.
#pragma once

#include "XpImageIo.h"
#include "XpImageIoJpeg.h"
#include "XpImageIoTiff.h"
#include "XpSharedPtr.h"
#include "XpThread_Mac.h"
#include "ZfDocument.h"
#include "ZfNotification.h"
#include "ZfTransaction.h"

class ZfDocumentReader : public ZfTransactionObject, public XpImageIoProgressCallback {
public:
    // Start's result for an empty document pointer.
    static constexpr int kResultNoDocument = 0x810D;
    // Start's result when the thread cannot be made.
    static constexpr int kResultNoThread = 0x8200;

    ZfDocumentReader();
    // Waits for the reader thread to end (when it was started).
    ~ZfDocumentReader() override;
    ZfDocumentReader(const ZfDocumentReader&) = delete;
    ZfDocumentReader& operator=(const ZfDocumentReader&) = delete;

    // Keeps the document and starts the reader thread; returns at once. 0,
    // 0x810D for an empty pointer, 0x8200 when the thread cannot be made.
    // The outcome is the transaction object's result once it is finished.
    // A reader reads once: a second Start gives 0x8200 and starts nothing.
    [[nodiscard]] int Start(const XpSharedPtr<ZfDocument>& document);

    // Loads the file into the document, which the caller holds locked for
    // writing: the pixmaps of image 0, the image colour space, rotation, tags
    // and development settings. 0 or a result code; the document's loaded
    // flag is left to the caller.
    virtual int Read(XpImageIoProgressCallback* callback) = 0;

    // Posts the progress notification again with the percentage; `flag`
    // becomes its handled flag (the image input passes 0, so that the same
    // notification is delivered once more). Always 0: a read is never
    // stopped.
    int OnProgress(int percent, int flag) override;

protected:
    // The document being read; set by Start before the thread exists.
    const XpSharedPtr<ZfDocument>& GetDocument() const { return m_document; }

    // What Read does after the pixels: the tags' rotation (the quarter
    // turns of the Exif orientation; a mirrored one also mirrors image 0's
    // levels) and colour space, then the embedded profile's question, and
    // the colour space and a default development setting on image 0. `profile` is owned by the
    // callee (null: none).
    void SettleColorOfImage(const XpSharedPtr<XpTiffTagManager>& tags, icc_profile* profile);

private:
    static int ReaderThread(void* reader);
    int RunRead();
    // The working colour space after asking the user when the configured one
    // differs from the image's.
    int SettleWorkingColorSpace(int imageColorSpace);

    XpThread* m_pThread;
    XpSharedPtr<ZfDocument> m_document;
    XpSharedPtr<ZfNotificationProgress> m_progress;
};

// JPEG files: the full image and two reductions decoded by the JPEG library
// at a fraction of the size.
class ZfDocumentReaderJPEG : public ZfDocumentReader {
public:
    // Width at which one more reduction step is taken.
    static constexpr int kPreviewStepWidth = 640;

    int Read(XpImageIoProgressCallback* callback) override;

    // The reduction of level 1 for a full width: 1 below 1280, 2 below 1920,
    // else 4; level 0 is reduced twice as much.
    static int ReductionForWidth(int width);

private:
    XpImageIoJpeg m_io;
};

// TIFF files: the full image, a resampled preview that fits 640 x 640 and a
// third of that.
class ZfDocumentReaderTIFF : public ZfDocumentReader {
public:
    static constexpr int kPreviewBox = 640;

    int Read(XpImageIoProgressCallback* callback) override;

    // The level-1 size of a W x H image: fitted into the box, never larger
    // than the image and at least 1 x 1; level 0 is a third of it, at least
    // 1 x 1.
    static void PreviewSizes(int width, int height, XpSize* level1, XpSize* level0);

private:
    XpImageIoTiff m_io;
};
