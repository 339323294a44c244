// The browser's file commands: each is about one node of the contents tree
// and, when executed on the worker thread, hands the node to one worker of
// the file-system data source (ZbDatabaseAccessorFileSystem), which reads
// the data, stores it in the node and posts the data notification. The
// commands themselves do no work and report nothing.
//
// Type codes, the priority each constructor sets, and whether a purge may
// drop the command:
//   0x101 enumerate a folder        5  yes
//   0x102 file information          3  yes
//   0x103 thumbnail                 3  yes
//   0x104 Exif/TIFF tags            3  yes
//   0x105 large image               2  yes
//   0x106 full image (never made)   3  yes
//   0x107 create histogram          3  yes
//   0x108 histogram from the cache  3  yes
//   0x109 save to the disk cache    1  no: a change of folder still saves
// The data source passed in is not owned: the browser core stops the worker
// before it destroys its data sources, so it outlives every command. A
// command whose data source is null does nothing.
#pragma once

#include "XpDateTime.h"
#include "XpPixmap.h"
#include "XpSharedPtr.h"
#include "ZbCommand.h"
#include "ZbContents.h"

class ZbDatabaseAccessorFileSystem;

// Rebuilds a folder node's children; `readTags` 1 reads every file's tags on
// the way (handed on unchanged).
class ZbCommandEnumFiles : public ZbCommandAboutContents {
public:
    ZbCommandEnumFiles(const XpSharedPtr<ZbContents>& folder, int readTags, ZbDatabaseAccessorFileSystem* accessor);
    void Execute() override;

private:
    int m_readTags;
    ZbDatabaseAccessorFileSystem* m_pAccessor;
};

// The file's information, read from the disk; posts its notification.
class ZbCommandReadFileInfo : public ZbCommandAboutContents {
public:
    ZbCommandReadFileInfo(const XpSharedPtr<ZbContents>& contents, ZbDatabaseAccessorFileSystem* accessor);
    void Execute() override;

private:
    ZbDatabaseAccessorFileSystem* m_pAccessor;
};

class ZbCommandReadThumbnail : public ZbCommandAboutContents {
public:
    ZbCommandReadThumbnail(const XpSharedPtr<ZbContents>& contents, ZbDatabaseAccessorFileSystem* accessor);
    void Execute() override;

private:
    ZbDatabaseAccessorFileSystem* m_pAccessor;
};

// The file's tags; posts its notification.
class ZbCommandReadTiffTag : public ZbCommandAboutContents {
public:
    ZbCommandReadTiffTag(const XpSharedPtr<ZbContents>& contents, ZbDatabaseAccessorFileSystem* accessor);
    void Execute() override;

private:
    ZbDatabaseAccessorFileSystem* m_pAccessor;
};

class ZbCommandReadLargeImage : public ZbCommandAboutContents {
public:
    ZbCommandReadLargeImage(const XpSharedPtr<ZbContents>& contents, ZbDatabaseAccessorFileSystem* accessor);
    void Execute() override;

private:
    ZbDatabaseAccessorFileSystem* m_pAccessor;
};

// Nothing creates it; its worker does nothing.
class ZbCommandReadFullImage : public ZbCommandAboutContents {
public:
    ZbCommandReadFullImage(const XpSharedPtr<ZbContents>& contents, ZbDatabaseAccessorFileSystem* accessor);
    void Execute() override;

private:
    ZbDatabaseAccessorFileSystem* m_pAccessor;
};

// The histogram of `image`; with an empty image the worker finds the image
// itself.
class ZbCommandCreateHistogram : public ZbCommandAboutContents {
public:
    ZbCommandCreateHistogram(const XpSharedPtr<ZbContents>& contents, const XpSharedPtr<XpPixmapBase>& image,
                             ZbDatabaseAccessorFileSystem* accessor);
    void Execute() override;

private:
    XpSharedPtr<XpPixmapBase> m_pImage;
    ZbDatabaseAccessorFileSystem* m_pAccessor;
};

class ZbCommandReadHistogramFromDiskCache : public ZbCommandAboutContents {
public:
    ZbCommandReadHistogramFromDiskCache(const XpSharedPtr<ZbContents>& contents, ZbDatabaseAccessorFileSystem* accessor);
    void Execute() override;

private:
    ZbDatabaseAccessorFileSystem* m_pAccessor;
};

// Writes `image` as the file's disk-cache entry with the stamp the file had
// when the image was read (copied). Not cancelable.
class ZbCommandSaveDiskCache : public ZbCommandAboutContents {
public:
    ZbCommandSaveDiskCache(const XpSharedPtr<ZbContents>& contents, const XpSharedPtr<XpPixmapBase>& image,
                           const XpFileStamp& source, ZbDatabaseAccessorFileSystem* accessor);
    void Execute() override;

private:
    XpSharedPtr<XpPixmapBase> m_pImage;
    XpFileStamp m_source;
    ZbDatabaseAccessorFileSystem* m_pAccessor;
};
