// The document: construction of its members in order, the reader and writer
// pointers and the read-write lock.
#include "ZfDocument.h"

#include "ZfDocumentReader.h"
#include "ZfDocumentWriter.h"

namespace {

constexpr int kWaitForever = -1;

} // namespace

ZfDocument::ZfDocument(int type) : m_type(type), m_batchOwned(0), m_loaded(0) {}

ZfDocument::~ZfDocument() = default;

ZfImage* ZfDocument::GetImage(int index) {
    // Valid indexes run from 0 to kZfDocumentImageCount - 1; the pointer handed out refers to a
    // member and dies with the document.
    if (index < 0 || index >= kZfDocumentImageCount) return nullptr;
    return &m_images[index];
}

void ZfDocument::SetReader(const XpSharedPtr<ZfDocumentReader>& reader) {
    // Declared before the lock, so it is destroyed after it. If this was the last reference, the
    // old reader's destructor runs without m_ioPointerLock held.
    XpSharedPtr<ZfDocumentReader> previous;
    XpSingleLock lock(&m_ioPointerLock);
    previous = m_reader;  // released after the lock
    m_reader = reader;
}

// Returns a shared pointer of its own, so the caller's reader survives a later SetReader.
XpSharedPtr<ZfDocumentReader> ZfDocument::GetReader() const {
    XpSingleLock lock(&m_ioPointerLock);
    return m_reader;
}

void ZfDocument::SetWriter(const XpSharedPtr<ZfDocumentWriter>& writer) {
    XpSharedPtr<ZfDocumentWriter> previous;
    XpSingleLock lock(&m_ioPointerLock);
    previous = m_writer;  // released after the lock
    m_writer = writer;
}

XpSharedPtr<ZfDocumentWriter> ZfDocument::GetWriter() const {
    XpSingleLock lock(&m_ioPointerLock);
    return m_writer;
}

int ZfDocument::LockRead() { return m_rwLock.Lock(false, kWaitForever); }

int ZfDocument::TryLockRead() { return m_rwLock.TryLockRead(); }

int ZfDocument::LockWrite() { return m_rwLock.Lock(true, kWaitForever); }

// Both unlock methods make the same call; the lock itself is not told which mode ends.
int ZfDocument::UnlockRead() { return m_rwLock.Unlock(); }

int ZfDocument::UnlockWrite() { return m_rwLock.Unlock(); }
