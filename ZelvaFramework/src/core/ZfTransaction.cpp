// Transaction objects, transactions and the transaction manager.
#include "ZfTransaction.h"

#include <chrono>
#include <thread>

#include "ZfApplication.h"
#include "ZfNotification.h"
#include "ZfWaitHelper.h"

namespace {

// One waiting pass: the elapsed count grows by this many microseconds, and
// the pass sleeps as long.
constexpr uint64_t kPassMicroseconds = 100;
constexpr uint64_t kMicrosecondsPerMillisecond = 1000;

} // namespace

// --- ZfTransactionObject ---------------------------------------------------------

ZfTransactionObject::ZfTransactionObject() : m_cancelled(0), m_finished(0), m_result(0), m_priority(0) {}

ZfTransactionObject::~ZfTransactionObject() = default;

// Cancelling only raises a flag. It stops nothing by itself: RunAll skips an object whose flag is
// up before its turn, and an object already in Run has to look at IsCancelled on its own.
int ZfTransactionObject::Cancel() {
    m_cancelled.store(1, std::memory_order_release);
    return 0;
}

bool ZfTransactionObject::IsCancelled() { return m_cancelled.load(std::memory_order_acquire) != 0; }

int ZfTransactionObject::Run() { return 0; }

bool ZfTransactionObject::IsFinished() { return m_finished.load(std::memory_order_acquire) != 0; }

// The result is stored before the finished flag, both with release order. A thread that sees
// IsFinished return true through its acquire load therefore also sees this result. With the two
// stores swapped, a waiter could read the old result.
void ZfTransactionObject::SetResult(int result) {
    m_result.store(result, std::memory_order_release);
    m_finished.store(1, std::memory_order_release);
}

// --- ZfTransaction ---------------------------------------------------------------

ZfTransaction::ZfTransaction(const XpSharedPtr<ZfDocument>& owner, int id)
    : m_id(id), m_owner(owner), m_completionCode(kNoCompletionCode), m_reported(0), m_count(0) {}

ZfTransaction::~ZfTransaction() = default;

int ZfTransaction::AddObject(const XpSharedPtr<ZfTransactionObject>& object) {
    XpSingleLock lock(&m_lock);
    m_objects.push_back(object);
    // The size is mirrored in an atomic so that it can be read without taking m_lock.
    m_count.store(static_cast<unsigned>(m_objects.size()), std::memory_order_release);
    return 0;
}

XpSharedPtr<ZfTransactionObject> ZfTransaction::GetObject(unsigned index) {
    XpSingleLock lock(&m_lock);
    if (index >= m_objects.size()) return XpSharedPtr<ZfTransactionObject>();
    return m_objects[index];
}

// Stops at the first object whose Cancel returns non-zero and hands that value back; the objects
// after it are then not cancelled.
int ZfTransaction::CancelAll() {
    XpSingleLock lock(&m_lock);
    for (auto& object : m_objects) {
        int result = object->Cancel();
        if (result != 0) return result;
    }
    return 0;
}

// True for a transaction without objects, so callers that mean real work check the object count as
// well.
bool ZfTransaction::IsAllCancelled() {
    XpSingleLock lock(&m_lock);
    for (auto& object : m_objects)
        if (!object->IsCancelled()) return false;
    return true;
}

// Objects run one after another in the order they were added, on the calling thread. The lock
// stays held during each Run, so another thread calling a method that takes it waits until the
// whole run ends. The first non-zero result ends the run.
int ZfTransaction::RunAll() {
    XpSingleLock lock(&m_lock);
    for (auto& object : m_objects) {
        if (object->IsCancelled()) continue;
        int result = object->Run();
        if (result != 0) return result;
    }
    return 0;
}

void ZfTransaction::SetCompletionCode(int code) {
    XpSingleLock lock(&m_lock);
    m_completionCode = code;
}

// A cancelled object counts as unfinished until its finished flag is set, as SetResult does. An
// empty transaction counts as finished.
bool ZfTransaction::IsFinished() {
    XpSingleLock lock(&m_lock);
    for (auto& object : m_objects)
        if (!object->IsFinished()) return false;
    return true;
}

// Returns whether the transaction is finished; posting the completion code is a side effect that
// happens at most once, guarded by m_reported. Without a code nothing is posted or marked, so a
// code set later is still reported by the next call.
bool ZfTransaction::CheckCompletion() {
    XpSingleLock lock(&m_lock);
    // IsFinished and IsAllCancelled take m_lock again on this thread, so the lock has to be
    // re-entrant.
    if (!IsFinished()) return false;
    if (m_completionCode != kNoCompletionCode && m_reported == 0) {
        if (!IsAllCancelled())
            ZfPostNotification(XpSharedPtr<ZfNotification>(
                new ZfNotificationInternal(m_owner, m_completionCode, XpSharedPtr<ZfObject>(), false, true)));
        // Reported also when nothing was posted: all objects were cancelled.
        m_reported = 1;
    }
    return true;
}

