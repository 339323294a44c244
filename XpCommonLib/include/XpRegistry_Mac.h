// User-settings registry: keys opened by a root path with access flags,
// values read and written by name under them, sub-keys that extend the root.
// Every value lives in the application's standard user defaults under the
// flat key XpPathAppend(root, name); values written through one key are seen
// by every key at once and reach the disk no later than the close of a key
// opened for writing. Reads never fail: a closed key, a key without the read
// flag, a missing value or a value of another type give the empty result.
// A key object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "XpString.h"

enum : int {
    kXpRegRead = 1,   // flag bit 0
    kXpRegWrite = 2,  // flag bit 1
};

class XpRegistry {
public:
    // Closed: root "", flags 1 (read), hive 0.
    XpRegistry();
    // Close(): a key open for writing commits.
    virtual ~XpRegistry();

    // 0x8000 for an empty root, a hive other than 0 or 1, or flags without
    // the read or write bit; else stores the three (an open key is simply
    // reopened) and returns 0.
    int Open(const XpString& root, int hive, int flags);
    // 0x8000 when not open. Writes the user defaults to disk when the key has
    // the write flag, then returns to closed; 0.
    int Close();

    XpString GetRoot() const { return m_root; }
    int GetHive() const { return m_hive; }
    int GetFlags() const { return m_flags; }
    bool IsOpen() const { return !m_root.IsEmpty(); }

    // True when anything is stored under the name; needs no read flag.
    bool Exists(const XpString& name) const;
    // Numbers and strings ("YES", "12") are read as such; anything else, or
    // nothing, gives false / 0.
    bool GetBool(const XpString& name) const;
    int32_t GetInt(const XpString& name) const;
    // "" unless a string is stored.
    XpString GetString(const XpString& name) const;
    // The strings of a stored list, in order (other elements are skipped);
    // empty unless a list is stored.
    std::vector<XpString> GetStringArray(const XpString& name) const;

    // 0x8000 when not open or without the write flag (or, never expected,
    // when a text cannot become a platform string); else stores and 0.
    int SetBool(const XpString& name, bool value);
    int SetInt(const XpString& name, int32_t value);
    int SetString(const XpString& name, const XpString& value);
    int SetStringArray(const XpString& name, const std::vector<XpString>& values);

    XpRegistry(const XpRegistry&) = delete;
    XpRegistry& operator=(const XpRegistry&) = delete;

private:
    bool CanRead() const { return IsOpen() && (m_flags & kXpRegRead) != 0; }
    bool CanWrite() const { return IsOpen() && (m_flags & kXpRegWrite) != 0; }

    XpString m_root;
    int m_hive;
    int m_flags;
};

// A new key opened on root; null (nothing kept) when Open fails. The caller
// closes it with XpRegCloseKey.
XpRegistry* XpRegOpenKey(const XpString& root, int hive, int flags);

// A new key on parent root + "/" + name with the parent's hive, and the
// parent's flags when `flags` has neither access bit. Null for a null or
// closed parent, or when Open fails.
XpRegistry* XpRegOpenSubKey(XpRegistry* parent, const XpString& name, int flags);

// Closes and deletes the key; nothing for null.
void XpRegCloseKey(XpRegistry* key);
