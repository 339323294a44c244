// The polling thread of the watchers and the folder watcher's scan.
#include "XpDirWatchDog.h"

#include "XpDir.h"
#include "XpFileOperation.h"

// ---- XpAbstractWatchDog ----

XpAbstractWatchDog::XpAbstractWatchDog() : m_stopEvent(false) { (void)XpAbstractWatchDog::Reset(); }

// A derived class has to stop the thread in its own destructor, since its Run() is gone by now.
// Stop clears m_pThread, so this then does nothing.
XpAbstractWatchDog::~XpAbstractWatchDog() {
    if (m_pThread)
        (void)XpAbstractWatchDog::Stop();
}

int XpAbstractWatchDog::SetInterval(int ms) {
    m_interval = ms;
    return 0;
}

int XpAbstractWatchDog::GetInterval() const { return m_interval; }

int XpAbstractWatchDog::ThreadEntry(void* watchDog) {
    if (!watchDog)
        return XP_E_FILE_INVALID_ARG;
    return static_cast<XpAbstractWatchDog*>(watchDog)->Run();
}

int XpAbstractWatchDog::Start() {
    // A second thread would overwrite the handle of the first, which would
    // then run on after Stop and after the object is gone.
    if (m_pThread)
        return XP_E_FILE_ALREADY_OPEN;
    // The event stays set after a Stop; left so, it would make the new thread's first WaitNext
    // return false.
    m_stopEvent.SetEvent(false);
    m_pThread = XpThread::Create(&XpAbstractWatchDog::ThreadEntry, this);
    return m_pThread ? 0 : XP_E_NO_MEMORY;
}

int XpAbstractWatchDog::Stop() {
    if (!m_pThread)
        return XP_E_FILE_NOT_OPEN;
    // Must come before Join, which would otherwise wait for a thread that was never told to end.
    m_stopEvent.SetEvent(true);
    (void)XpThread::Join(m_pThread);  // frees the handle
    m_pThread = nullptr;
    return 0;
}

bool XpAbstractWatchDog::WaitNext() {
    // Only whole seconds count: 2500 ms gives 2, and anything below 1000 gives 0, so WaitNext
    // returns at once.
    int seconds = GetInterval() / 1000;
    if (seconds < 0)
        seconds = 0;  // a negative wait would never end
    // A timeout means that no stop was asked for and another round is due; a set event gives
    // false.
    return m_stopEvent.Lock(seconds) == XP_E_THREAD_TIMEOUT;
}

int XpAbstractWatchDog::Reset() {
    // Drops the handle without joining, so this may run only while no thread exists.
    m_pThread = nullptr;
    return SetInterval(2000);
}

// ---- XpDirWatchDog ----

XpDirWatchDog::XpDirWatchDog() { (void)XpDirWatchDog::Reset(); }

XpDirWatchDog::XpDirWatchDog(const XpString& folder, XpDirWatchDogCallbackInterface* callback, int interval) {
    (void)XpDirWatchDog::Reset();
    m_folder = folder;
    m_pCallback = callback;
    m_interval = interval;
}

XpDirWatchDog::~XpDirWatchDog() {
    // The thread runs this object's Run(): it must end before the members go.
    if (m_pThread)
        (void)Stop();
    m_snapshot.clear();
}

int XpDirWatchDog::Reset() {
    m_pThread = nullptr;
    (void)SetInterval(2000);
    m_pRunPool = nullptr;
    m_folder = "";
    m_pCallback = nullptr;
    return 0;
}

int XpDirWatchDog::SetFolder(const XpString& folder) {
    m_folder = folder;
    return 0;
}

int XpDirWatchDog::SetCallback(XpDirWatchDogCallbackInterface* callback) {
    m_pCallback = callback;
    return 0;
}

XpString XpDirWatchDog::GetFolder() const { return m_folder; }

XpDirWatchDogCallbackInterface* XpDirWatchDog::GetCallback() const { return m_pCallback; }

// Fills the snapshot without OnAdded calls, so that later reporting scans tell of differences
// only.
int XpDirWatchDog::InitialScan() { return Scan(false); }

// Compares the folder with m_snapshot in two passes: the first adds or checks records and marks
// them m_seen, the second drops those left unmarked.
int XpDirWatchDog::Scan(bool report) {
    const bool tell = report && m_pCallback;
    XpDir dir(m_folder);
    int rc = dir.FindFirst();
    if (rc == 0) {
        for (;;) {
            XpSharedPtr<XpAbstractFSObj> entry = dir.FindNext();
            if (!entry.get())
                break;
            XpString key = entry->GetPath();
            XpDirWatchRecord now;
            (void)entry->GetTimes(&now.m_created, &now.m_modified, &now.m_accessed);
            now.m_size = entry->IsFolder() ? 0 : entry->GetSize();
            // Whole seconds would miss a second save within the same second.
            (void)XpGetPathStamp(key.c_str(), &now.m_stamp);
            if (entry->IsFolder())
                now.m_stamp.size = 0;

            auto it = m_snapshot.find(key);
            if (it == m_snapshot.end()) {
                // Without the mark the second pass would drop the new record at once.
                now.m_seen = 1;
                m_snapshot.emplace(key, now);
                if (tell)
                    m_pCallback->OnAdded(key);
                continue;
            }
            XpDirWatchRecord& old = it->second;
            // The access time is not compared: reading is no change.
            bool changed = !(old.m_created == now.m_created) || !(old.m_modified == now.m_modified) ||
                           old.m_size != now.m_size || old.m_stamp != now.m_stamp;
            // The record moves on only when the change is told. If a silent scan finds 12 bytes
            // instead of 10, the record keeps 10 and the next reporting scan still calls
            // OnChanged.
            if (changed && tell) {
                m_pCallback->OnChanged(key);
                old.m_created = now.m_created;
                old.m_modified = now.m_modified;
                old.m_accessed = now.m_accessed;
                old.m_size = now.m_size;
                old.m_stamp = now.m_stamp;
            }
            old.m_seen = 1;
        }
        (void)dir.FindClose();
    }

    // Clearing the mark readies a record for the next scan. When FindFirst fails nothing gets
    // marked, so every record is dropped and the snapshot ends empty.
    for (auto it = m_snapshot.begin(); it != m_snapshot.end();) {
        if (it->second.m_seen) {
            it->second.m_seen = 0;
            ++it;
            continue;
        }
        if (tell)
            m_pCallback->OnRemoved(it->first);
        // Erased after the callback, which is still given the key stored in the record.
        it = m_snapshot.erase(it);
    }

    // This does not depend on report, so InitialScan can trigger it too, and it repeats on each
    // scan while the folder is missing.
    if (!XpIsDirectory(m_folder) && m_pCallback)
        m_pCallback->OnFolderRemoved(m_folder);
    return rc;
}