// Time is counted in passes, not read from a clock, so the real wait is longer than asked by
// whatever the pump and sleep overruns take. Wait(1) has a limit of 1000 and gives up after the
// eleventh pass, when elapsed reaches 1100. Wait(0) still makes one pass.
int ZfTransaction::Wait(int milliseconds) {
    if (IsFinished()) return 0;
    const bool forever = milliseconds == kWaitForever;
    // In 64 bits: a long timeout in microseconds does not fit an int.
    const uint64_t limit = milliseconds < 0 ? 0 : static_cast<uint64_t>(milliseconds) * kMicrosecondsPerMillisecond;
    uint64_t elapsed = 0;
    do {
        ZfPumpMainThreadEvent();
        if (IsFinished()) return 0;
        elapsed += kPassMicroseconds;
        std::this_thread::sleep_for(std::chrono::microseconds(kPassMicroseconds));
    } while (forever || elapsed <= limit);
    return kResultTimeout;
}

// Cancelled objects count as done here although IsFinished does not accept them, so 100 does not
// prove that the transaction is finished. The division rounds down: 2 of 3 objects give 200 / 3 =
// 66. The empty case returns early, which also avoids dividing by zero.
int ZfTransaction::GetProgressPercent() {
    XpSingleLock lock(&m_lock);
    if (m_objects.empty()) return 100;
    unsigned done = 0;
    for (auto& object : m_objects)
        if (object->IsCancelled() || object->IsFinished()) ++done;
    return static_cast<int>(done * 100 / m_objects.size());
}

// --- ZfTransactionManager --------------------------------------------------------

ZfTransactionManager::ZfTransactionManager() : m_lastId(0) {}

ZfTransactionManager::~ZfTransactionManager() = default;

XpSharedPtr<ZfTransaction> ZfTransactionManager::CreateTransaction(const XpSharedPtr<ZfDocument>& owner) {
    XpSingleLock lock(&m_lock);
    // Ids start at 1, because m_lastId starts at 0 and is stepped first; the lock keeps two
    // creators from getting the same id.
    XpSharedPtr<ZfTransaction> transaction(new ZfTransaction(owner, ++m_lastId));
    m_transactions.push_back(transaction);
    return transaction;
}

int ZfTransactionManager::RemoveTransaction(const XpSharedPtr<ZfTransaction>& transaction) {
    return RemoveTransaction(transaction.get());
}

// The pointer is only compared, not followed. One that is not in the list, such as a transaction
// already collected, changes nothing and also returns 0.
int ZfTransactionManager::RemoveTransaction(ZfTransaction* transaction) {
    XpSharedPtr<ZfTransaction> removed;  // released after the lock
    XpSingleLock lock(&m_lock);
    for (auto it = m_transactions.begin(); it != m_transactions.end(); ++it) {
        if (it->get() != transaction) continue;
        removed = *it;
        m_transactions.erase(it);
        break;
    }
    return 0;
}

XpSharedPtr<ZfTransaction> ZfTransactionManager::FindTransaction(int id) {
    XpSingleLock lock(&m_lock);
    for (auto& transaction : m_transactions)
        if (transaction->GetId() == id) return transaction;
    return XpSharedPtr<ZfTransaction>();
}

// Finds the owner's transactions that were told to stop but still have an object at work. The
// returned shared pointers keep them alive after the lock is gone, even if they are removed from
// the list meanwhile.
std::vector<XpSharedPtr<ZfTransaction>> ZfTransactionManager::GetCancelledUnfinished(const ZfDocument* owner) {
    std::vector<XpSharedPtr<ZfTransaction>> found;
    XpSingleLock lock(&m_lock);
    for (auto& transaction : m_transactions) {
        if (transaction->GetDocument().get() != owner || transaction->GetObjectCount() == 0) continue;
        if (transaction->IsAllCancelled() && !transaction->IsFinished()) found.push_back(transaction);
    }
    return found;
}

void ZfTransactionManager::CollectFinished() {
    // Finished transactions are gathered first and removed afterwards, because RemoveTransaction
    // erases from the list this loop walks.
    std::vector<XpSharedPtr<ZfTransaction>> finished;
    {
        XpSingleLock lock(&m_lock);
        for (auto& transaction : m_transactions) {
            // An empty transaction is still being filled by its creator (who
            // removes it should it stay empty). Collecting it now would mark
            // it reported and drop it, and its completion would never come.
            if (transaction->GetObjectCount() == 0) continue;
            if (transaction->CheckCompletion()) finished.push_back(transaction);
        }
    }
    for (auto& transaction : finished) RemoveTransaction(transaction);
}
