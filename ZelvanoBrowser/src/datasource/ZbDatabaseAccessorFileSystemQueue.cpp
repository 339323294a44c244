// The file-system data source's work through the command queue: starting an
// enumeration (the watcher moves to the folder, the pending work of the
// folder shown before is dropped), data requests, re-reading a file that
// changed on disk and queueing a disk-cache save.
#include <new>

#include "XpResult.h"
#include "ZbCommand.h"
#include "ZbCommandScheduler.h"
#include "ZbContentsNotification.h"
#include "ZbContentsTree.h"
#include "ZbDatabaseAccessorFileSystem.h"
#include "ZbFileCommands.h"
#include "ZbMetaCommands.h"
#include "ZbUrl.h"

int ZbDatabaseAccessorFileSystem::StartEnumeration(const XpString& url, int readTags) {
    if (m_pContentsTree == nullptr || m_pCommandScheduler == nullptr) return ZB_E_BAD_ARGUMENT;
    try {
        const XpSharedPtr<ZbContents> folder = m_pContentsTree->FindContents(url);
        if (folder.get() == nullptr) return ZB_E_NOT_IN_TREE;

        // Only what changes from now on is reported: the watcher's first scan
        // after a start takes the folder in silently, and the enumeration
        // waits for that scan before it lists the folder.
        if (m_pDirWatchDog) {
            (void)m_pDirWatchDog->Stop();  // none ran yet: nothing to stop
            (void)m_pDirWatchDog->SetFolder(ZbUrlToPath(url));
            (void)m_pDirWatchDog->SetCallback(this);
            (void)m_pDirWatchDog->SetInterval(kWatchInterval);
            (void)m_pDirWatchDog->Start();
        }

        // Drop the work of the folder shown before. A running enumeration sees
        // the flag at its next entry; the pause returns once it has ended. The
        // worker may take the next command before the pause gets its turn, so
        // the pending work goes before the pause as well as after it (then
        // what the ending command queued).
        (void)m_pCommandScheduler->Purge();
        m_abort.store(1);
        (void)m_pCommandScheduler->PauseExecutor();
        (void)m_pCommandScheduler->Purge();
        m_pCommandScheduler->ResumeExecutor();
        m_abort.store(0);

        return m_pCommandScheduler->Schedule(
            XpSharedPtr<ZbCommand>(new ZbCommandEnumFiles(folder, readTags, this)), true);
    } catch (const std::bad_alloc&) {
        return XP_E_NO_MEMORY;
    }
}

int ZbDatabaseAccessorFileSystem::RequestData(const XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>>& contents,
                                              const std::vector<ZbDataRequest>& requests) {
    if (m_pCommandScheduler == nullptr) return ZB_E_BAD_ARGUMENT;
    try {
        return m_pCommandScheduler->Schedule(
            XpSharedPtr<ZbCommand>(new ZbCommnadCreateCommands(contents, requests, m_pCommandScheduler, this)), true);
    } catch (const std::bad_alloc&) {
        return XP_E_NO_MEMORY;
    }
}

int ZbDatabaseAccessorFileSystem::OnChanged(const XpString& path) {
    if (!IsSupportedFile(path) || m_pContentsTree == nullptr) return 0;
    try {
        const XpSharedPtr<ZbContents> node = m_pContentsTree->FindContents(ZbPathToUrl(path));
        if (node.get() == nullptr) return 0;
        node->ClearImages();
        if (m_pCommandScheduler != nullptr) {
            // A save still queued would store what was read of the old file.
            (void)m_pCommandScheduler->Schedule(
                XpSharedPtr<ZbCommand>(new ZbCommnadCancelCommands(node, std::vector<int>{zbCommandSaveDiskCache},
                                                                   m_pCommandScheduler)),
                true);
            (void)m_pCommandScheduler->Schedule(XpSharedPtr<ZbCommand>(new ZbCommandReadFileInfo(node, this)), true);
        }
        Post(zbNotifyChanged, 1, node->GetParent(), OneSet(node), 0);
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

void ZbDatabaseAccessorFileSystem::ScheduleSave(const XpSharedPtr<ZbContents>& contents,
                                                const XpSharedPtr<XpPixmapBase>& image, const XpFileStamp& source) {
    if (m_pCommandScheduler == nullptr) return;
    try {
        (void)m_pCommandScheduler->Schedule(
            XpSharedPtr<ZbCommand>(new ZbCommandSaveDiskCache(contents, image, source, this)), true);
    } catch (const std::bad_alloc&) {
    }
}
