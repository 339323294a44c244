// Nodes of the browser's contents tree: ZbContents (abstract) with a file
// (ZbContentsItem) and a folder (ZbContentsComposite), the name order
// LessContents of every set of nodes, and the children set they share.
//
// A node is named by its URL (the parent's URL followed by the node's name,
// fixed at construction; a folder's name ends with "/") and carries what the
// browser learns about its file: file information, thumbnail, large image,
// histogram and the report-column properties. Nodes are always held through
// XpSharedPtr<ZbContents>; a folder owns its children (strong pointers in its
// set) and a child refers to its folder weakly.
//
// Threads: the background workers fill a node while the view model and the
// windows read it. Every getter and setter runs under the node's own
// recursive lock and returns a copy (strings, dates and shared pointers), so
// what a caller got stays valid without the lock. No node operation holds a
// node's lock while it takes another node's lock.
//
// Children sets are copy-on-write: GetChildren hands out the folder's current
// set, which never changes while anyone but the folder holds it. AddChild and
// RemoveChild change the set in place only when the folder is its only
// holder, and otherwise install a changed copy; ClearChildren installs a new
// empty set. A holder iterates its set without any lock.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "XpAbstractFile.h"
#include "XpDateTime.h"
#include "XpGeometry.h"
#include "XpHistogram.h"
#include "XpPixmap.h"
#include "XpSharedPtr.h"
#include "XpString.h"
#include "XpSyncObject.h"
#include "ZbProperty.h"
#include "ZbResult.h"

class XpTiffTagManager;
class ZbContents;
class ZbContentsVisitor;

// The kind of file a node stands for, decided from the path alone.
enum ZbFileType : int {
    zbFileOther = 0,
    zbFileFolder = 1,
    zbFileWjx = 2,
    zbFileWj2 = 3,
    zbFileJpeg = 4,
    zbFileTiff = 5,
};

// An element of a set of nodes: the node's shared pointer (it is one, and
// reads as one wherever a set is walked) with the first eight bytes of the
// node's name beside it, so ordering the set mostly reads the set's own
// elements instead of every node passed on the way. Made from any
// XpSharedPtr<ZbContents>; an empty one gets the key of an empty name.
class ZbContentsSetEntry : public XpSharedPtr<ZbContents> {
public:
    ZbContentsSetEntry(const XpSharedPtr<ZbContents>& node);  // implicit: a set takes node pointers
    uint64_t GetNameKey() const { return m_nameKey; }

private:
    uint64_t m_nameKey;
};

// Orders nodes by name: byte-wise strcmp, case-sensitive ("B.jpg" before
// "a.jpg", "abc.jpg" before the folder "abc/"). Two nodes of one name are one
// element of a set. Names can also be looked up by their text (find,
// lower_bound with a std::string_view) or by a node pointer without making
// an element. The pointers compared must not be empty.
struct LessContents {
    typedef void is_transparent;
    bool operator()(const XpSharedPtr<ZbContents>& a, const XpSharedPtr<ZbContents>& b) const;
    bool operator()(const XpSharedPtr<ZbContents>& a, std::string_view name) const;
    bool operator()(std::string_view name, const XpSharedPtr<ZbContents>& b) const;
    // The same order read from the elements' keys first.
    bool operator()(const ZbContentsSetEntry& a, const ZbContentsSetEntry& b) const;
    bool operator()(const ZbContentsSetEntry& a, const XpSharedPtr<ZbContents>& b) const;
    bool operator()(const XpSharedPtr<ZbContents>& a, const ZbContentsSetEntry& b) const;
    bool operator()(const ZbContentsSetEntry& a, std::string_view name) const;
    bool operator()(std::string_view name, const ZbContentsSetEntry& b) const;

private:
    // Orders two names whose keys are `keyA` and `keyB`.
    static bool Less(uint64_t keyA, const ZbContents* a, uint64_t keyB, const ZbContents* b);
    static bool Less(uint64_t keyA, const ZbContents* a, uint64_t keyB, std::string_view b);
    static bool Less(uint64_t keyA, std::string_view a, uint64_t keyB, const ZbContents* b);
};

typedef std::set<ZbContentsSetEntry, LessContents> ZbContentsSet;
// A shared children set or notification set; its holders only read it.
typedef XpSharedPtr<const ZbContentsSet> ZbContentsSetPtr;

class ZbContents {
    friend struct LessContents;
    friend class ZbContentsSetEntry;

    // The first eight bytes of the name, big-endian, padded with zeros: two
    // names whose keys differ are ordered by their keys exactly as strcmp
    // orders them, so the children order reads only this (placed first, in
    // the node's first cache line) unless the names share eight bytes.
    const uint64_t m_nameKey;

