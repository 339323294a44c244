// The browser's queue-control commands, which act on the command queue
// itself rather than on a file: turning the view's data requests for some
// nodes into file commands, removing the queued commands of one node, and
// moving the queued commands of some nodes ahead of the rest. Callers on the
// main thread, the notification delivery thread or the folder watcher's
// thread schedule them at the front; the queue serves them before any file
// command, so the work happens on the worker thread. A newer create or
// hurry-up command replaces an older one still waiting (the queue does
// that), so only the view's latest request is served.
//
// All three are about no node (GetContents is empty), have priority 5 and
// may be purged. The scheduler and the data source are not owned: the
// browser core keeps both alive for as long as its worker runs.
#pragma once

#include <vector>

#include "XpSharedPtr.h"
#include "ZbCommand.h"
#include "ZbCommandType.h"
#include "ZbContents.h"

class ZbCommandScheduler;
class ZbDatabaseAccessorFileSystem;

// Turns requests into commands for the nodes that still lack the data.
class ZbCommnadCreateCommands : public ZbCommand {
public:
    // The list is shared (the caller may keep it), the requests copied.
    ZbCommnadCreateCommands(const XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>>& contentsList,
                            const std::vector<ZbDataRequest>& requests, ZbCommandScheduler* scheduler,
                            ZbDatabaseAccessorFileSystem* accessor);
    ~ZbCommnadCreateCommands() override;

    // For each file node of the list (empty pointers and folders passed
    // over), for each request in order: a thumbnail, tags or large image
    // command when the node lacks that datum, a histogram or cached-histogram
    // command always, nothing for any other code. Each gets the request's
    // priority and is appended; then the queue is put back into priority
    // order, commands queued earlier staying ahead of new ones of equal
    // priority. Nothing at all without a list or a scheduler.
    void Execute() override;

private:
    XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>> m_pContentsList;
    std::vector<ZbDataRequest> m_requests;
    ZbCommandScheduler* m_pScheduler;
    ZbDatabaseAccessorFileSystem* m_pAccessor;
};

// Removes the node's queued commands of the listed types (0: every type),
// hurried ones too; the command running is not touched.
class ZbCommnadCancelCommands : public ZbCommand {
public:
    ZbCommnadCancelCommands(const XpSharedPtr<ZbContents>& contents, const std::vector<int>& types,
                            ZbCommandScheduler* scheduler);
    ~ZbCommnadCancelCommands() override;

    // Nothing without a scheduler.
    void Execute() override;

private:
    XpSharedPtr<ZbContents> m_pContents;
    std::vector<int> m_types;
    ZbCommandScheduler* m_pScheduler;
};

// Moves the queued commands of the listed nodes ahead of all others.
class ZbCommnadHurryUpCommands : public ZbCommand {
public:
    ZbCommnadHurryUpCommands(const XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>>& contentsList,
                             ZbCommandScheduler* scheduler);
    ~ZbCommnadHurryUpCommands() override;

    // Nothing without a scheduler; an empty list changes nothing.
    void Execute() override;

private:
    XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>> m_pContentsList;
    ZbCommandScheduler* m_pScheduler;
};
