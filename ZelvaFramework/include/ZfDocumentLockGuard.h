// Scoped holds of a document's read-write lock, for the document
// controller's operations and the application's readers of a document: the
// lock is taken for the guard's lifetime and released when it goes,
// whatever path the operation leaves by.
//
// Taking the lock waits for ever; should it report a failure anyway, the
// guard holds nothing (Held() is false) and releases nothing. A guard for an
// empty pointer holds nothing too. The constructors are out of line
// (ZfDocumentLockGuard.cpp): every caller goes on to use the document, and
// the emptiness test, inlined, would make each caller look to the compiler
// as if it used a document that may be null.
#pragma once

#include "ZfDocument.h"

#include "XpSharedPtr.h"

class ZfDocumentReadGuard {
public:
    explicit ZfDocumentReadGuard(const XpSharedPtr<ZfDocument>& document);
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
    explicit ZfDocumentWriteGuard(const XpSharedPtr<ZfDocument>& document);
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
