// The file-system data source's work through the command queue: starting an
// enumeration, data requests, re-reading a file that changed on disk and
// queueing a disk-cache save.
//
// The browser's command queue is not part of the library yet: until it is,
// enumerations and data requests are refused with ZB_E_NOT_SUPPORTED, a
// changed file only loses its images and is announced, and no save is
// queued.
#include <new>

#include "ZbContentsNotification.h"
#include "ZbContentsTree.h"
#include "ZbDatabaseAccessorFileSystem.h"
#include "ZbUrl.h"

int ZbDatabaseAccessorFileSystem::StartEnumeration(const XpString&, int) { return ZB_E_NOT_SUPPORTED; }

int ZbDatabaseAccessorFileSystem::RequestData(const XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>>&,
                                              const std::vector<ZbDataRequest>&) {
    return ZB_E_NOT_SUPPORTED;
}

int ZbDatabaseAccessorFileSystem::OnChanged(const XpString& path) {
    if (!IsSupportedFile(path) || m_pContentsTree == nullptr) return 0;
    try {
        const XpSharedPtr<ZbContents> node = m_pContentsTree->FindContents(ZbPathToUrl(path));
        if (node.get() == nullptr) return 0;
        node->ClearImages();
        Post(zbNotifyChanged, 1, node->GetParent(), OneSet(node), 0);
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

void ZbDatabaseAccessorFileSystem::ScheduleSave(const XpSharedPtr<ZbContents>&, const XpSharedPtr<XpPixmapBase>&,
                                                const XpDateTime&, const XpDateTime&) {}
