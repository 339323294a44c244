// The file-system data source: set-up, the reader of each file type, the
// folder enumeration, the folder watcher's callbacks and the data workers.
// What goes through the command queue (starting an enumeration, data
// requests, re-reading a changed file, queueing a disk-cache save) is in
// ZbDatabaseAccessorFileSystemQueue.cpp.
#include "ZbDatabaseAccessorFileSystem.h"

#include "ZbFileOperations.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>

#include "XpAbstractFile.h"
#include "XpDir.h"
#include "XpFile.h"
#include "XpFileOperation.h"
#include "XpHistogram.h"
#include "XpImageIoJpeg.h"
#include "XpImageIoTiff.h"
#include "XpImageIoWJX.h"
#include "XpPathUtil.h"
#include "XpPixmapResample.h"
#include "XpResult.h"
#include "ZbContentsNotification.h"
#include "ZbContentsNotificationSender.h"
#include "ZbContentsTree.h"
#include "ZbDiskCache.h"
#include "ZbProperty.h"
#include "ZbUrl.h"

const char* const ZbDatabaseAccessorFileSystem::kBrokenFileImage = "BrokenFileImage.jpg";

namespace {

const char kScheme[] = "file";
const char kRootUrl[] = "file://";
// The Exif DateTimeOriginal: its presence marks a node's tags as read.
const int kDateTakenTag = 36867;

// Takes over a pixmap a reader made; empty (the pixmap deleted) when the
// pointer's counter cannot be had.
XpSharedPtr<XpPixmapBase> Share(XpPixmapBase* pixmap) {
    std::unique_ptr<XpPixmapBase> owned(pixmap);
    if (!owned) return XpSharedPtr<XpPixmapBase>();
    try {
        XpSharedPtr<XpPixmapBase> shared(owned.get());
        owned.release();
        return shared;
    } catch (const std::bad_alloc&) {
        return XpSharedPtr<XpPixmapBase>();
    }
}

// The folder watcher of the data source. Its first scan after a start takes
// the folder in without reports; the event it is given is clear from the
// start until that scan is done (or the thread ends without one, or cannot be
// made), and the enumeration waits for it before it lists the folder: a file
// that appears while the folder opens is then either listed or reported,
// never neither, and the thread that starts the enumeration does not wait
// for a scan of the whole folder.
class FolderWatcher final : public XpDirWatchDog {
public:
    explicit FolderWatcher(XpManualEvent& scanned) : m_scanned(scanned) {}
    // The thread runs this object's Run: it ends before the event goes.
    ~FolderWatcher() override { (void)Stop(); }

    int Start() override {
        m_scanned.SetEvent(false);
        const int rc = XpDirWatchDog::Start();
        if (rc != 0) m_scanned.SetEvent(true);
        return rc;
    }
    int InitialScan() override {
        const int rc = XpDirWatchDog::InitialScan();
        m_scanned.SetEvent(true);
        return rc;
    }
    int Run() override {
        const int rc = XpDirWatchDog::Run();
        m_scanned.SetEvent(true);
        return rc;
    }

private:
    XpManualEvent& m_scanned;
};

// A node is a folder when its name ends with "/".
bool IsFolderNode(const XpSharedPtr<ZbContents>& contents) { return ZbUrlIsFolder(contents->GetName()) != 0; }

// The file behind a node: the path stored in it, else the one its URL names
// (a folder the tree made on its own has no path yet).
XpString NodePath(const XpSharedPtr<ZbContents>& contents) {
    XpString path = contents->GetPath();
    if (path.IsEmpty()) path = ZbUrlToPath(contents->GetUrl());
    return path;
}

}  // namespace

ZbDatabaseAccessorFileSystem::ZbDatabaseAccessorFileSystem(ZbCommandScheduler* scheduler,
                                                           ZbContentsNotificationSender* sender, ZbContentsTree* tree)
    : ZbDatabaseAccessor(scheduler, sender, tree), m_abort(0), m_watcherScanned(true) {}

ZbDatabaseAccessorFileSystem::~ZbDatabaseAccessorFileSystem() {
    // The watch thread calls back into this object: it ends first.
    m_pDirWatchDog.reset();
    m_pDiskCache.reset();
    m_pImageIoJpeg.reset();
    m_pImageIoWJX.reset();
    m_pImageIoTiff.reset();
    XpSingleLock lock(&m_cs_failedContents);
    m_failedContents.clear();
}

int ZbDatabaseAccessorFileSystem::IsAvailable() { return 1; }

