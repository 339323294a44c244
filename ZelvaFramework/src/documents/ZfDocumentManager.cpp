// The list of open documents, document types and export paths.
#include "ZfDocumentManager.h"

#include <new>

#include "XpPathUtil.h"
#include "ZfDocumentReaderWJX.h"
#include "ZfDocumentWriter.h"

namespace {

// Keeps the open documents in one list whose front entry is the active one, and builds new
// documents to put there. A path yields a type number through the extension table, the type
// selects the reader, and a document enters the list only once its reader is attached. Methods
// that touch the list take m_lock for themselves, while the type, reader and export path helpers
// work without it.
struct ExtensionType {
    const char* extension;
    int type;
};
// Entries carry the leading dot and are matched without regard to case. A new spelling of a known
// type needs only a row here; a new type also needs a case in CreateReader and in ExportExtension.
const ExtensionType kExtensionTypes[] = {
    {".WJX", zfDocumentTypeRaw},  {".WJ2", zfDocumentTypeRaw},  {".JPG", zfDocumentTypeJpeg},
    {".JPE", zfDocumentTypeJpeg}, {".JPEG", zfDocumentTypeJpeg}, {".TIF", zfDocumentTypeTiff},
    {".TIFF", zfDocumentTypeTiff},
};

// Export types share the document type numbers.
const char* ExportExtension(int exportType) {
    switch (exportType) {
    case zfDocumentTypeRaw: return ".WJ2";
    case zfDocumentTypeJpeg: return ".JPG";
    case zfDocumentTypeTiff: return ".TIF";
    // An unknown type leaves the export path without an extension.
    default: return "";
    }
}

} // namespace

ZfDocumentManager::ZfDocumentManager() = default;

ZfDocumentManager::~ZfDocumentManager() = default;

int ZfDocumentManager::OnNotification(XpSharedPtr<ZfNotification>) { return 0; }

int ZfDocumentManager::GetDocumentCount() const {
    XpSingleLock lock(&m_lock);
    return static_cast<int>(m_documents.size());
}

XpSharedPtr<ZfDocument> ZfDocumentManager::GetActiveDocument() const {
    XpSingleLock lock(&m_lock);
    return m_documents.empty() ? XpSharedPtr<ZfDocument>() : m_documents.front();
}

XpSharedPtr<ZfDocument> ZfDocumentManager::GetDocumentAt(int index) const {
    XpSingleLock lock(&m_lock);
    // Rejected up front, because the walk below counts down and would never meet 0 from a negative
    // index.
    if (index < 0) return XpSharedPtr<ZfDocument>();
    // With index 2 the test sees 2, then 1, then 0 and returns the third document; an index past
    // the end runs out of entries and gives the empty pointer.
    for (const XpSharedPtr<ZfDocument>& document : m_documents)
        if (index-- == 0) return document;
    return XpSharedPtr<ZfDocument>();
}

XpSharedPtr<ZfDocument> ZfDocumentManager::FindDocumentByPath(const XpString& path) const {
    XpSingleLock lock(&m_lock);
    // The search runs from the front, so of several documents with the same path the most recently
    // fronted one is found.
    for (const XpSharedPtr<ZfDocument>& document : m_documents)
        if (document->GetPath().CompareNoCase(path.c_str()) == 0) return document;
    return XpSharedPtr<ZfDocument>();
}

int ZfDocumentManager::GetDocumentTypeFromPath(const XpString& path) {
    const XpString extension = XpPathGetExtension(path);
    if (extension.IsEmpty()) return 0;
    for (const ExtensionType& entry : kExtensionTypes)
        if (extension.CompareNoCase(entry.extension) == 0) return entry.type;
    return 0;
}

XpSharedPtr<ZfDocumentReader> ZfDocumentManager::CreateReader(int type) {
    ZfDocumentReader* reader = nullptr;
    switch (type) {
    // A failed allocation leaves the same null as an unknown type, so callers see one outcome for
    // both: no document.
    case zfDocumentTypeRaw: reader = new (std::nothrow) ZfDocumentReaderWJX; break;
    case zfDocumentTypeJpeg: reader = new (std::nothrow) ZfDocumentReaderJPEG; break;
    case zfDocumentTypeTiff: reader = new (std::nothrow) ZfDocumentReaderTIFF; break;
    default: break;
    }
    return reader ? XpSharedPtr<ZfDocumentReader>(reader) : XpSharedPtr<ZfDocumentReader>();
}

