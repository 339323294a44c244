// Folder enumeration with opendir/readdir: every name is returned with its
// exact bytes (the platform's file manager drops names that are not UTF-8) and
// a missing folder is an error at once. The entry type comes from readdir, or
// from lstat where the file system does not give it, so a link is never
// taken for the folder it points to.
#include "XpDir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "XpFile.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"

struct XpDirEnumeration {
    DIR* dir = nullptr;
};

XpDir::XpDir(const XpString& path) { (void)SetPath(path); }

XpDir::~XpDir() { (void)Finish(); }

XpString XpDir::GetName() const { return XpPathGetStem(m_path); }

bool XpDir::IsReadOnly() const { return XpIsFileReadOnly(m_path); }

bool XpDir::IsHidden() const { return XpIsHiddenFile(m_path); }

int XpDir::GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const {
    return XpGetPathTimes(m_path.c_str(), created, modified, accessed);
}

int XpDir::Start() const {
    (void)Finish();
    std::unique_ptr<XpDirEnumeration> e;
    try {
        e = std::make_unique<XpDirEnumeration>();
    } catch (const std::bad_alloc&) {
        return XP_E_NO_MEMORY;
    }
    e->dir = ::opendir(m_path.c_str());
    if (!e->dir)
        return errno == EACCES ? XP_E_FILE_ACCESS : XP_E_NO_MEMORY;
    m_pEnumeration = std::move(e);
    return 0;
}

int XpDir::Finish() const {
    if (!m_pEnumeration)
        return XP_E_FILE_NOT_OPEN;
    ::closedir(m_pEnumeration->dir);
    m_pEnumeration.reset();
    return 0;
}

int XpDir::FindFirst() { return Start(); }

int XpDir::FindClose() { return Finish(); }

XpSharedPtr<XpAbstractFSObj> XpDir::FindNext() { return Next(); }

XpSharedPtr<XpAbstractFSObj> XpDir::Next() const {
    if (!m_pEnumeration)
        return XpSharedPtr<XpAbstractFSObj>();
    for (;;) {
        struct dirent* d = ::readdir(m_pEnumeration->dir);
        if (!d)
            return XpSharedPtr<XpAbstractFSObj>();
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        XpString full = XpPathAppend(m_path, d->d_name);
        bool folder;
        if (d->d_type != DT_UNKNOWN) {
            folder = d->d_type == DT_DIR;
        } else {
            struct stat st;
            folder = ::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (folder)
            return XpSharedPtr<XpAbstractFSObj>(new XpDir(full));
        return XpSharedPtr<XpAbstractFSObj>(new XpFile(full));
    }
}

long long XpDir::GetSize() const {
    // Sub-folders sum their own trees, each with an open folder of its own.
    if (Start() != 0)
        return -1;
    long long sum = 0;
    for (;;) {
        XpSharedPtr<XpAbstractFSObj> entry = Next();
        if (!entry.get())
            break;
        long long size = entry->GetSize();
        if (size >= 0)
            sum += size;
    }
    (void)Finish();
    return sum;
}
