// ZfDocument: one open image file: its two images, what was read about the
// file, the area selection, the undo history, the display state, the reader
// that loaded it and the writer of its last save, and the two locks that
// guard it. Documents are made by the document manager, always held as
// XpSharedPtr<ZfDocument> and identified by that pointer.
//
// Locks:
// - the read-write lock (writers first, re-entrant for the thread that holds
//   it for writing) guards the images, the image information, the selection
//   and the view settings. The reader thread holds it for writing during the
//   whole read; the document controller takes it for writing around every
//   change and for reading around queries; view models read under it.
// - the operation lock (recursive) is held by each document-controller
//   operation for its whole run, so two operations on one document never
//   interleave. Where both are held, the operation lock is taken first.
// The command history has a lock of its own; the type is fixed, and the
// batch-owned and loaded flags may be read on any thread.
//
// A history entry holds its document, so a document lives until its history
// is cleared (the controller does so when it closes the document) and the
// last outside pointer is released.
#pragma once

#include "ZfCommandHistory.h"
#include "ZfCommandProcessor.h"
#include "ZfImage.h"
#include "ZfImageInformation.h"
#include "ZfImageSelection.h"
#include "ZfObject.h"
#include "ZfViewSettings.h"

#include "XpRwLock.h"
#include "XpSharedPtr.h"
#include "XpString.h"
#include "XpSyncObject.h"

#include <atomic>
#include <cstdint>

class ZfDocumentReader;
class ZfDocumentWriter;

// The document types: what the file's extension says.
enum zfDocumentType : int {
    zfDocumentTypeRaw = 1,   // WJX or WJ2
    zfDocumentTypeJpeg = 2,
    zfDocumentTypeTiff = 3,
};

// The two images of a document.
constexpr int kZfWorkingImage = 0;  // the developed image
constexpr int kZfSecondPaneImage = 1;  // the second pane of the before/after mode
constexpr int kZfDocumentImageCount = 2;

class ZfDocument : public ZfObject {
public:
    // A document of zfDocumentType `type` with empty images, path and name,
    // the records at their initial values, an empty history, and neither
    // reader nor writer. Not batch-owned, not loaded.
    explicit ZfDocument(int type);
    // Members go in the reverse order of their construction: operation lock,
    // writer, reader, view settings, history, processor, selection,
    // information, image 1, image 0, name, path, read-write lock.
    ~ZfDocument() override;
    ZfDocument(const ZfDocument&) = delete;
    ZfDocument& operator=(const ZfDocument&) = delete;

    int GetType() const { return m_type; }

    // Non-zero while a batch run owns the document; view models ignore
    // notifications about such documents.
    void SetBatchOwned(int owned) { m_batchOwned.store(owned, std::memory_order_release); }
    int IsBatchOwned() const { return m_batchOwned.load(std::memory_order_acquire); }
    // Set by the reader after a good read, cleared when the document closes.
    void SetLoaded(bool loaded) { m_loaded.store(loaded ? 1 : 0, std::memory_order_release); }
    bool IsLoaded() const { return m_loaded.load(std::memory_order_acquire) != 0; }

    // The file's POSIX path and its display name (the last component of its
    // HFS form). Set by the document manager before the document is shared,
    // and by a writer whose file the document goes on with, under the write
    // lock: another thread reads them under the read lock.
    const XpString& GetPath() const { return m_path; }
    void SetPath(const XpString& path) { m_path = path; }
    const XpString& GetName() const { return m_name; }
    void SetName(const XpString& name) { m_name = name; }

    // Image kZfWorkingImage or kZfSecondPaneImage, owned by the document;
    // null for any other index.
    ZfImage* GetImage(int index);

    // The document's records, owned by it and valid as long as it lives.
    ZfImageInformation* GetImageInformation() { return &m_imageInformation; }
    ZfImageSelection* GetSelection() { return &m_selection; }
    ZfCommandProcessor* GetCommandProcessor() { return &m_commandProcessor; }
    ZfCommandHistory* GetCommandHistory() { return &m_commandHistory; }
    ZfViewSettings* GetViewSettings() { return &m_viewSettings; }

    // The reader of the document's type (attached by the document manager)
    // and the writer of the running or last save. The setters replace the
    // pointer, the getters return a copy that keeps the object alive for its
    // holder; both may be called on any thread.
    void SetReader(const XpSharedPtr<ZfDocumentReader>& reader);
    XpSharedPtr<ZfDocumentReader> GetReader() const;
    void SetWriter(const XpSharedPtr<ZfDocumentWriter>& writer);
    XpSharedPtr<ZfDocumentWriter> GetWriter() const;

    // Take the read-write lock for reading or writing, waiting for ever, and
    // release it. Each returns the lock's code (0 on success); release only
    // what was taken.
    [[nodiscard]] int LockRead();
    [[nodiscard]] int LockWrite();
    // The read lock when it is free for reading now (no writer holds it or
    // waits for it, the calling thread included); else a non-zero code at
    // once, and nothing to release.
    [[nodiscard]] int TryLockRead();
    int UnlockRead();
    int UnlockWrite();

    // The operation lock, for XpSingleLock.
    XpCriticalSection* GetLock() { return &m_operationLock; }

private:
    XpRwLock m_rwLock;
    const int m_type;
    std::atomic<int32_t> m_batchOwned;
    std::atomic<int32_t> m_loaded;
    XpString m_path;
    XpString m_name;
    ZfImage m_images[kZfDocumentImageCount];
    ZfImageInformation m_imageInformation;
    ZfImageSelection m_selection;
    ZfCommandProcessor m_commandProcessor;
    ZfCommandHistory m_commandHistory;
    ZfViewSettings m_viewSettings;
    XpSharedPtr<ZfDocumentReader> m_reader;
    XpSharedPtr<ZfDocumentWriter> m_writer;
    XpCriticalSection m_operationLock;
    // Guards the two pointers above against a copy made while another
    // thread replaces them; held for the copy or the assignment only.
    mutable XpCriticalSection m_ioPointerLock;
};
