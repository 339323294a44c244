// The settings tree: typed values whose inner nodes are dictionaries (keyed by
// name, in byte order of the keys) and arrays (indexed from 0), addressed by
// '/'-separated paths. Containers own their children; removing a child
// deletes it; elements hold no pointer to their parent. Loading and saving as
// a property list (file, data, pasteboard) is in XpIni_Mac.mm.
//
// Every operation returns 0 or a code of the Ini category (XpResult.h); a
// failed operation leaves the tree as it was, and a getter on an element of
// another type leaves its output untouched. A tree belongs to one thread at a
// time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "XpDateTime.h"
#include "XpMemoryFile.h"
#include "XpObjcForward.h"
#include "XpResult.h"
#include "XpString.h"

XP_OBJC_CLASS(NSData);
XP_OBJC_CLASS(NSString);

class XpIniElement {
public:
    // Element types, the codes GetType returns.
    enum Type {
        kBool = 0,
        kInt = 1,
        kReal = 2,
        kString = 3,
        kMemChunk = 4,
        kDate = 5,
        kArray = 6,
        kDict = 7,
    };

    XpIniElement() = default;
    virtual ~XpIniElement() = default;
    XpIniElement(const XpIniElement&) = delete;
    XpIniElement& operator=(const XpIniElement&) = delete;

    // Containers: the number of direct children; leaves 0.
    virtual int GetCount() const;
    // Arrays: the item, or null out of range; everything else null.
    virtual XpIniElement* GetAt(int index);
    // The element at the path below this one, or null.
    virtual XpIniElement* Find(const XpString& path);
    // Arrays: deletes the item (0x8502 out of range).
    virtual int RemoveAt(int index);
    // Deletes the element at the path (0x8502 when a part is missing).
    virtual int Remove(const XpString& path);
    // Dictionaries: replace the contents from / write them to a property
    // list file.
    virtual int Load(const char* path);
    virtual int Save(const char* path);
    // Arrays: makes an element before `index` (-1 or the count append; other
    // indexes outside 0..count give 0x8502).
    virtual int InsertAt(int index, int type, long long value);
    // Makes an element at the path: the last part names it, the parts before
    // must exist (0x8502 otherwise; nothing is created on the way). An
    // existing key gives 0x8508. `value` is the creation value (see Create).
    virtual int Add(const XpString& path, int type, long long value);

    virtual int GetType() const = 0;

    // Leaf getters and setters: 0, or 0x8501 on an element of another type.
    virtual int GetBool(bool* out) const;
    virtual int GetInt(int32_t* out) const;
    virtual int GetReal(double* out) const;
    virtual int GetString(XpString* out) const;
    virtual int GetDate(XpDateTime* out) const;
    // Empties `out` (SetSize(0), result ignored) and writes the whole chunk
    // into it; the write's result.
    virtual int GetMemChunk(XpAbstractFile* out) const;
    // Int: the value; Bool: value != 0.
    virtual int SetInt(int32_t value);
    virtual int SetReal(double value);
    // A null text gives "".
    virtual int SetString(const char* text);

    // Makes an element of `type` (0..7) into *out (owned by the caller):
    // 0; 0x8507 for another type; 0x8401 when memory runs out (*out null in
    // both). The creation value: Bool value != 0; Int its low 32 bits; String
    // the address of a zero-terminated UTF-8 text to copy (0 gives ""); the
    // other types start empty (Real 0.0, Date invalid, no children).
    static int Create(int type, XpIniElement** out, long long value);
};

class XpIniBool : public XpIniElement {
public:
    explicit XpIniBool(bool value) : m_value(value) {}
    int GetType() const override { return kBool; }
    int GetBool(bool* out) const override;
    int SetInt(int32_t value) override;

private:
    bool m_value;
};

