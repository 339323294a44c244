// ZbCore: the one object through which the browser window and the browser
// pane's view model use the browser core. It owns the notification sender,
// the contents tree, the command scheduler with its worker thread and the
// data sources by scheme; its operations take paths or URLs, bring paths to
// URL form and route the work to the tree, the data sources or the
// scheduler. Rotating and pasting development parameters first check each
// file and post one warning per distinct problem to the user.
//
// Two interfaces name what it offers: ZbContentsController the operations on
// files and folders, ZbTaskScheduleController the background work (folder
// enumeration and data requests).
//
// Threads: the browser window calls the core on the main thread; the view
// model calls RequestData, HurryUp and CancelCommands on the main thread and
// on the notification delivery thread. The core has no lock of its own: the
// parts it owns guard themselves.
#pragma once

#include <memory>
#include <vector>

#include "XpSharedPtr.h"
#include "XpString.h"
#include "ZbCommandType.h"
#include "ZbContents.h"
#include "ZbContentsNotification.h"

class ZbCommandScheduler;
class ZbContentsNotificationSender;
class ZbContentsTree;
class ZbDatabaseAccessorManager;

// A list of nodes shared with the commands made from it, which keep it after
// the call that handed it over has returned.
typedef XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>> ZbContentsListPtr;

// Operations on files and folders. A path is a POSIX path, a URL a browser
// URL (ZbUrl.h); results are zbResultCode values unless said otherwise.
class ZbContentsController {
public:
    // Puts the file or folder with its missing ancestors into the contents
    // tree: 1 when it is in the tree afterwards, 0 when it does not exist or
    // no data source serves its scheme.
    virtual int AddContents(const XpString& pathOrUrl) = 0;
    // Takes the node and its subtree out of the tree: 0, or
    // ZB_E_NOT_SUPPORTED when it is not in the tree.
    [[nodiscard]] virtual int RemoveContents(const XpString& pathOrUrl) = 0;
    // Copies or moves the files into the destination folder: the data
    // source's code; ZB_E_BAD_ARGUMENT for an empty list, ZB_E_NO_DATA_SOURCE
    // for a scheme no data source serves.
    [[nodiscard]] virtual int CopyContents(const std::vector<XpString>& urls, const XpString& destination) = 0;
    [[nodiscard]] virtual int MoveContents(const std::vector<XpString>& urls, const XpString& destination) = 0;
    // Moves the files to the Trash, with no checks: codes as CopyContents.
    [[nodiscard]] virtual int DeleteContents(const std::vector<XpString>& urls) = 0;
    // Puts the raw file's development parameters on the pasteboard: the
    // data source's code.
    [[nodiscard]] virtual int CopyDevelopmentParameters(const XpString& url) = 0;
    // Turns each file a quarter left (rotation 1) or right (3); files that
    // may not be changed are left alone and what the user must know is
    // posted as warnings, each distinct text once. Empty pointers are passed
    // over.
    virtual void RotateContents(const std::vector<XpSharedPtr<ZbContents>>& contents, int rotation) = 0;
    // Writes the pasteboard's development parameters into each WJ2 file;
    // problems are posted as warnings as for RotateContents.
    virtual void PasteDevelopmentParameters(const std::vector<XpSharedPtr<ZbContents>>& contents) = 0;
    virtual ~ZbContentsController() {}
};

// Background work of the browser. The nodes of a contents list stay shared
// with the commands made for them.
class ZbTaskScheduleController {
public:
    // Schedules the enumeration of the folder (readTags 1: every file's tags
    // are read too): 0 when scheduled; ZB_E_ENUMERATION_REFUSED when the
    // folder is not and cannot be put into the contents tree; another code
    // of the data source.
    [[nodiscard]] virtual int StartEnumeration(const XpString& pathOrUrl, int readTags) = 0;
    // Drops the folder's node with everything below it and enumerates the
    // folder afresh: ZB_E_NOT_SUPPORTED when it is not in the tree, else as
    // StartEnumeration.
    [[nodiscard]] virtual int Refresh(const XpString& pathOrUrl, int readTags) = 0;
    // Schedules reading what each node still lacks of the requested data, in
    // request order: 0; ZB_E_BAD_ARGUMENT for an empty list;
    // ZB_E_NO_DATA_SOURCE. The data arrive as notifications.
    [[nodiscard]] virtual int RequestData(const ZbContentsListPtr& contents,
                                          const std::vector<ZbDataRequest>& requests) = 0;
    // Moves the queued commands of the nodes ahead of the others (scheduled
    // at the front of the queue).
    virtual void HurryUp(const ZbContentsListPtr& contents) = 0;
    // Removes the node's queued commands of the type (0: every type) at
    // once, on the caller's thread.
    virtual void Cancel(const XpSharedPtr<ZbContents>& contents, int commandType) = 0;

protected:
    // Never deleted through this interface.
    ~ZbTaskScheduleController() = default;
};

