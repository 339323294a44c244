// The document manager keeps the list of open documents; the front of the
// list is the active document (the one whose window is in front). It makes
// documents together with the reader of their type, finds them by path,
// removes them, and turns a file's extension into a document type and a
// source path into an export path. One lives in the application object.
//
// The list is used from the main thread, the notification dispatchers and
// the batch thread: it has a lock of its own, every accessor hands out a
// shared copy that keeps its document alive for the holder, and nothing of
// the list itself leaves the lock.
#pragma once

#include <list>

#include "XpSharedPtr.h"
#include "XpString.h"
#include "XpSyncObject.h"
#include "ZfDocument.h"
#include "ZfNotification.h"

// The readers are the framework's own (ZfDocumentReader.h, beside the sources).
class ZfDocumentReader;

class ZfDocumentManager : public IZfNotificationObserver {
public:
    ZfDocumentManager();
    ~ZfDocumentManager() override;
    ZfDocumentManager(const ZfDocumentManager&) = delete;
    ZfDocumentManager& operator=(const ZfDocumentManager&) = delete;

    // Ignores every notification; marks none handled.
    int OnNotification(XpSharedPtr<ZfNotification> notification) override;

    int GetDocumentCount() const;
    // The front document; empty when there is none.
    XpSharedPtr<ZfDocument> GetActiveDocument() const;
    // The document at that position from the front; empty out of range.
    XpSharedPtr<ZfDocument> GetDocumentAt(int index) const;
    // The first document, front to back, whose path equals `path` without
    // regard to case; empty when none does.
    XpSharedPtr<ZfDocument> FindDocumentByPath(const XpString& path) const;

    // zfDocumentType of the path's extension (any letter case): ".WJX",
    // ".WJ2" raw, ".JPG", ".JPE", ".JPEG" JPEG, ".TIF", ".TIFF" TIFF; 0 for
    // anything else or no extension (a dot in a folder name does not count).
    static int GetDocumentTypeFromPath(const XpString& path);
    // A new reader for the document type; empty for any other type.
    static XpSharedPtr<ZfDocumentReader> CreateReader(int type);
    // The export path: the path's folder and stem with the extension of the
    // export type (1 ".WJ2", 2 ".JPG", 3 ".TIF"; no extension for others).
    static XpString GetExportPath(const XpString& path, int exportType);

    // A new document of the type with its reader, put at the front or the
    // back of the list; empty (and no change) for a type without a reader.
    XpSharedPtr<ZfDocument> CreateDocumentOfType(int type, bool atFront);
    // The same for the path's type, with the path and the file's display
    // name set before the document joins the list.
    XpSharedPtr<ZfDocument> CreateDocument(const XpString& path, bool atFront);
    // Empties the document's reader and writer (they hold the document) and
    // takes it out of the list: 1, or 0 when it was not in the list (then
    // nothing changes).
    int RemoveDocument(const XpSharedPtr<ZfDocument>& document);
    // Puts the document at the front; nothing when it is there already or
    // not in the list.
    void MoveToFront(const XpSharedPtr<ZfDocument>& document);

private:
    // Makes the document (not yet listed); empty for a type without a reader.
    static XpSharedPtr<ZfDocument> MakeDocument(int type);
    void Insert(const XpSharedPtr<ZfDocument>& document, bool atFront);

    mutable XpCriticalSection m_lock;
    std::list<XpSharedPtr<ZfDocument>> m_documents;  // front = active
};
