// ZbRegistryKey: the browser's sub-key of the application's registry,
// opened for one read or one write and closed (a write reaching the disk)
// when the scope ends. Holds a null key when there is no application or
// registry; callers test IsOpen() and then keep their defaults.
#pragma once

#include "XpRegistry_Mac.h"

class ZbRegistryKey {
public:
    enum Access { kRead, kReadWrite };

    // Opens the sub-key `name` below the application's registry root.
    ZbRegistryKey(const char* name, Access access);
    // XpRegCloseKey: a key opened for writing writes the user defaults out.
    ~ZbRegistryKey();
    ZbRegistryKey(const ZbRegistryKey&) = delete;
    ZbRegistryKey& operator=(const ZbRegistryKey&) = delete;

    bool IsOpen() const { return m_pKey != nullptr; }
    // The open key (owned by this object); null when IsOpen() is false.
    XpRegistry* operator->() const { return m_pKey; }

private:
    XpRegistry* m_pKey;
};
