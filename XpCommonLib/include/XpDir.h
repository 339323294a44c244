// Folders as file-system objects: XpAbstractDir adds a one-level enumeration
// of the folder's entries; XpDir is a folder on disk. Entries come back as
// shared objects: sub-folders as new XpDir objects, everything else (symbolic
// links included, also links to folders) as new XpFile objects that are not
// open. Entries come in the platform's order, hidden names included, "." and
// ".." left out; names are taken byte for byte, whatever their encoding.
#pragma once

#include <memory>

#include "XpAbstractFile.h"
#include "XpSharedPtr.h"

class XpAbstractDir : public XpAbstractFSObj {
public:
    XpAbstractDir() = default;
    ~XpAbstractDir() override = default;

    bool IsFile() const override { return false; }
    bool IsFolder() const override { return true; }

    // Starts (or restarts) an enumeration of the folder's entries.
    virtual int FindFirst() = 0;
    // The next entry; an empty pointer at the end or without an enumeration.
    virtual XpSharedPtr<XpAbstractFSObj> FindNext() = 0;
    // Ends the enumeration; 0x8101 when none is in progress.
    virtual int FindClose() = 0;
};

struct XpDirEnumeration;

class XpDir : public XpAbstractDir {
public:
    // Not opened by construction.
    explicit XpDir(const XpString& path);
    // Ends an enumeration in progress.
    ~XpDir() override;

    // The folder's name without what follows its last dot.
    XpString GetName() const override;
    // The sum of the sizes of all files in the whole tree below the folder
    // (entries whose size cannot be read are skipped); -1 when the folder
    // cannot be enumerated. Ends an enumeration in progress on this object.
    long long GetSize() const override;
    // stat of the path: inode change, modification and access time; 0x8105.
    int GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const override;
    bool IsReadOnly() const override;
    bool IsHidden() const override;

    // 0; 0x8108 for a folder that may not be read; 0x8401 for a missing
    // folder or any other failure to enumerate. An enumeration in progress
    // ends first.
    int FindFirst() override;
    XpSharedPtr<XpAbstractFSObj> FindNext() override;
    int FindClose() override;

private:
    int Start() const;
    int Finish() const;
    XpSharedPtr<XpAbstractFSObj> Next() const;

    // The enumeration in progress, null when there is none. GetSize runs an
    // enumeration of its own on a const object.
    mutable std::unique_ptr<XpDirEnumeration> m_pEnumeration;
};
