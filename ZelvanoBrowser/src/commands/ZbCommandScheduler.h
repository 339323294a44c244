// ZbCommandScheduler: where the browser's background work comes in. It owns
// the command queue and the worker thread (ZbCommandExecutor) that serves
// it, accepts commands from any thread, takes queued work back (cancel,
// purge, hurry up) and pauses or stops the worker.
//
// The browser core registers it as a contents observer (first of all) and
// hands its address to the data sources, which schedule most commands. The
// notifications it is handed are of no interest to it.
#pragma once

#include <vector>

#include "XpSharedPtr.h"
#include "ZbCommand.h"
#include "ZbCommandExecutor.h"
#include "ZbCommandQueue.h"
#include "ZbContents.h"
#include "ZbContentsNotification.h"

class ZbCommandScheduler : public ZbContentsObserver {
public:
    // Makes the queue, then the executor over it (its thread starts, idle).
    // Hooks are for tests.
    ZbCommandScheduler();
    explicit ZbCommandScheduler(const ZbCommandExecutorHooks& hooks);
    // Stops the worker if it still runs (the command being executed
    // finishes), then releases the commands still queued, unexecuted.
    ~ZbCommandScheduler() override;

    ZbCommandScheduler(const ZbCommandScheduler&) = delete;
    ZbCommandScheduler& operator=(const ZbCommandScheduler&) = delete;

    // Does nothing.
    void OnContentsNotification(const XpSharedPtr<ZbContentsNotification>& notification) override;

    // Moves the queued commands of the listed nodes ahead of all others
    // (ZbCommandQueue::HurryUp, every type). An empty pointer or an empty
    // list changes nothing. Always ZB_E_HURRY_UP.
    virtual int HurryUp(const XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>>& contentsList);

    // Queues the command (ZbCommandQueue::Push) and wakes an idle worker; any
    // thread. 0; ZB_E_BAD_ARGUMENT for an empty pointer and 0x8401 when the
    // worker thread could not be made, both queuing nothing.
    [[nodiscard]] int Schedule(const XpSharedPtr<ZbCommand>& command, bool atFront);
    // Drops the node's queued commands of the type (0: every type).
    void Cancel(const XpSharedPtr<ZbContents>& contents, int commandType);
    // Drops every cancelable queued command: true when commands that may not
    // be dropped are still queued.
    bool Purge();
    // Puts appended commands into priority order.
    void SortQueue();

    // As ZbCommandExecutor::Pause, Resume and Stop. Never from a command (the
    // worker thread): a command must not pause, wait for or stop its own
    // thread.
    [[nodiscard]] int PauseExecutor();
    void ResumeExecutor();
    [[nodiscard]] int StopExecutor();

protected:
    // For tests.
    ZbCommandExecutor& GetExecutor() { return m_commandExecutor; }
    ZbCommandQueue& GetQueue() { return m_commandQueue; }

private:
    ZbCommandQueue m_commandQueue;
    ZbCommandExecutor m_commandExecutor;
};
