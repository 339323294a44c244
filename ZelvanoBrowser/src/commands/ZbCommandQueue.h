// ZbCommandQueue: the browser's pending commands between their scheduling
// and their execution on the worker thread, in three lists:
// - the special list: the queue-control commands, served first;
// - the hurry-up list: commands of nodes the user is waiting for, moved
//   there by HurryUp, served next;
// - the normal list: every other command, served last.
// The hurry-up and normal lists are kept in priority order (larger first;
// equal priorities keep their order) by the operations that say so; an
// appended command stays where it is until the next Sort or HurryUp.
//
// Threads: every operation holds the queue's one lock for its whole run and
// calls out of the queue only to read the queued commands (GetContents takes
// only the shared pointer's counter lock). Commands the queue drops
// (replaced, cancelled, purged) are released after the lock is given back,
// so whatever their destruction releases never runs under it.
#pragma once

#include <deque>
#include <vector>

#include "XpSharedPtr.h"
#include "XpSyncObject.h"
#include "ZbCommand.h"
#include "ZbContents.h"

class ZbCommandQueue {
public:
    ZbCommandQueue();
    // Releases the commands still queued, unexecuted.
    virtual ~ZbCommandQueue();

    ZbCommandQueue(const ZbCommandQueue&) = delete;
    ZbCommandQueue& operator=(const ZbCommandQueue&) = delete;

    // Queues the command (the queue holds a reference); the pointer must not
    // be empty. A queue-control command goes to the special list, where a
    // new create-commands or hurry-up command first drops every waiting one
    // of its type (cancel commands are never dropped); any other command to
    // the normal list. With `atFront` it goes behind every command of the
    // same or a higher priority and ahead of the first lower one (a binary
    // search: the list is taken to be in priority order); without, at the
    // end whatever its priority.
    void Push(const XpSharedPtr<ZbCommand>& command, bool atFront);
    // Takes out the next command to run (special, then hurry-up, then
    // normal list); empty when all three are empty. The caller holds the
    // only reference afterwards.
    XpSharedPtr<ZbCommand> Pop();
    // Puts the normal list back into priority order (stable).
    void Sort();
    bool IsEmpty();
    // The number of commands in the normal list.
    int GetCount();

    // Moves the normal list's commands of the listed nodes (same node
    // object; of `commandType` only, unless it is 0) to the front of the
    // hurry-up list, grouped by node in list order and in queue order within
    // a group; then both lists are stable-sorted by priority, so the newly
    // hurried go ahead of those hurried earlier at equal priority. An empty
    // list pointer changes nothing; queue-control commands never move.
    void HurryUp(const XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>>& contentsList, int commandType);
    // Drops the node's commands (of `commandType` only, unless it is 0) from
    // the hurry-up and normal lists, cancelable or not; the special list is
    // left alone.
    void Cancel(const XpSharedPtr<ZbContents>& contents, int commandType);
    // Drops every cancelable command of the hurry-up and normal lists; the
    // special list is left alone. True when the normal list still holds
    // commands afterwards.
    bool Purge();

private:
    typedef std::deque<XpSharedPtr<ZbCommand>> CommandList;

    CommandList m_commandList;
    XpCriticalSection m_cs_commandList;
    CommandList m_hurryUpCommandList;
    CommandList m_specialCommandList;
};