int ZbDatabaseAccessorFileSystem::Initialize() {
    (void)ZbDatabaseAccessor::Initialize();
    try {
        m_pImageIoJpeg.reset(new XpImageIoJpeg());
        m_pImageIoWJX.reset(new XpImageIoWJX());
        m_pImageIoTiff.reset(new XpImageIoTiff());
        m_pDirWatchDog.reset(new FolderWatcher(m_watcherScanned));
        m_pDiskCache.reset(new ZbDiskCache("Voxa", "Tervalon", "BrowserDiskCache",
                                           XpSize{kThumbnailWidth, kThumbnailHeight}));
    } catch (const std::bad_alloc&) {
        return XP_E_NO_MEMORY;
    }
    // Under the tree's root (the empty URL); a name ending with "/" makes a
    // folder. Already there is as good.
    if (m_pContentsTree != nullptr) (void)m_pContentsTree->AddContents(kRootUrl, XpString());
    return ZB_OK;
}

const char* ZbDatabaseAccessorFileSystem::GetScheme() const { return kScheme; }
const char* ZbDatabaseAccessorFileSystem::GetRootUrl() const { return kRootUrl; }

int ZbDatabaseAccessorFileSystem::CopyContents(const std::vector<XpString>& urls, const XpString& destinationUrl) {
    return ZbFileOperations::CopyContents(urls, destinationUrl);
}
int ZbDatabaseAccessorFileSystem::MoveContents(const std::vector<XpString>& urls, const XpString& destinationUrl) {
    return ZbFileOperations::MoveContents(urls, destinationUrl);
}
int ZbDatabaseAccessorFileSystem::DeleteContents(const std::vector<XpString>& urls) {
    return ZbFileOperations::DeleteContents(urls);
}
int ZbDatabaseAccessorFileSystem::RotateContents(const XpString& url, int rotation) {
    return ZbFileOperations::RotateContents(url, GetFileType(ZbUrlToPath(url)), rotation);
}
int ZbDatabaseAccessorFileSystem::CopyDevelopmentParameters(const XpString& url) {
    return ZbFileOperations::CopyDevelopmentParameters(url);
}
int ZbDatabaseAccessorFileSystem::PasteDevelopmentParameters(const XpString& url) {
    return ZbFileOperations::PasteDevelopmentParameters(url);
}
int ZbDatabaseAccessorFileSystem::AddContents(const XpString& url) {
    return m_pContentsTree == nullptr ? 0 : ZbFileOperations::AddContents(*m_pContentsTree, url);
}

// ---------------------------------------------------------------------------
// The reader of each file type