    static uint64_t NameKey(std::string_view name) {
        uint64_t key = 0;
        for (size_t i = 0; i < 8; ++i) {
            const uint64_t byte = i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
            key = (key << 8) | byte;
        }
        return key;
    }

public:
    // `name` is the last component of the URL; the URL is the parent's URL
    // followed by the name, or the name alone when `parent` is empty. The
    // parent is held weakly. Every other member starts empty: no properties,
    // size 0, an invalid date, file type 0, no images, all bins 0.
    ZbContents(const XpString& name, const XpSharedPtr<ZbContents>& parent);
    virtual ~ZbContents();

    ZbContents(const ZbContents&) = delete;
    ZbContents& operator=(const ZbContents&) = delete;

    // The URL and the name, fixed at construction.
    virtual XpString GetUrl() const;
    virtual XpString GetName() const;
    // The parent while it lives, else an empty pointer.
    virtual XpSharedPtr<ZbContents> GetParent() const;
    // This node as its parent's set holds it (the parent's FindChild of this
    // node's name); empty when the parent is gone or holds no such child.
    virtual XpSharedPtr<ZbContents> GetSharedSelf() const;
    // The child of that name; empty when there is none and always for a file.
    virtual XpSharedPtr<ZbContents> FindChild(const XpString& name) const;
    // The current children set (shared, not a copy; it never changes while
    // the caller holds it); empty for a file.
    virtual ZbContentsSetPtr GetChildren() const;
    // Adds the child: 0; ZB_E_CHILD_EXISTS when a child of that name is
    // there already (the old one stays); ZB_E_BAD_ARGUMENT for an empty
    // pointer; ZB_E_NOT_SUPPORTED for a file. Holders of the old set keep it
    // unchanged.
    [[nodiscard]] virtual int AddChild(const XpSharedPtr<ZbContents>& child);
    // Removes the child with the given node's name: 0, also when there is
    // none; ZB_E_BAD_ARGUMENT for an empty pointer; ZB_E_NOT_SUPPORTED for a
    // file. Holders of the old set keep it unchanged.
    virtual int RemoveChild(const XpSharedPtr<ZbContents>& child);
    // Gives the folder a new empty set: 0 (ZB_E_NOT_SUPPORTED for a file).
    // Holders of the old set keep it unchanged, with every old child.
    virtual int ClearChildren();
    // Hands GetSharedSelf to the visitor's Visit.
    virtual void Accept(ZbContentsVisitor& visitor) = 0;

    XpString GetPath() const;
    void SetPath(const XpString& path);
    XpString GetDisplayName() const;
    void SetDisplayName(const XpString& name);
    int64_t GetFileSize() const;
    void SetFileSize(int64_t size);
    XpDateTime GetModificationTime() const;
    // Stores the date, and under property 7 a new ZbPropertyDateTime with
    // the date and its text in the user's short format.
    void SetModificationTime(const XpDateTime& time);
    // The file's stamp (full-resolution times, identity, size) as the file
    // information was read; invalid until read. What tells an unchanged
    // file from one saved again within the same second.
    XpFileStamp GetFileStamp() const;
    void SetFileStamp(const XpFileStamp& stamp);
    int GetFileType() const;
    void SetFileType(int type);
    // 1 for the raw files (WJX, WJ2), else 0.
    int IsRaw() const;

    // The images; a copy of the pointer, so the pixmap stays alive while the
    // caller uses it. Empty until read.
    XpSharedPtr<XpPixmapBase> GetThumbnail() const;
    void SetThumbnail(const XpSharedPtr<XpPixmapBase>& thumbnail);
    XpSharedPtr<XpPixmapBase> GetLargeImage() const;
    void SetLargeImage(const XpSharedPtr<XpPixmapBase>& image);
    // Drops both images (the file changed on disk).
    void ClearImages();

    // The luminance histogram, copied in and out whole: a reader never sees
    // a histogram half written. All bins 0 until set.
    XpHistogram GetHistogram() const;
    void SetHistogram(const XpHistogram& histogram);
    // A new pixmap of that size showing the histogram, owned by the returned
    // pointer; the pointer holds null when the size is not positive or the
    // pixmap cannot be made. The calling thread needs an autorelease pool.
    XpSharedPtr<XpPixmapBase> GetHistogramImage(const XpSize& size) const;