class ZbCore : public ZbContentsController, public ZbTaskScheduleController {
public:
    // Makes the sender (its delivery thread running), the tree, the
    // scheduler (its worker running) and the data-source table, initialises
    // the cell layout and registers the scheduler as the first observer.
    // Throws std::bad_alloc when a part cannot be made (nothing is left).
    ZbCore();
    // Stores the cell layout's report columns, takes the scheduler off the
    // observers, stops the worker (waiting for the command it runs; none
    // starts after it), then deletes the data sources (their folder watcher
    // stops), the scheduler with the commands still queued, the tree and the
    // sender. The caller's observers must have been removed before.
    ~ZbCore() override;

    ZbCore(const ZbCore&) = delete;
    ZbCore& operator=(const ZbCore&) = delete;

    // Registers the file-system data source when the platform offers it:
    // the registration's code (0 also when it is not offered). Once, right
    // after the constructor.
    [[nodiscard]] int Initialize();

    // Registers or removes a contents observer (not owned; it stays valid
    // until removed). Null is ignored. Once RemoveContentsObserver has
    // returned, the observer is not called again.
    void AddContentsObserver(ZbContentsObserver* observer);
    void RemoveContentsObserver(ZbContentsObserver* observer);

    // A text without "://" is a path and becomes its file URL (an existing
    // folder's with a trailing "/"); a URL comes back unchanged.
    static XpString NormalizeUrl(const XpString& pathOrUrl);

    int AddContents(const XpString& pathOrUrl) override;
    [[nodiscard]] int RemoveContents(const XpString& pathOrUrl) override;
    [[nodiscard]] int CopyContents(const std::vector<XpString>& urls, const XpString& destination) override;
    [[nodiscard]] int MoveContents(const std::vector<XpString>& urls, const XpString& destination) override;
    [[nodiscard]] int DeleteContents(const std::vector<XpString>& urls) override;
    [[nodiscard]] int CopyDevelopmentParameters(const XpString& url) override;
    void RotateContents(const std::vector<XpSharedPtr<ZbContents>>& contents, int rotation) override;
    void PasteDevelopmentParameters(const std::vector<XpSharedPtr<ZbContents>>& contents) override;

    [[nodiscard]] int StartEnumeration(const XpString& pathOrUrl, int readTags) override;
    [[nodiscard]] int Refresh(const XpString& pathOrUrl, int readTags) override;
    [[nodiscard]] int RequestData(const ZbContentsListPtr& contents,
                                  const std::vector<ZbDataRequest>& requests) override;
    void HurryUp(const ZbContentsListPtr& contents) override;
    void Cancel(const XpSharedPtr<ZbContents>& contents, int commandType) override;
    // Removes the node's queued commands of the listed types (0: every
    // type); scheduled at the front of the queue, so it happens on the
    // worker thread before any file command runs. Calls nothing back.
    virtual void CancelCommands(const XpSharedPtr<ZbContents>& contents, const std::vector<int>& commandTypes);

protected:
    // For test doubles: a core that holds no parts (no threads, no tree).
    // AddContentsObserver and RemoveContentsObserver do nothing on it; a
    // double overrides every operation it lets be called.
    struct WithoutParts {};
    explicit ZbCore(WithoutParts);

    // For tests that reach into the parts (queue commands of their own, post
    // markers, look nodes up): owned by the core and valid for its life;
    // null on a core without parts.
    ZbContentsNotificationSender* GetNotificationSender() const { return m_notificationSender.get(); }
    ZbContentsTree* GetContentsTree() const { return m_contentsTree.get(); }
    ZbCommandScheduler* GetCommandScheduler() const { return m_commandScheduler.get(); }

private:
    std::unique_ptr<ZbContentsNotificationSender> m_notificationSender;
    std::unique_ptr<ZbContentsTree> m_contentsTree;
    std::unique_ptr<ZbCommandScheduler> m_commandScheduler;
    std::unique_ptr<ZbDatabaseAccessorManager> m_databaseAccessorManager;
};
