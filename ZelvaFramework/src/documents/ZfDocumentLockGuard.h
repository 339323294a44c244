// Scoped holds of a document's read-write lock, for the document
// controller's operations: the lock is taken for the guard's lifetime and
// released when it goes, whatever path the operation leaves by.
//
// Taking the lock waits for ever; should it report a failure anyway, the
// guard holds nothing (Held() is false) and releases nothing.
#pragma once

#include "ZfDocument.h"

#include "XpSharedPtr.h"

class ZfDocumentReadGuard {
public:
    explicit ZfDocumentReadGuard(const XpSharedPtr<ZfDocument>& document)
        : m_document(document.get()), m_held(m_document != nullptr && m_document->LockRead() == 0) {}
    ~ZfDocumentReadGuard() {
        if (m_held) {
            m_document->UnlockRead();
        }
    }
    bool Held() const { return m_held; }
    ZfDocumentReadGuard(const ZfDocumentReadGuard&) = delete;
    ZfDocumentReadGuard& operator=(const ZfDocumentReadGuard&) = delete;

private:
    ZfDocument* m_document;
    bool m_held;
};

class ZfDocumentWriteGuard {
public:
    explicit ZfDocumentWriteGuard(const XpSharedPtr<ZfDocument>& document)
        : m_document(document.get()), m_held(m_document != nullptr && m_document->LockWrite() == 0) {}
    ~ZfDocumentWriteGuard() {
        if (m_held) {
            m_document->UnlockWrite();
        }
    }
    bool Held() const { return m_held; }
    ZfDocumentWriteGuard(const ZfDocumentWriteGuard&) = delete;
    ZfDocumentWriteGuard& operator=(const ZfDocumentWriteGuard&) = delete;

private:
    ZfDocument* m_document;
    bool m_held;
};
