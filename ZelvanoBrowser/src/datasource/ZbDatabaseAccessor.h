// The data-source interface of the browser core: one accessor per URL scheme
// adds URLs to the contents tree, enumerates folders, has the data of files
// read in the background, and copies, moves, deletes and rotates files and
// their development parameters. The accessor manager owns every accessor and
// routes each operation by the URL's scheme; the one data source is the
// file-system accessor of the scheme "file".
//
// Also here: the contents factory CreateContents, which makes a folder or a
// file node from a name.
#pragma once

#include <atomic>
#include <vector>

#include "XpSharedPtr.h"
#include "XpString.h"
#include "ZbContents.h"
#include "ZbCommandType.h"

class ZbCommandScheduler;
class ZbContentsNotificationSender;
class ZbContentsTree;

class ZbDatabaseAccessor {
public:
    // The three objects belong to the browser core, which keeps them alive
    // for as long as any accessor; none is owned here. Not initialised.
    ZbDatabaseAccessor(ZbCommandScheduler* scheduler, ZbContentsNotificationSender* sender, ZbContentsTree* tree);
    virtual ~ZbDatabaseAccessor();

    ZbDatabaseAccessor(const ZbDatabaseAccessor&) = delete;
    ZbDatabaseAccessor& operator=(const ZbDatabaseAccessor&) = delete;

    // Nonzero when the data source can be registered.
    virtual int IsAvailable() = 0;
    // Prepares the data source: the accessor manager calls it once, on the
    // first operation routed here. The base marks the accessor initialised
    // and returns 0; an override calls it first. Its result is not looked
    // at: an accessor that could not prepare itself still answers every
    // operation with a result code.
    virtual int Initialize();
    // 1 once Initialize ran, else 0; any thread.
    virtual int IsInitialized() const;
    // The scheme served, without "://" ("file"), and its root URL
    // ("file://"). Static texts.
    virtual const char* GetScheme() const = 0;
    virtual const char* GetRootUrl() const = 0;

    // Copies or moves the listed files into the destination folder.
    [[nodiscard]] virtual int CopyContents(const std::vector<XpString>& urls, const XpString& destinationUrl) = 0;
    [[nodiscard]] virtual int MoveContents(const std::vector<XpString>& urls, const XpString& destinationUrl) = 0;
    // Moves the listed files to the Trash.
    [[nodiscard]] virtual int DeleteContents(const std::vector<XpString>& urls) = 0;
    // Rotates one image a quarter turn: 1 left, 3 right.
    [[nodiscard]] virtual int RotateContents(const XpString& url, int rotation) = 0;
    // Puts a raw file's development parameters on the pasteboard, or writes
    // the pasteboard's parameters into a raw file.
    [[nodiscard]] virtual int CopyDevelopmentParameters(const XpString& url) = 0;
    [[nodiscard]] virtual int PasteDevelopmentParameters(const XpString& url) = 0;
    // Makes sure the URL is in the contents tree: 1 when it is there
    // afterwards, 0 when its file or folder does not exist (a yes/no answer,
    // not a result code).
    [[nodiscard]] virtual int AddContents(const XpString& url) = 0;
    // Starts the enumeration of the folder at the URL; `argument` 1 asks for
    // every file's tags to be read on the way.
    [[nodiscard]] virtual int StartEnumeration(const XpString& url, int argument) = 0;
    // Schedules the reading of the requested data of the listed files; the
    // list is shared with the command that does it, the requests copied.
    [[nodiscard]] virtual int RequestData(const XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>>& contents,
                                          const std::vector<ZbDataRequest>& requests) = 0;

    // A new node named `name` under `parent` (held weakly; may be empty): a
    // folder (with an empty children set) when the name ends with "/", else
    // a file. The node is owned by the returned pointer and not yet among
    // the parent's children; the caller adds it. Empty without memory.
    static XpSharedPtr<ZbContents> CreateContents(const XpString& name, const XpSharedPtr<ZbContents>& parent);

protected:
    ZbCommandScheduler* const m_pCommandScheduler;
    ZbContentsNotificationSender* const m_pNotificationSender;
    ZbContentsTree* const m_pContentsTree;

private:
    // Read by the routing threads, set by the one that initialises.
    std::atomic<int> m_initialized;
};