class XpIniInt : public XpIniElement {
public:
    explicit XpIniInt(int32_t value) : m_value(value) {}
    int GetType() const override { return kInt; }
    int GetInt(int32_t* out) const override;
    int SetInt(int32_t value) override;

private:
    int32_t m_value;
};

class XpIniReal : public XpIniElement {
public:
    XpIniReal() : m_value(0.0) {}
    int GetType() const override { return kReal; }
    int GetReal(double* out) const override;
    int SetReal(double value) override;

private:
    double m_value;
};

class XpIniString : public XpIniElement {
public:
    explicit XpIniString(const char* text) : m_value(text) {}
    int GetType() const override { return kString; }
    int GetString(XpString* out) const override;
    int SetString(const char* text) override;

private:
    XpString m_value;
};

class XpIniMemChunk : public XpIniElement {
public:
    XpIniMemChunk() = default;
    int GetType() const override { return kMemChunk; }
    int GetMemChunk(XpAbstractFile* out) const override;
    // Replaces the bytes with a copy of `source`'s whole data; the write's
    // result.
    int SetMemChunk(const XpMemoryFile& source);

private:
    XpMemoryFile m_chunk;
};

class XpIniDate : public XpIniElement {
public:
    XpIniDate() = default;
    int GetType() const override { return kDate; }
    int GetDate(XpDateTime* out) const override;
    int SetDate(const XpDateTime& value);

private:
    XpDateTime m_value;
};

class XpIniArray : public XpIniElement {
public:
    XpIniArray() = default;
    // Deletes the items, first to last.
    ~XpIniArray() override;
    int GetType() const override { return kArray; }
    int GetCount() const override;
    XpIniElement* GetAt(int index) override;
    XpIniElement* Find(const XpString& path) override;
    int RemoveAt(int index) override;
    int Remove(const XpString& path) override;
    int InsertAt(int index, int type, long long value) override;
    int Add(const XpString& path, int type, long long value) override;

private:
    std::vector<std::unique_ptr<XpIniElement>> m_items;
};

class XpIniDict : public XpIniElement {
public:
    XpIniDict() = default;
    // Deletes the children in key order.
    ~XpIniDict() override;
    int GetType() const override { return kDict; }
    int GetCount() const override;
    XpIniElement* Find(const XpString& path) override;
    int Remove(const XpString& path) override;
    int Add(const XpString& path, int type, long long value) override;

    // Property list forms (XpIni_Mac.mm). Every load clears the dictionary
    // first (the pasteboard load only once data of the type was found), so a
    // failed load leaves it empty or holding what was read before the
    // failure.
    // Load: 0x8504 for a readable file that is no property-list dictionary,
    // else the code opening it for reading gives (0x8105 when missing).
    int Load(const char* path) override;
    // Save: XML, put in place by the durable replacement
    // (PlatformReplaceFile.h: flushed, a link followed and kept, the
    // permission bits kept). On failure 0x8500 when the target could be
    // written, else the code opening it for writing gives; the target is
    // left as it was.
    int Save(const char* path) override;
    // 0x8000 when the general pasteboard holds no data of `type`.
    virtual int LoadFromPasteboard(NSString* type);
    virtual int SaveToPasteboard(NSString* type);
    // 0x8504 when the data is no property-list dictionary.
    virtual int LoadFromData(NSData* data);
    // *out = the XML property list (autoreleased); 0x8401 when it cannot be
    // made.
    virtual int SaveToData(NSData** out);

    // An empty dictionary marked as root; null when memory runs out.
    static XpIniDict* CreateRoot();
    // Deletes a root (with its tree); null and dictionaries that are not
    // roots are left alone.
    static void DeleteRoot(XpIniDict* dict);
    // Deletes every child, in key order.
    void Clear();

private:
    // The property-list conversion (XpIni_Mac.mm).
    friend struct XpIniPlist;

    std::map<XpString, std::unique_ptr<XpIniElement>> m_children;
    int m_isRoot = 0;
};