    // The property stored under the column id, or an empty pointer.
    XpSharedPtr<ZbPropertyBase> GetProperty(int id) const;
    // Stores the report columns' properties read from a file's tag set: for
    // each id of the report view's column list, the tag's text and value (the
    // shutter speed always, from ShutterSpeedValue or ExposureTime; the date
    // taken as a date when it parses; the flash mode's text). The browser's
    // own columns (ZbIsOwnColumn) are never taken from tags. Ids whose tag
    // the set lacks keep what they had; nothing is ever removed. An empty
    // tag-set pointer changes nothing.
    void SetTags(const XpSharedPtr<XpTiffTagManager>& tags);

protected:
    // The node's lock; derived classes guard their own members with it.
    mutable XpCriticalSection m_cs;

private:
    XpHistogram m_histogram;
    const XpWeakPtr<ZbContents> m_pParent;
    const XpString m_url;
    const XpString m_name;
    std::map<long, XpSharedPtr<ZbPropertyBase>> m_properties;
    XpString m_path;
    XpString m_displayName;
    int64_t m_fileSize;
    XpDateTime m_modificationTime;
    XpFileStamp m_fileStamp;
    int m_fileType;
    XpSharedPtr<XpPixmapBase> m_pThumbnail;
    XpSharedPtr<XpPixmapBase> m_pLargeImage;
};

// The name is fixed at construction, so the order reads it without a lock.
// Keys that differ decide; equal keys leave it to the whole names.
inline ZbContentsSetEntry::ZbContentsSetEntry(const XpSharedPtr<ZbContents>& node)
    : XpSharedPtr<ZbContents>(node), m_nameKey(node.get() != nullptr ? node->m_nameKey : 0) {}

inline bool LessContents::Less(uint64_t keyA, const ZbContents* a, uint64_t keyB, const ZbContents* b) {
    if (keyA != keyB) return keyA < keyB;
    return std::strcmp(a->m_name.c_str(), b->m_name.c_str()) < 0;
}
inline bool LessContents::Less(uint64_t keyA, const ZbContents* a, uint64_t keyB, std::string_view b) {
    if (keyA != keyB) return keyA < keyB;
    return std::string_view(a->m_name.c_str()).compare(b) < 0;
}
inline bool LessContents::Less(uint64_t keyA, std::string_view a, uint64_t keyB, const ZbContents* b) {
    if (keyA != keyB) return keyA < keyB;
    return a.compare(b->m_name.c_str()) < 0;
}

inline bool LessContents::operator()(const XpSharedPtr<ZbContents>& a, const XpSharedPtr<ZbContents>& b) const {
    return Less(a->m_nameKey, a.get(), b->m_nameKey, b.get());
}
inline bool LessContents::operator()(const XpSharedPtr<ZbContents>& a, std::string_view name) const {
    return Less(a->m_nameKey, a.get(), ZbContents::NameKey(name), name);
}
inline bool LessContents::operator()(std::string_view name, const XpSharedPtr<ZbContents>& b) const {
    return Less(ZbContents::NameKey(name), name, b->m_nameKey, b.get());
}
inline bool LessContents::operator()(const ZbContentsSetEntry& a, const ZbContentsSetEntry& b) const {
    return Less(a.GetNameKey(), a.get(), b.GetNameKey(), b.get());
}
inline bool LessContents::operator()(const ZbContentsSetEntry& a, const XpSharedPtr<ZbContents>& b) const {
    return Less(a.GetNameKey(), a.get(), b->m_nameKey, b.get());
}
inline bool LessContents::operator()(const XpSharedPtr<ZbContents>& a, const ZbContentsSetEntry& b) const {
    return Less(a->m_nameKey, a.get(), b.GetNameKey(), b.get());
}
inline bool LessContents::operator()(const ZbContentsSetEntry& a, std::string_view name) const {
    return Less(a.GetNameKey(), a.get(), ZbContents::NameKey(name), name);
}
inline bool LessContents::operator()(std::string_view name, const ZbContentsSetEntry& b) const {
    return Less(ZbContents::NameKey(name), name, b.GetNameKey(), b.get());
}

// A file.
class ZbContentsItem : public ZbContents {
public:
    ZbContentsItem(const XpString& name, const XpSharedPtr<ZbContents>& parent) : ZbContents(name, parent) {}
    void Accept(ZbContentsVisitor& visitor) override;
};

// A folder: always has a children set.
class ZbContentsComposite : public ZbContents {
public:
    ZbContentsComposite(const XpString& name, const XpSharedPtr<ZbContents>& parent);
    ~ZbContentsComposite() override;

    XpSharedPtr<ZbContents> FindChild(const XpString& name) const override;
    ZbContentsSetPtr GetChildren() const override;
    [[nodiscard]] int AddChild(const XpSharedPtr<ZbContents>& child) override;
    int RemoveChild(const XpSharedPtr<ZbContents>& child) override;
    int ClearChildren() override;
    void Accept(ZbContentsVisitor& visitor) override;

private:
    // The set for a change: the current one when the folder is its only
    // holder, else a copy installed in its place. Under m_cs.
    ZbContentsSet& WritableChildren();

    XpSharedPtr<ZbContentsSet> m_pChildren;
    // Whether GetChildren handed out m_pChildren since it was installed or
    // last found unshared: only then may another holder have it, and only
    // then is its count asked (a locked step). Under m_cs.
    mutable bool m_childrenHandedOut;
};
