// The read lock of a framework document for one scope: taken by the
// constructor (waiting while a writer holds it), given back by the
// destructor, and only when it was taken.
#pragma once

#include "ZfDocument.h"

class ZmDocumentReadLock {
public:
    // `document` must outlive the lock.
    explicit ZmDocumentReadLock(ZfDocument* document) : m_document(document), m_locked(document->LockRead() == 0) {}
    ~ZmDocumentReadLock() {
        if (m_locked) (void)m_document->UnlockRead();
    }
    ZmDocumentReadLock(const ZmDocumentReadLock&) = delete;
    ZmDocumentReadLock& operator=(const ZmDocumentReadLock&) = delete;

private:
    ZfDocument* m_document;
    bool m_locked;
};
