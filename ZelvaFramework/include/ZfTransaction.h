// Transactions: units of asynchronous work (document readers and writers,
// convert tasks) grouped so that one caller can wait for all of them, cancel
// them together, read a progress percentage and have one completion
// notification posted when the last of them is finished. The transaction
// manager numbers every transaction, keeps it while it is live and forgets
// it once it is finished.
//
// Lock order: the manager's lock before a transaction's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

#include "XpSharedPtr.h"
#include "XpSyncObject.h"
#include "ZfDocument.h"
#include "ZfObject.h"

// A cancellable unit of work. Its fields are written and read on several
// threads: SetResult publishes the result before the finished flag, so a
// thread that sees the object finished reads its result.
class ZfTransactionObject : public ZfObject {
public:
    ZfTransactionObject();
    ~ZfTransactionObject() override;

    // Marks the object cancelled; 0. Subclasses may refuse with a code.
    virtual int Cancel();
    virtual bool IsCancelled();
    // Does the work; the base does nothing and returns 0.
    virtual int Run();
    virtual bool IsFinished();

    // Stores the result code, then marks the object finished.
    void SetResult(int result);
    int GetResult() const { return m_result.load(std::memory_order_acquire); }
    // The place in the convert queue; higher runs first.
    void SetPriority(int priority) { m_priority.store(priority, std::memory_order_relaxed); }
    int GetPriority() const { return m_priority.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_cancelled;
    std::atomic<int> m_finished;
    std::atomic<int> m_result;
    std::atomic<int> m_priority;
};

// Objects of one piece of work; always held as XpSharedPtr<ZfTransaction>
// and made by ZfTransactionManager::CreateTransaction.
class ZfTransaction : public ZfObject {
public:
    // No completion code (-1): nothing is posted at completion.
    static constexpr int kNoCompletionCode = -1;
    // Wait's result when the time ran out.
    static constexpr int kResultTimeout = 0x8201;
    // Wait without a limit.
    static constexpr int kWaitForever = -1;

    ZfTransaction(const XpSharedPtr<ZfDocument>& owner, int id);
    ~ZfTransaction() override;

    // Appends an object (shared); 0. Every object is added before the work
    // starts.
    int AddObject(const XpSharedPtr<ZfTransactionObject>& object);
    unsigned GetObjectCount() const { return m_count.load(std::memory_order_acquire); }
    // A shared copy of the object at index; empty past the end.
    XpSharedPtr<ZfTransactionObject> GetObject(unsigned index);
    int GetId() const { return m_id; }
    XpSharedPtr<ZfDocument> GetDocument() const { return m_owner; }

    // Cancels the objects in order; stops at and returns the first non-zero
    // result of a Cancel (the objects after it stay as they are); else 0.
    [[nodiscard]] int CancelAll();
    // True when every object is cancelled (or there is none).
    bool IsAllCancelled();
    // Runs the objects that are not cancelled, in order; stops at and
    // returns the first non-zero result; else 0.
    [[nodiscard]] int RunAll();
    // The notification code to post once every object is finished.
    void SetCompletionCode(int code);
    // True when every object is finished (or there is none).
    bool IsFinished();
    // When finished: posts the completion notification once (for the owner,
    // with the completion code, delivered to all) unless there is no code or
    // every object was cancelled, and returns true. False while unfinished.
    bool CheckCompletion();

    // Waits until finished: 0, or 0x8201 when `milliseconds` ran out (-1:
    // no limit). Each pass serves one pending main-thread prompt event,
    // tests, and sleeps 100 microseconds; the time is counted in passes, so
    // the wait may take longer than asked but never returns 0x8201 earlier.
    [[nodiscard]] int Wait(int milliseconds);

    // 100 without objects; else (cancelled + finished-not-cancelled) * 100 /
    // count.
    int GetProgressPercent();

    ZfTransaction(const ZfTransaction&) = delete;
    ZfTransaction& operator=(const ZfTransaction&) = delete;

private:
    std::vector<XpSharedPtr<ZfTransactionObject>> m_objects;
    XpCriticalSection m_lock;  // guards the list and the completion state
    int m_id;
    XpSharedPtr<ZfDocument> m_owner;
    int m_completionCode;
    int m_reported;
    std::atomic<unsigned> m_count;  // the list's size, readable without the lock
};

// Creates, numbers and keeps the live transactions (a member of the
// application object).
class ZfTransactionManager {
public:
    ZfTransactionManager();
    virtual ~ZfTransactionManager();

    // A new transaction with the next id (1, 2, ...), kept in the list.
    XpSharedPtr<ZfTransaction> CreateTransaction(const XpSharedPtr<ZfDocument>& owner);
    // Forgets the first entry holding the same object; 0, also when there is
    // none. Holders keep their references.
    int RemoveTransaction(const XpSharedPtr<ZfTransaction>& transaction);
    int RemoveTransaction(ZfTransaction* transaction);
    // A shared copy of the first transaction with the id; empty when none.
    XpSharedPtr<ZfTransaction> FindTransaction(int id);
    // Checks the completion of every transaction that holds objects and
    // forgets the finished ones. Transactions without objects are left to
    // their creators: they are still being filled.
    void CollectFinished();
    // The live transactions of the document whose objects are all cancelled
    // but not all finished: work given up whose last tasks may still be
    // running (a task stops at its next check, not at the cancel). Shared
    // copies; empty when there is none.
    std::vector<XpSharedPtr<ZfTransaction>> GetCancelledUnfinished(const ZfDocument* owner);

    ZfTransactionManager(const ZfTransactionManager&) = delete;
    ZfTransactionManager& operator=(const ZfTransactionManager&) = delete;

private:
    std::list<XpSharedPtr<ZfTransaction>> m_transactions;
    XpCriticalSection m_lock;
    int m_lastId;
};
