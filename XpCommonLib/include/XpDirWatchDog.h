// Polling watchers. XpAbstractWatchDog is a thread of its own that runs Run()
// and waits between polls on a stop event; XpDirWatchDog polls one folder,
// compares every entry's stamp (times at full resolution, identity and size)
// with a snapshot of the poll before, and reports added, changed and removed
// entries and the folder's own removal to a callback, on the watch thread.
//
// The interval is applied in whole seconds (2500 ms waits 2 s); an interval
// below 1000 ms polls without pause. Folder, callback and interval are set
// while the watcher is stopped. A callback must not call Stop on its own
// watcher.
#pragma once

#include <map>

#include "XpAbstractFile.h"
#include "XpDateTime.h"
#include "XpResult.h"
#include "XpString.h"
#include "XpSyncObject.h"
#include "XpThread_Mac.h"

class XpAbstractWatchDog {
public:
    // Stop event not set, no thread, interval 2000.
    XpAbstractWatchDog();
    // Stops a running thread. A derived class must stop it in its own
    // destructor already: the thread runs the derived Run().
    virtual ~XpAbstractWatchDog();
    XpAbstractWatchDog(const XpAbstractWatchDog&) = delete;
    XpAbstractWatchDog& operator=(const XpAbstractWatchDog&) = delete;

    // Milliseconds between polls; 0.
    virtual int SetInterval(int ms);
    virtual int GetInterval() const;
    // Starts the thread that calls Run(): 0; 0x8107 while a thread runs;
    // 0x8401 when no thread can be made.
    virtual int Start();
    // Sets the stop event and waits for the thread to end: 0; 0x8101 when no
    // thread was started.
    virtual int Stop();
    // The thread's work; its result is the thread's.
    virtual int Run() = 0;
    // Waits GetInterval() / 1000 whole seconds on the stop event: true when
    // the wait timed out (poll again), false when the watcher is stopping.
    virtual bool WaitNext();
    // Forgets the thread (without stopping it) and sets the interval to 2000.
    virtual int Reset();

protected:
    int m_interval = 2000;
    XpThread* m_pThread = nullptr;
    XpManualEvent m_stopEvent;

private:
    static int ThreadEntry(void* watchDog);
};

// What a folder watcher reports, on its thread. All paths are full paths.
// Results are not used. No virtual destructor: the watcher never owns it.
class XpDirWatchDogCallbackInterface {
public:
    virtual int OnAdded(const XpString& path) = 0;
    virtual int OnRemoved(const XpString& path) = 0;
    // The inode change time, the modification time (each to the file
    // system's full resolution), the size or the file itself (another inode:
    // a file renamed over it) changed.
    virtual int OnChanged(const XpString& path) = 0;
    // The watched folder is not an existing folder.
    virtual int OnFolderRemoved(const XpString& folder) = 0;
    // Never called by the watcher; for the implementer's own pending work.
    virtual int OnRetryPending() = 0;

protected:
    ~XpDirWatchDogCallbackInterface() = default;
};

// One entry as the last poll saw it. The stamp decides about changes; its
// size is 0 for folders (a folder's own size moves with its entries).
struct XpDirWatchRecord {
    XpDateTime m_created;
    XpDateTime m_modified;
    XpDateTime m_accessed;
    int m_seen = 0;
    long long m_size = 0;  // 0 for folders, -1 when it cannot be read
    XpFileStamp m_stamp;
};

class XpDirWatchDog : public XpAbstractWatchDog {
public:
    XpDirWatchDog();
    // The callback is not owned.
    XpDirWatchDog(const XpString& folder, XpDirWatchDogCallbackInterface* callback, int interval);
    // Stops a running thread.
    ~XpDirWatchDog() override;

    // 0x8102 without a callback. Otherwise the initial scan takes in the
    // folder without reports; when it succeeded, a reporting scan follows
    // every interval until Stop. The initial scan's result.
    int Run() override;
    // Forgets the thread, interval 2000, no folder, no callback; the
    // snapshot stays.
    int Reset() override;

    virtual int SetFolder(const XpString& folder);
    virtual int SetCallback(XpDirWatchDogCallbackInterface* callback);
    virtual XpString GetFolder() const;
    virtual XpDirWatchDogCallbackInterface* GetCallback() const;

    // One poll. New entries are stored (OnAdded when reporting); a known
    // entry whose stamp moved (inode change time, modification time, size or
    // identity) is reported with OnChanged and its record updated, both only when
    // reporting; entries not found are dropped (OnRemoved when reporting), in
    // path order after the adds and changes; OnFolderRemoved whenever the
    // folder is not an existing folder. Returns the enumeration's start code:
    // 0, 0x8108 or 0x8401.
    virtual int Scan(bool report);
    // Scan(false).
    virtual int InitialScan();

protected:
    XpString m_folder;
    XpDirWatchDogCallbackInterface* m_pCallback = nullptr;
    std::map<XpString, XpDirWatchRecord> m_snapshot;
    void* m_pRunPool = nullptr;  // the running Run's autorelease pool
};