XpString ZfDocumentManager::GetExportPath(const XpString& path, int exportType) {
    XpString folder, stem;
    XpPathSplit(path, &folder, &stem, nullptr);
    XpString exportPath = folder;
    // Folder and stem are joined as they come, with no separator added. For a raw export, a stem
    // "a" from "a.WJX" becomes "a.WJ2".
    exportPath += stem.c_str();
    exportPath += ExportExtension(exportType);
    return exportPath;
}

XpSharedPtr<ZfDocument> ZfDocumentManager::MakeDocument(int type) {
    XpSharedPtr<ZfDocumentReader> reader = CreateReader(type);
    // The reader is made first, so an unsupported type ends here before a document is allocated.
    if (reader.get() == nullptr) return XpSharedPtr<ZfDocument>();
    ZfDocument* made = new (std::nothrow) ZfDocument(type);
    if (made == nullptr) return XpSharedPtr<ZfDocument>();
    XpSharedPtr<ZfDocument> document(made);
    document->SetReader(reader);
    return document;
}

// The document must not be empty: FindDocumentByPath dereferences every entry. Inserting at the
// front makes it the active document.
void ZfDocumentManager::Insert(const XpSharedPtr<ZfDocument>& document, bool atFront) {
    XpSingleLock lock(&m_lock);
    if (atFront)
        m_documents.push_front(document);
    else
        m_documents.push_back(document);
}

XpSharedPtr<ZfDocument> ZfDocumentManager::CreateDocumentOfType(int type, bool atFront) {
    XpSharedPtr<ZfDocument> document = MakeDocument(type);
    if (document.get() != nullptr) Insert(document, atFront);
    return document;
}

// An already open document with this path is not looked for; a caller wanting one per file has to
// ask FindDocumentByPath first.
XpSharedPtr<ZfDocument> ZfDocumentManager::CreateDocument(const XpString& path, bool atFront) {
    XpSharedPtr<ZfDocument> document = MakeDocument(GetDocumentTypeFromPath(path));
    if (document.get() == nullptr) return document;
    // Path and name are plain strings without a lock of their own: they are
    // set while no other thread can see the document yet.
    document->SetPath(path);
    document->SetName(XpPathGetHFSName(path));
    Insert(document, atFront);
    return document;
}

int ZfDocumentManager::RemoveDocument(const XpSharedPtr<ZfDocument>& document) {
    // The list's reference leaves the lock with this copy: the document (and
    // a reader that joins its thread) is released after the lock is given up.
    XpSharedPtr<ZfDocument> removed;
    {
        XpSingleLock lock(&m_lock);
        for (auto it = m_documents.begin(); it != m_documents.end(); ++it) {
            // Identity decides, not the path, so another document open on the same file stays
            // listed.
            if (it->get() != document.get()) continue;
            removed = *it;
            m_documents.erase(it);
            // The erase has invalidated the iterator, so the loop must not advance it.
            break;
        }
    }
    // A document that is not listed keeps its reader and writer.
    if (removed.get() == nullptr) return 0;
    // A started reader holds a shared pointer to its document, so letting go of the reader here
    // breaks the ring that would keep both alive.
    removed->SetReader(XpSharedPtr<ZfDocumentReader>());
    removed->SetWriter(XpSharedPtr<ZfDocumentWriter>());
    return 1;
}

void ZfDocumentManager::MoveToFront(const XpSharedPtr<ZfDocument>& document) {
    XpSingleLock lock(&m_lock);
    for (auto it = m_documents.begin(); it != m_documents.end(); ++it) {
        if (it->get() != document.get()) continue;
        // Splicing relinks the node without copying the pointer: A, B, C with C chosen becomes C,
        // A, B, and the others keep their order.
        if (it != m_documents.begin()) m_documents.splice(m_documents.begin(), m_documents, it);
        return;
    }
}
