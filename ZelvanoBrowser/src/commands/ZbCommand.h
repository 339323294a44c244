// The browser's background commands: ZbCommand, the unit of work that the
// command scheduler queues and its worker thread executes, and
// ZbCommandAboutContents, a command about one node of the contents tree.
//
// A command is made with new, wrapped at once in an XpSharedPtr<ZbCommand>
// and handed to ZbCommandScheduler::Schedule. Its type, priority and
// cancelable flag are set by its constructor; only its creator may change
// the priority, and only before scheduling. From then on nothing changes it,
// so it needs no lock: the queue and the worker only read it. It runs at most
// once, on the worker thread, or is dropped unexecuted (cancelled, purged,
// replaced by a newer command of its type, or still queued when the worker
// stops).
#pragma once

#include "XpSharedPtr.h"
#include "ZbCommandType.h"
#include "ZbContents.h"

class ZbCommand {
public:
    virtual ~ZbCommand();

    ZbCommand(const ZbCommand&) = delete;
    ZbCommand& operator=(const ZbCommand&) = delete;

    // Does the work, on the worker thread. Reports nothing: what a command
    // finds out reaches the views as browser notifications.
    virtual void Execute() = 0;
    // The node the command is about; empty for commands about no node (the
    // queue-control commands). A new reference.
    virtual XpSharedPtr<ZbContents> GetContents() const;

    // A ZbCommandType code; the bit zbCommandQueueControl marks the commands
    // that act on the queue itself.
    int GetCommandType() const { return m_commandType; }
    // Larger runs earlier.
    int GetPriority() const { return m_priority; }
    // Nonzero when a purge may drop the command.
    int GetCancelable() const { return m_cancelable; }
    bool IsQueueControl() const { return (m_commandType & zbCommandQueueControl) != 0; }

    // For the command's creator, before it schedules the command.
    void SetPriority(int priority) { m_priority = priority; }

protected:
    ZbCommand(int commandType, int priority, int cancelable);

    int m_commandType;
    int m_priority;
    int m_cancelable;
};

// A command about one node of the contents tree, which it keeps alive.
class ZbCommandAboutContents : public ZbCommand {
public:
    ~ZbCommandAboutContents() override;

    // A copy of the node pointer.
    XpSharedPtr<ZbContents> GetContents() const override;

protected:
    // Adds a reference to the node.
    ZbCommandAboutContents(int commandType, int priority, int cancelable, const XpSharedPtr<ZbContents>& contents);

    XpSharedPtr<ZbContents> m_pContents;
};
