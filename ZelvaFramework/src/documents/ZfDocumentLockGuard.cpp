// Scoped holds of a document's read-write lock: taking the lock.
#include "ZfDocumentLockGuard.h"

ZfDocumentReadGuard::ZfDocumentReadGuard(const XpSharedPtr<ZfDocument>& document)
    : m_document(document.get()), m_held(m_document != nullptr && m_document->LockRead() == 0) {}

ZfDocumentWriteGuard::ZfDocumentWriteGuard(const XpSharedPtr<ZfDocument>& document)
    : m_document(document.get()), m_held(m_document != nullptr && m_document->LockWrite() == 0) {}
