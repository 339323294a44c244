// Read-write locks: every step runs under the object's m_cs, and every waiter
// rechecks its condition after each wake-up.
#include "XpRwLock.h"

#include <algorithm>

// --- XpRwLock -----------------------------------------------------------------

XpRwLock::XpRwLock() : m_readCount(0), m_writeCount(0), m_waitingWriters(0), m_ownerThread(), m_hasOwner(false) {}

// m_hasOwner is needed because m_ownerThread keeps its old value after the last write unlock, and
// pthread_t has no portable value for "no thread".
bool XpRwLock::IsOwner(pthread_t thread) const { return m_hasOwner && pthread_equal(m_ownerThread, thread); }

// The owner may nest write locks, but any read level blocks a writer, even one held by the calling
// thread, so a read lock cannot be upgraded here.
bool XpRwLock::BlockedForWriting(pthread_t thread) const {
    return m_readCount > 0 || (m_writeCount > 0 && !IsOwner(thread));
}

// Waiting writers count too, so a stream of new readers cannot starve them. The write owner gets
// no exception: its read request waits as well.
bool XpRwLock::BlockedForReading() const { return m_writeCount > 0 || m_waitingWriters > 0; }

// The timeout applies to each sleep, not to the whole call: a wake-up that finds the lock still
// taken starts a new full wait. -1 waits without limit.
int XpRwLock::Lock(bool write, int timeout) {
    XpSingleLock lock(&m_cs);
    pthread_t self = pthread_self();
    int r = 0;
    if (write) {
        // Raised before the wait, which gives up m_cs, so that readers arriving meanwhile hold
        // back.
        ++m_waitingWriters;
        while (r == 0 && BlockedForWriting(self)) r = SpinThenWait(timeout);
        --m_waitingWriters;
        if (r != 0) {
            // Readers held back only by this writer may go in now; without
            // the wake-up they would sleep until the next unlock.
            if (m_waitingWriters == 0 && m_writeCount == 0) SignalAll();
            return r;
        }
        ++m_writeCount;
        m_ownerThread = self;
        m_hasOwner = true;
        return 0;
    }
    while (r == 0 && BlockedForReading()) r = SpinThenWait(timeout);
    if (r != 0) return r;
    ++m_readCount;
    return 0;
}

int XpRwLock::Unlock() {
    XpSingleLock lock(&m_cs);
    // Readers are counted, not identified: an Unlock from any thread but the owner takes off one
    // read level.
    if (IsOwner(pthread_self())) {
        if (m_writeCount > 0) --m_writeCount;
        if (m_writeCount == 0) m_hasOwner = false;
    } else if (m_readCount > 0) {
        --m_readCount;
    }
    if (m_readCount == 0 || m_writeCount == 0) SignalAll();
    return 0;
}

int XpRwLock::GetReadCount() {
    XpSingleLock lock(&m_cs);
    return m_readCount;
}

int XpRwLock::GetWriteCount() {
    XpSingleLock lock(&m_cs);
    return m_writeCount;
}

int XpRwLock::GetWaitingWriters() {
    XpSingleLock lock(&m_cs);
    return m_waitingWriters;
}

// --- XpRwLockEx ---------------------------------------------------------------

XpRwLockEx::XpRwLockEx() : m_waitingWriters(0), m_ownerThread(), m_hasOwner(false), m_writeCount(0) {}

bool XpRwLockEx::IsOwner(pthread_t thread) const { return m_hasOwner && pthread_equal(m_ownerThread, thread); }

bool XpRwLockEx::BlockedForWriting(pthread_t thread) const {
    if (m_writeCount > 0 && !IsOwner(thread)) return true;
    if (m_readers.size() > 1) return true;
    // The only reader may upgrade.
    return m_readers.size() == 1 && !pthread_equal(m_readers[0].thread, thread);
}

bool XpRwLockEx::BlockedForReading(pthread_t thread) const {
    if (m_writeCount > 0 && !IsOwner(thread)) return true;
    bool holdsWrite = m_writeCount > 0 && IsOwner(thread);
    // The writer passes even when others queue: they are waiting for it, so holding it back would
    // block both sides.
    return m_waitingWriters > 0 && !holdsWrite;
}

int XpRwLockEx::Lock(bool write, int timeout) {
    XpSingleLock lock(&m_cs);
    pthread_t self = pthread_self();
    int r = 0;
    if (write) {
        ++m_waitingWriters;
        while (r == 0 && BlockedForWriting(self)) r = SpinThenWait(timeout);
        --m_waitingWriters;
        if (r != 0) {
            if (m_waitingWriters == 0 && m_writeCount == 0) SignalAll();  // see XpRwLock::Lock
            return r;
        }
    } else {
        while (r == 0 && BlockedForReading(self)) r = SpinThenWait(timeout);
        if (r != 0) return r;
    }
    // A read request of the writer counts as another write level.
    if (write || (m_writeCount > 0 && IsOwner(self))) {
        // Two writes and then a read by one thread make level 3 and need three Unlock calls.
        ++m_writeCount;
        m_ownerThread = self;
        m_hasOwner = true;
        return 0;
    }
    auto entry = std::find_if(m_readers.begin(), m_readers.end(),
                              [self](const ReaderEntry& e) { return pthread_equal(e.thread, self) != 0; });
    if (entry != m_readers.end())
        ++entry->count;
    else
        m_readers.push_back(ReaderEntry{self, 1});
    return 0;
}

int XpRwLockEx::Unlock() {
    XpSingleLock lock(&m_cs);
    pthread_t self = pthread_self();
    // Write levels go first. A thread that read and then wrote keeps its reader entry, so its
    // first Unlock takes it back to reading and the second ends that.
    if (m_writeCount > 0 && IsOwner(self)) {
        if (--m_writeCount == 0) m_hasOwner = false;
    } else {
        auto entry = std::find_if(m_readers.begin(), m_readers.end(),
                                  [self](const ReaderEntry& e) { return pthread_equal(e.thread, self) != 0; });
        // Erased at zero because BlockedForWriting takes the size of m_readers as the number of
        // reading threads.
        if (entry != m_readers.end() && --entry->count <= 0) m_readers.erase(entry);
    }
    // No signal while an upgraded reader still holds write levels, since the other threads would
    // stay blocked anyway.
    if (m_readers.empty() || m_writeCount == 0) SignalAll();
    return 0;
}

int XpRwLockEx::GetReaderEntryCount() {
    XpSingleLock lock(&m_cs);
    return static_cast<int>(m_readers.size());
}

int XpRwLockEx::GetWriteCount() {
    XpSingleLock lock(&m_cs);
    return m_writeCount;
}

int XpRwLockEx::GetWaitingWriters() {
    XpSingleLock lock(&m_cs);
    return m_waitingWriters;
}
