// Read-write locks over XpComboSyncObject: many readers or one writer,
// writers first (a waiting writer keeps new readers out), and the writing
// thread may take the lock again, once per level. XpRwLockEx also keeps one
// reader entry per thread, so the only reader may take the write lock
// (upgrade) and the writer may ask for a read lock (granted as another write
// level). Timeouts are whole seconds as for every waitable object; a wait
// that times out gives 0x8201 and leaves the counts as they were. A waiter
// watches a few microseconds for the release before it sleeps
// (XpComboSyncObject::SpinThenWait): the locks are mostly held briefly.
#pragma once

#include <pthread.h>

#include <vector>

#include "XpSyncObject.h"

class XpRwLock : public XpComboSyncObject {
public:
    XpRwLock();

    using XpComboSyncObject::Lock;
    // Write lock.
    int Lock(int timeout) override { return Lock(true, timeout); }
    // Releases one level of the calling thread: a write level of the owner,
    // else one read level (never below 0). Always 0.
    int Unlock() override;
    // Read lock. A thread holding the write lock must not ask for it, nor a
    // reader for the write lock: either would wait for itself.
    virtual int LockRead(int timeout) { return Lock(false, timeout); }
    virtual int TryLockRead() { return LockRead(0); }

    // The write (true) or read (false) lock with a timeout in seconds.
    int Lock(bool write, int timeout);

    // Snapshots for tests and diagnostics.
    int GetReadCount();
    int GetWriteCount();
    int GetWaitingWriters();

private:
    bool IsOwner(pthread_t thread) const;
    bool BlockedForWriting(pthread_t thread) const;
    bool BlockedForReading() const;

    int m_readCount;
    int m_writeCount;
    int m_waitingWriters;
    pthread_t m_ownerThread;
    bool m_hasOwner;  // pthread_t has no null value
};

class XpRwLockEx : public XpComboSyncObject {
public:
    XpRwLockEx();

    using XpComboSyncObject::Lock;
    int Lock(int timeout) override { return Lock(true, timeout); }
    // Releases one level of the calling thread: a write level of the owner,
    // else one level of its reader entry. Always 0.
    int Unlock() override;
    virtual int LockRead(int timeout) { return Lock(false, timeout); }
    virtual int TryLockRead() { return LockRead(0); }

    int Lock(bool write, int timeout);

    // Snapshots for tests and diagnostics.
    int GetReaderEntryCount();
    int GetWriteCount();
    int GetWaitingWriters();

private:
    struct ReaderEntry {
        pthread_t thread;
        int count;
    };

    bool IsOwner(pthread_t thread) const;
    bool BlockedForWriting(pthread_t thread) const;
    bool BlockedForReading(pthread_t thread) const;

    int m_waitingWriters;
    std::vector<ReaderEntry> m_readers;
    pthread_t m_ownerThread;
    bool m_hasOwner;
    int m_writeCount;
};
