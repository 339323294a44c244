// Registry keys over NSUserDefaults. Values are read through objectForKey:
// with explicit type checks rather than the typed getters, so a value of an
// unexpected kind (the defaults can be edited outside the program) gives the
// empty result and never raises. Each call keeps its own autorelease pool, so
// keys may be used on threads without one.
#import <Foundation/Foundation.h>

#include "XpAutoreleasePool.h"
#include "XpRegistry_Mac.h"

#include "XpPathUtil.h"

#include <memory>

namespace {

NSString* StoredKey(const XpString& root, const XpString& name) { return XpPathAppend(root, name).GetNSString(); }

// The stored object when it is a number or a string (the kinds the typed
// getters of the user defaults read), else nil.
id NumberOrString(NSString* key) {
    id value = [[NSUserDefaults standardUserDefaults] objectForKey:key];
    if ([value isKindOfClass:[NSNumber class]] || [value isKindOfClass:[NSString class]]) return value;
    return nil;
}

} // namespace

XpRegistry::XpRegistry() : m_root(""), m_hive(0), m_flags(kXpRegRead) {}

XpRegistry::~XpRegistry() { Close(); }

int XpRegistry::Open(const XpString& root, int hive, int flags) {
    if (root.IsEmpty() || (hive != 0 && hive != 1) || (flags & (kXpRegRead | kXpRegWrite)) == 0)
        return XP_E_GENERIC;
    m_root = root;
    m_hive = hive;
    m_flags = flags;
    return 0;
}

int XpRegistry::Close() {
    if (!IsOpen()) return XP_E_GENERIC;
    if (m_flags & kXpRegWrite) {
        XpAutoreleasePool pool;
        [[NSUserDefaults standardUserDefaults] synchronize];
    }
    m_root = "";
    m_flags = kXpRegRead;
    m_hive = 0;
    return 0;
}

bool XpRegistry::Exists(const XpString& name) const {
    if (!IsOpen()) return false;
    XpAutoreleasePool pool;
    bool exists = [[NSUserDefaults standardUserDefaults] objectForKey:StoredKey(m_root, name)] != nil;
    return exists;
}

bool XpRegistry::GetBool(const XpString& name) const {
    if (!CanRead()) return false;
    XpAutoreleasePool pool;
    bool value = [NumberOrString(StoredKey(m_root, name)) boolValue] ? true : false;
    return value;
}

int32_t XpRegistry::GetInt(const XpString& name) const {
    if (!CanRead()) return 0;
    XpAutoreleasePool pool;
    int32_t value = static_cast<int32_t>([NumberOrString(StoredKey(m_root, name)) intValue]);
    return value;
}

XpString XpRegistry::GetString(const XpString& name) const {
    if (!CanRead()) return XpString();
    XpAutoreleasePool pool;
    id value = [[NSUserDefaults standardUserDefaults] objectForKey:StoredKey(m_root, name)];
    XpString text;
    if ([value isKindOfClass:[NSString class]]) text = static_cast<NSString*>(value);
    return text;
}

std::vector<XpString> XpRegistry::GetStringArray(const XpString& name) const {
    std::vector<XpString> strings;
    if (!CanRead()) return strings;
    XpAutoreleasePool pool;
    id value = [[NSUserDefaults standardUserDefaults] objectForKey:StoredKey(m_root, name)];
    if ([value isKindOfClass:[NSArray class]]) {
        NSEnumerator* e = [static_cast<NSArray*>(value) objectEnumerator];
        id element;
        while ((element = [e nextObject]) != nil)
            if ([element isKindOfClass:[NSString class]]) strings.push_back(XpString(static_cast<NSString*>(element)));
    }
    return strings;
}

int XpRegistry::SetBool(const XpString& name, bool value) {
    if (!CanWrite()) return XP_E_GENERIC;
    XpAutoreleasePool pool;
    NSString* key = StoredKey(m_root, name);
    if (key) [[NSUserDefaults standardUserDefaults] setBool:(value ? YES : NO) forKey:key];
    return key ? 0 : XP_E_GENERIC;
}

int XpRegistry::SetInt(const XpString& name, int32_t value) {
    if (!CanWrite()) return XP_E_GENERIC;
    XpAutoreleasePool pool;
    NSString* key = StoredKey(m_root, name);
    if (key) [[NSUserDefaults standardUserDefaults] setInteger:value forKey:key];
    return key ? 0 : XP_E_GENERIC;
}

int XpRegistry::SetString(const XpString& name, const XpString& value) {
    if (!CanWrite()) return XP_E_GENERIC;
    XpAutoreleasePool pool;
    NSString* key = StoredKey(m_root, name);
    NSString* text = value.GetNSString();
    bool stored = key && text;  // setObject:forKey: raises on nil
    if (stored) [[NSUserDefaults standardUserDefaults] setObject:text forKey:key];
    return stored ? 0 : XP_E_GENERIC;
}

int XpRegistry::SetStringArray(const XpString& name, const std::vector<XpString>& values) {
    if (!CanWrite()) return XP_E_GENERIC;
    XpAutoreleasePool pool;
    NSString* key = StoredKey(m_root, name);
    NSMutableArray* array = [NSMutableArray arrayWithCapacity:values.size()];
    bool stored = key != nil;
    for (const XpString& v : values) {
        NSString* text = v.GetNSString();
        if (!text) stored = false;  // addObject: raises on nil
        else [array addObject:text];
    }
    if (stored) [[NSUserDefaults standardUserDefaults] setObject:array forKey:key];
    return stored ? 0 : XP_E_GENERIC;
}

XpRegistry* XpRegOpenKey(const XpString& root, int hive, int flags) {
    std::unique_ptr<XpRegistry> key(new XpRegistry);
    if (key->Open(root, hive, flags) != 0)
        return nullptr;
    return key.release();  // the caller's, until XpRegCloseKey
}

XpRegistry* XpRegOpenSubKey(XpRegistry* parent, const XpString& name, int flags) {
    if (parent == nullptr || !parent->IsOpen()) return nullptr;
    XpString root = parent->GetRoot();
    root.Append("/");
    root.Append(name.c_str());
    if ((flags & (kXpRegRead | kXpRegWrite)) == 0) flags = parent->GetFlags();
    return XpRegOpenKey(root, parent->GetHive(), flags);
}

void XpRegCloseKey(XpRegistry* key) {
    if (key == nullptr) return;
    key->Close();
    delete key;
}