XpImageIo* ZbDatabaseAccessorFileSystem::GetImageIo(const XpString& path) const {
    switch (GetFileType(path)) {
        case zbFileJpeg: return m_pImageIoJpeg.get();
        case zbFileWjx:
        case zbFileWj2: return m_pImageIoWJX.get();
        case zbFileTiff: return m_pImageIoTiff.get();
        default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Notifications and the failed list

void ZbDatabaseAccessorFileSystem::Post(int type, int value, const XpSharedPtr<ZbContents>& contents,
                                        const ZbContentsSetPtr& set, int code) {
    if (m_pNotificationSender == nullptr) return;
    try {
        m_pNotificationSender->Post(
            XpSharedPtr<ZbContentsNotification>(new ZbContentsNotification(type, value, contents, set, code)));
    } catch (const std::bad_alloc&) {
        // Without memory the notification is lost; the data stays in the node.
    }
}

ZbContentsSetPtr ZbDatabaseAccessorFileSystem::OneSet(const XpSharedPtr<ZbContents>& member) {
    std::unique_ptr<ZbContentsSet> made(new ZbContentsSet);
    made->insert(member);
    XpSharedPtr<ZbContentsSet> one(made.get());
    made.release();
    return XpStaticPtrCast<const ZbContentsSet>(one);
}

void ZbDatabaseAccessorFileSystem::PostData(const XpSharedPtr<ZbContents>& contents, int code) {
    Post(zbNotifyDataArrived, 1, contents, ZbContentsSetPtr(), code);
}

void ZbDatabaseAccessorFileSystem::AddFailed(const XpSharedPtr<ZbContents>& contents) {
    XpSingleLock lock(&m_cs_failedContents);
    if (std::find(m_failedContents.begin(), m_failedContents.end(), contents) == m_failedContents.end())
        m_failedContents.push_back(contents);
}

bool ZbDatabaseAccessorFileSystem::IsFailed(const XpSharedPtr<ZbContents>& contents) const {
    XpSingleLock lock(&m_cs_failedContents);
    return std::find(m_failedContents.begin(), m_failedContents.end(), contents) != m_failedContents.end();
}

std::vector<XpSharedPtr<ZbContents>> ZbDatabaseAccessorFileSystem::GetFailedContents() const {
    XpSingleLock lock(&m_cs_failedContents);
    return m_failedContents;
}

XpString ZbDatabaseAccessorFileSystem::GetBrokenFileImagePath() const {
    return XpGetBundleResourcePath(kBrokenFileImage);
}

// ---------------------------------------------------------------------------
// Enumeration

void ZbDatabaseAccessorFileSystem::EnumerateFolder(const XpSharedPtr<ZbContents>& folder, int readTags) {
    if (folder.get() == nullptr) return;
    const XpString url = folder->GetUrl();
    if (!ZbUrlIsFolder(url)) return;
    // Not before the watcher has taken the folder in: what appears from then
    // on is reported, what was there is listed below.
    (void)m_watcherScanned.Lock();
    XpDir dir(ZbUrlToPath(url));
    // The old set stays alive here while the folder gets a new one, so that
    // unchanged nodes can be taken over.
    const ZbContentsSetPtr oldChildren = folder->GetChildren();
    if (oldChildren.get() == nullptr) return;
    (void)folder->ClearChildren();
    Post(zbNotifyEnumeration, zbEnumerationStarted, folder, ZbContentsSetPtr(), 0);

    const int found = dir.FindFirst();
    if (found != XP_OK) {
        Post(zbNotifyEnumeration, zbEnumerationFailed, folder, ZbContentsSetPtr(), found);
        return;
    }
    bool aborted = false;
    for (;;) {
        const XpSharedPtr<XpAbstractFSObj> entry = dir.FindNext();
        if (entry.get() == nullptr) break;
        OnEnumerationEntry();
        if (m_abort.load() != 0) {
            aborted = true;
            break;
        }
        const XpString path = entry->GetPath();
        XpString name = XpPathGetFileName(path);
        if (entry->IsFolder()) {
            ZbUrlAppendSlash(name);
        } else if (!IsSupportedFile(path) || !XpIsRegularFile(path)) {
            // A named pipe, socket or device named like an image is no image.
            continue;
        }
        const XpSharedPtr<ZbContents> child = CreateContents(name, folder);
        if (child.get() == nullptr) continue;
        ReadFileInfo(child, entry, 0);
        if (readTags == 1) ReadTiffTag(child, 0);

        // The old node is kept only for the same version of the file: a
        // second save within the same second has the same date, so the
        // full-resolution stamp decides.
        XpSharedPtr<ZbContents> keep = child;
        if (!oldChildren->empty()) {
            const auto old = oldChildren->find(std::string_view(name.c_str()));
            if (old != oldChildren->end() && (*old)->GetModificationTime() == child->GetModificationTime() &&
                (*old)->GetFileStamp().HasSameContentsAs(child->GetFileStamp()))
                keep = *old;
        }
        (void)folder->AddChild(keep);
    }
    (void)dir.FindClose();

    if (aborted) {
        Post(zbNotifyEnumeration, zbEnumerationFailed, folder, ZbContentsSetPtr(), zbEnumerationAbortedCode);
    } else {
        Post(zbNotifyEnumeration, zbEnumerationCompleted, folder, folder->GetChildren(), 0);
    }
}

// ---------------------------------------------------------------------------
// Folder watcher callbacks

int ZbDatabaseAccessorFileSystem::OnAdded(const XpString& path) {
    if (!IsSupportedFile(path) || !XpIsRegularFile(path) || m_pContentsTree == nullptr) return 0;
    try {
        const XpSharedPtr<ZbContents> folder = m_pContentsTree->FindContents(ZbPathToUrl(XpPathGetFolder(path)));
        if (folder.get() == nullptr) return 0;
        const XpSharedPtr<ZbContents> child = CreateContents(XpPathGetFileName(path), folder);
        if (child.get() == nullptr) return 0;
        child->SetPath(path);
        ReadFileInfo(child, XpSharedPtr<XpAbstractFSObj>(), 0);
        // A folder that has the file already (the enumeration found it, or
        // an earlier report did) keeps its node and announces nothing.
        if (folder->AddChild(child) == ZB_OK) Post(zbNotifyAdded, 1, folder, OneSet(child), 0);
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

int ZbDatabaseAccessorFileSystem::OnRemoved(const XpString& path) {
    if (!IsSupportedFile(path)) return 0;
    RemoveNode(path, zbNotifyRemoved);
    return 0;
}

int ZbDatabaseAccessorFileSystem::OnFolderRemoved(const XpString& folderPath) {
    XpString path = folderPath;
    if (!path.IsEmpty() && path[path.GetLength() - 1] != '/') ZbUrlAppendSlash(path);
    RemoveNode(path, zbNotifyFolderGone);
    return 0;
}

void ZbDatabaseAccessorFileSystem::RemoveNode(const XpString& path, int type) {
    if (m_pContentsTree == nullptr) return;
    try {
        const XpSharedPtr<ZbContents> node = m_pContentsTree->FindContents(ZbPathToUrl(path));
        if (node.get() == nullptr) return;
        const XpSharedPtr<ZbContents> parent = node->GetParent();
        if (parent.get() == nullptr) return;
        (void)parent->RemoveChild(node);
        Post(type, 1, parent, OneSet(node), 0);
    } catch (const std::bad_alloc&) {
    }
}

int ZbDatabaseAccessorFileSystem::OnRetryPending() {
    std::vector<XpSharedPtr<ZbContents>> failed;
    {
        XpSingleLock lock(&m_cs_failedContents);
        failed.swap(m_failedContents);
    }
    for (const XpSharedPtr<ZbContents>& contents : failed) (void)OnChanged(contents->GetPath());
    return 0;
}

// ---------------------------------------------------------------------------
// Data workers

void ZbDatabaseAccessorFileSystem::ReadFileInfo(const XpSharedPtr<ZbContents>& contents,
                                                const XpSharedPtr<XpAbstractFSObj>& entry, int notify) {
    if (contents.get() == nullptr) return;
    const bool folder = contents->GetChildren().get() != nullptr;
    XpSharedPtr<XpAbstractFSObj> object = entry;
    if (object.get() == nullptr) {
        const XpString path = NodePath(contents);
        if (folder)
            object = XpSharedPtr<XpAbstractFSObj>(new XpDir(path));
        else
            object = XpSharedPtr<XpAbstractFSObj>(new XpFile(path));
    }
    const XpString path = object->GetPath();
    contents->SetPath(path);
    contents->SetDisplayName(XpPathGetHFSName(path));
    contents->SetFileType(GetFileType(path));
    if (!folder) contents->SetFileSize(object->GetSize());
    XpDateTime created, modified, accessed;
    (void)object->GetTimes(&created, &modified, &accessed);
    contents->SetModificationTime(modified);
    XpFileStamp stamp;
    (void)XpGetPathStamp(path.c_str(), &stamp);
    contents->SetFileStamp(stamp);
    if (notify != 0) PostData(contents, zbCommandReadFileInfo);
}

void ZbDatabaseAccessorFileSystem::ReadThumbnail(const XpSharedPtr<ZbContents>& contents) {
    if (contents.get() == nullptr || contents->GetThumbnail().get() != nullptr || IsFolderNode(contents)) return;
    const XpString path = NodePath(contents);
    XpImageIo* io = GetImageIo(path);
    XpSharedPtr<XpPixmapBase> picture;
    if (m_pDiskCache) {
        picture = m_pDiskCache->ReadThumbnail(path);
        if (picture.get() != nullptr) ReadHistogramFromDiskCache(contents);
    }
    if (picture.get() == nullptr && io != nullptr) {
        picture = Share(io->ReadThumbnail(path));
        if (picture.get() == nullptr)
            picture = Share(io->ReadImageFitted(path, XpSize{kThumbnailWidth, kThumbnailHeight}));
    }
    if (picture.get() == nullptr) return;
    contents->SetThumbnail(picture);
    PostData(contents, zbCommandReadThumbnail);
}

void ZbDatabaseAccessorFileSystem::ReadTiffTag(const XpSharedPtr<ZbContents>& contents, int notify) {
    if (contents.get() == nullptr || contents->GetProperty(kDateTakenTag).get() != nullptr || IsFolderNode(contents))
        return;
    const XpString path = NodePath(contents);
    XpImageIo* io = GetImageIo(path);
    if (io != nullptr) {
        const XpSharedPtr<XpTiffTagManager> tags = io->ReadTags(path);
        if (tags.get() != nullptr) contents->SetTags(tags);
    }
    if (notify != 0) PostData(contents, zbCommandReadTiffTag);
}

void ZbDatabaseAccessorFileSystem::ReadLargeImage(const XpSharedPtr<ZbContents>& contents) {
    if (contents.get() == nullptr || contents->GetLargeImage().get() != nullptr || IsFolderNode(contents)) return;
    const XpString path = NodePath(contents);
    XpImageIo* io = GetImageIo(path);
    if (io == nullptr) return;
    // The file's stamp before the decode: a cache entry recorded with it
    // reads as stale when the file changes while it is being read.
    XpFileStamp stamp;
    const bool haveTimes = XpGetPathStamp(path.c_str(), &stamp) == XP_OK;
    XpSharedPtr<XpPixmapBase> image = Share(io->ReadImageFitted(path, XpSize{kLargeImageSize, kLargeImageSize}));
    const bool fromFile = image.get() != nullptr;
    if (!fromFile) {
        AddFailed(contents);
        const XpString broken = GetBrokenFileImagePath();
        if (!broken.IsEmpty() && m_pImageIoJpeg) image = Share(m_pImageIoJpeg->ReadImage(broken, 1));
    }
    if (image.get() == nullptr) return;

    // The thumbnail shows what the large image shows. Views may be drawing
    // the old thumbnail on other threads: it is never changed, a new one of
    // its size takes its place.
    const XpSharedPtr<XpPixmapBase> thumbnail = contents->GetThumbnail();
    const XpPixmapRGBA8* source = dynamic_cast<const XpPixmapRGBA8*>(image.get());
    const XpPixmapRGBA8* oldThumbnail = dynamic_cast<const XpPixmapRGBA8*>(thumbnail.get());
    if (source != nullptr && oldThumbnail != nullptr && oldThumbnail->IsValid()) {
        try {
            std::unique_ptr<XpPixmapRGBA8> redrawn(new XpPixmapRGBA8);
            if (redrawn->Create(oldThumbnail->GetWidth(), oldThumbnail->GetHeight()) == XP_OK &&
                XpStretchPixmapRGBA8(redrawn.get(), source) == XP_OK) {
                const XpSharedPtr<XpPixmapBase> shared = Share(redrawn.release());
                if (shared.get() != nullptr) contents->SetThumbnail(shared);
            }
        } catch (const std::bad_alloc&) {
        }
    }
    contents->SetLargeImage(image);
    PostData(contents, zbCommandReadLargeImage);

    if (!fromFile || !haveTimes) return;
    CreateHistogram(contents, image);
    if (m_pDiskCache && !m_pDiskCache->IsThumbnailValid(path)) ScheduleSave(contents, image, stamp);
}

void ZbDatabaseAccessorFileSystem::ReadFullImage(const XpSharedPtr<ZbContents>&) {}

void ZbDatabaseAccessorFileSystem::CreateHistogram(const XpSharedPtr<ZbContents>& contents,
                                                   const XpSharedPtr<XpPixmapBase>& image) {
    if (contents.get() == nullptr || IsFolderNode(contents)) return;
    XpSharedPtr<XpPixmapBase> source = image;
    if (source.get() == nullptr) {
        // The large image of a file that could not be read is the broken-file
        // picture: no histogram of the file can be made from it.
        if (IsFailed(contents)) return;
        source = contents->GetLargeImage();
    }
    if (source.get() == nullptr) return;
    const XpString path = NodePath(contents);
    XpHistogram histogram;
    if (m_pDiskCache && m_pDiskCache->ReadHistogram(path, &histogram) == XP_OK) {
        contents->SetHistogram(histogram);
        PostData(contents, zbCommandCreateHistogram);
        return;
    }
    if (XpCalculateHistogram(source.get(), &histogram) != XP_OK) return;
    contents->SetHistogram(histogram);
    PostData(contents, zbCommandCreateHistogram);
    if (m_pDiskCache) (void)m_pDiskCache->WriteHistogram(path, &histogram);
}

void ZbDatabaseAccessorFileSystem::ReadHistogramFromDiskCache(const XpSharedPtr<ZbContents>& contents) {
    if (contents.get() == nullptr || IsFolderNode(contents) || !m_pDiskCache) return;
    XpHistogram histogram;
    if (m_pDiskCache->ReadHistogram(NodePath(contents), &histogram) != XP_OK) return;
    contents->SetHistogram(histogram);
    PostData(contents, zbCommandReadHistogramFromDiskCache);
}

void ZbDatabaseAccessorFileSystem::SaveDiskCache(const XpSharedPtr<ZbContents>& contents,
                                                 const XpSharedPtr<XpPixmapBase>& image, const XpFileStamp* source) {
    if (contents.get() == nullptr || image.get() == nullptr || !m_pDiskCache) return;
    (void)m_pDiskCache->WriteThumbnail(NodePath(contents), image, source);
}
