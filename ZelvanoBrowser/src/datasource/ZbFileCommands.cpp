// The file commands: their constructors and the worker each one calls. Every
// Execute works on its own reference to the node, so the node lives through
// the whole call whatever happens meanwhile to the command or the tree.
#include "ZbFileCommands.h"

#include "XpAbstractFile.h"
#include "ZbCommandType.h"
#include "ZbDatabaseAccessorFileSystem.h"

namespace {

// Every constructor passes its type code, priority, cancelable flag and node to
// ZbCommandAboutContents and keeps the data source as a plain pointer beside them. Execute tests
// that pointer, takes a second reference to the node and makes one call on the data source, adding
// whatever the command stored when it was built. Since Execute returns void, a worker's outcome
// does not come back through the command. The disk-cache save is the one command that passes 0
// instead of kCancelable.
constexpr int kCancelable = 1;

} // namespace

// The priority of 5 is the largest number in this file and equals that of the queue-control
// commands in ZbMetaCommands.cpp.
ZbCommandEnumFiles::ZbCommandEnumFiles(const XpSharedPtr<ZbContents>& folder, int readTags,
                                       ZbDatabaseAccessorFileSystem* accessor)
    : ZbCommandAboutContents(zbCommandEnumFiles, 5, kCancelable, folder), m_readTags(readTags), m_pAccessor(accessor) {}

void ZbCommandEnumFiles::Execute() {
    if (m_pAccessor == nullptr) return;
    // Copying the shared pointer, not binding a reference to m_pContents, is what keeps the node:
    // a reference would dangle if the command were destroyed during the call.
    const XpSharedPtr<ZbContents> folder = m_pContents;
    m_pAccessor->EnumerateFolder(folder, m_readTags);
}

ZbCommandReadFileInfo::ZbCommandReadFileInfo(const XpSharedPtr<ZbContents>& contents,
                                             ZbDatabaseAccessorFileSystem* accessor)
    : ZbCommandAboutContents(zbCommandReadFileInfo, 3, kCancelable, contents), m_pAccessor(accessor) {}

void ZbCommandReadFileInfo::Execute() {
    if (m_pAccessor == nullptr) return;
    const XpSharedPtr<ZbContents> contents = m_pContents;
    // No entry handed over: the worker looks at the file itself.
    m_pAccessor->ReadFileInfo(contents, XpSharedPtr<XpAbstractFSObj>(), 1);
}

ZbCommandReadThumbnail::ZbCommandReadThumbnail(const XpSharedPtr<ZbContents>& contents,
                                               ZbDatabaseAccessorFileSystem* accessor)
    : ZbCommandAboutContents(zbCommandReadThumbnail, 3, kCancelable, contents), m_pAccessor(accessor) {}

void ZbCommandReadThumbnail::Execute() {
    if (m_pAccessor == nullptr) return;
    const XpSharedPtr<ZbContents> contents = m_pContents;
    m_pAccessor->ReadThumbnail(contents);
}

ZbCommandReadTiffTag::ZbCommandReadTiffTag(const XpSharedPtr<ZbContents>& contents,
                                           ZbDatabaseAccessorFileSystem* accessor)
    : ZbCommandAboutContents(zbCommandReadTiffTag, 3, kCancelable, contents), m_pAccessor(accessor) {}

void ZbCommandReadTiffTag::Execute() {
    if (m_pAccessor == nullptr) return;
    const XpSharedPtr<ZbContents> contents = m_pContents;
    m_pAccessor->ReadTiffTag(contents, 1);
}

// Priority 2 ranks a large image apart from the thumbnail and tag reads at 3. It is only a
// starting value: ZbCommnadCreateCommands overwrites it with the request's priority.
ZbCommandReadLargeImage::ZbCommandReadLargeImage(const XpSharedPtr<ZbContents>& contents,
                                                 ZbDatabaseAccessorFileSystem* accessor)
    : ZbCommandAboutContents(zbCommandReadLargeImage, 2, kCancelable, contents), m_pAccessor(accessor) {}

void ZbCommandReadLargeImage::Execute() {
    if (m_pAccessor == nullptr) return;
    const XpSharedPtr<ZbContents> contents = m_pContents;
    m_pAccessor->ReadLargeImage(contents);
}

ZbCommandReadFullImage::ZbCommandReadFullImage(const XpSharedPtr<ZbContents>& contents,
                                               ZbDatabaseAccessorFileSystem* accessor)
    : ZbCommandAboutContents(zbCommandReadFullImage, 3, kCancelable, contents), m_pAccessor(accessor) {}

void ZbCommandReadFullImage::Execute() {
    if (m_pAccessor == nullptr) return;
    const XpSharedPtr<ZbContents> contents = m_pContents;
    m_pAccessor->ReadFullImage(contents);
}

// The command shares ownership of the image, so a pixmap handed over here stays alive while the
// command waits in the queue.
ZbCommandCreateHistogram::ZbCommandCreateHistogram(const XpSharedPtr<ZbContents>& contents,
                                                   const XpSharedPtr<XpPixmapBase>& image,
                                                   ZbDatabaseAccessorFileSystem* accessor)
    : ZbCommandAboutContents(zbCommandCreateHistogram, 3, kCancelable, contents),
      m_pImage(image),
      m_pAccessor(accessor) {}

void ZbCommandCreateHistogram::Execute() {
    if (m_pAccessor == nullptr) return;
    const XpSharedPtr<ZbContents> contents = m_pContents;
    // m_pImage is passed on without a test because an empty one is a normal request; MakeCommand
    // in ZbMetaCommands.cpp builds the command that way.
    m_pAccessor->CreateHistogram(contents, m_pImage);
}

ZbCommandReadHistogramFromDiskCache::ZbCommandReadHistogramFromDiskCache(const XpSharedPtr<ZbContents>& contents,
                                                                         ZbDatabaseAccessorFileSystem* accessor)
    : ZbCommandAboutContents(zbCommandReadHistogramFromDiskCache, 3, kCancelable, contents), m_pAccessor(accessor) {}

void ZbCommandReadHistogramFromDiskCache::Execute() {
    if (m_pAccessor == nullptr) return;
    const XpSharedPtr<ZbContents> contents = m_pContents;
    m_pAccessor->ReadHistogramFromDiskCache(contents);
}

// The stamp is stored by value, so the caller's XpFileStamp may go out of scope before the command
// runs. The 0 in place of kCancelable keeps the save in the queue when a purge drops the other
// commands.
ZbCommandSaveDiskCache::ZbCommandSaveDiskCache(const XpSharedPtr<ZbContents>& contents,
                                               const XpSharedPtr<XpPixmapBase>& image, const XpFileStamp& source,
                                               ZbDatabaseAccessorFileSystem* accessor)
    : ZbCommandAboutContents(zbCommandSaveDiskCache, 1, 0, contents),
      m_pImage(image),
      m_source(source),
      m_pAccessor(accessor) {}

void ZbCommandSaveDiskCache::Execute() {
    if (m_pAccessor == nullptr) return;
    const XpSharedPtr<ZbContents> contents = m_pContents;
    // The pointer leads to the command's own copy of the stamp and is valid only as long as the
    // command is. The stamp belongs to the moment the image was read: if the file is rewritten
    // between that read and this save, an entry recorded with the old stamp counts as stale,
    // whereas one stamped at writing time would present the old picture as current.
    m_pAccessor->SaveDiskCache(contents, m_pImage, &m_source);
}
