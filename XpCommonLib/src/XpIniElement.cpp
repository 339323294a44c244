// The settings tree's elements: the factory, the leaf values, and the two
// containers with their path walks. A path part is a key in a dictionary and
// a leading decimal number (read like atol) in an array.
#include "XpIniElement.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

// Splits at the first '/': head before it, rest after it; false when the
// path holds none.
bool SplitPath(const XpString& path, XpString* head, XpString* rest) {
    // Only the first slash counts: "a/b/c" gives "a" and "b/c", and each container splits the rest
    // again. Without a slash both outputs stay untouched.
    int slash = path.Find('/');
    if (slash < 0)
        return false;
    *head = path.Left(slash);
    *rest = XpString(path.c_str() + slash + 1);
    return true;
}

// The path's leading decimal number the way atol reads it (blanks and a sign
// allowed, no number gives 0), clamped into int; values outside int cannot
// be indexes and end up out of range.
int LeadingIndex(const XpString& path) {
    // strtol stops at the first character that is no digit, so "12/name" gives 12 without being
    // split first, while "abc" gives 0 and so means the first element.
    long v = std::strtol(path.c_str(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

} // namespace

// ---- XpIniElement: base answers ----

int XpIniElement::GetCount() const { return 0; }
XpIniElement* XpIniElement::GetAt(int) { return nullptr; }
// Where a class does not override these, a path that leads on past its element ends here, with
// null for a search and XP_E_INI_NOT_SUPPORTED for a change.
XpIniElement* XpIniElement::Find(const XpString&) { return nullptr; }
int XpIniElement::RemoveAt(int) { return XP_E_INI_NOT_SUPPORTED; }
int XpIniElement::Remove(const XpString&) { return XP_E_INI_NOT_SUPPORTED; }
int XpIniElement::Load(const char*) { return XP_E_INI_NOT_SUPPORTED; }
int XpIniElement::Save(const char*) { return XP_E_INI_NOT_SUPPORTED; }
int XpIniElement::InsertAt(int, int, long long) { return XP_E_INI_NOT_SUPPORTED; }
int XpIniElement::Add(const XpString&, int, long long) { return XP_E_INI_NOT_SUPPORTED; }
int XpIniElement::GetBool(bool*) const { return XP_E_INI_NOT_SUPPORTED; }
int XpIniElement::GetInt(int32_t*) const { return XP_E_INI_NOT_SUPPORTED; }
int XpIniElement::GetReal(double*) const { return XP_E_INI_NOT_SUPPORTED; }
int XpIniElement::GetString(XpString*) const { return XP_E_INI_NOT_SUPPORTED; }
int XpIniElement::GetDate(XpDateTime*) const { return XP_E_INI_NOT_SUPPORTED; }
int XpIniElement::GetMemChunk(XpAbstractFile*) const { return XP_E_INI_NOT_SUPPORTED; }
int XpIniElement::SetInt(int32_t) { return XP_E_INI_NOT_SUPPORTED; }
int XpIniElement::SetReal(double) { return XP_E_INI_NOT_SUPPORTED; }
int XpIniElement::SetString(const char*) { return XP_E_INI_NOT_SUPPORTED; }

// What `value` means depends on the type: a truth value, a number or the address of a text. The
// other types ignore it, so a real or a date gets its content from its setter afterwards. On
// failure *out is null.
int XpIniElement::Create(int type, XpIniElement** out, long long value) {
    XpIniElement* e = nullptr;
    try {
        switch (type) {
        case kBool:
            e = new XpIniBool(value != 0);
            break;
        case kInt:
            // The low 32 bits, wrapping as stored numbers do.
            e = new XpIniInt(static_cast<int32_t>(static_cast<uint32_t>(value)));
            break;
        case kReal:
            e = new XpIniReal();
            break;
        case kString:
            // The caller passes the text's pointer cast to an integer; a plain number here would
            // be read as an address.
            e = new XpIniString(reinterpret_cast<const char*>(static_cast<intptr_t>(value)));
            break;
        case kMemChunk:
            e = new XpIniMemChunk();
            break;
        case kDate:
            e = new XpIniDate();
            break;
        case kArray:
            e = new XpIniArray();
            break;
        case kDict:
            e = new XpIniDict();
            break;
        default:
            *out = nullptr;
            return XP_E_INI_BAD_TYPE;
        }
    } catch (const std::bad_alloc&) {
        *out = nullptr;
        return XP_E_NO_MEMORY;
    }
    *out = e;  // the caller's: it is added to a container or deleted
    return 0;
}

// ---- Leaves ----

int XpIniBool::GetBool(bool* out) const {
    *out = m_value;
    return 0;
}

int XpIniBool::SetInt(int32_t value) {
    m_value = value != 0;
    return 0;
}

int XpIniInt::GetInt(int32_t* out) const {
    *out = m_value;
    return 0;
}

int XpIniInt::SetInt(int32_t value) {
    m_value = value;
    return 0;
}

int XpIniReal::GetReal(double* out) const {
    *out = m_value;
    return 0;
}

int XpIniReal::SetReal(double value) {
    m_value = value;
    return 0;
}

int XpIniString::GetString(XpString* out) const {
    *out = m_value;
    return 0;
}

int XpIniString::SetString(const char* text) {
    m_value = text;
    return 0;
}

int XpIniMemChunk::GetMemChunk(XpAbstractFile* out) const {
    (void)out->SetSize(0);
    // An empty chunk leaves `out` empty; a zero-sized write would be refused
    // by the disk file.
    if (m_chunk.GetSize() == 0)
        return 0;
    return out->Write(m_chunk.GetData(), m_chunk.GetSize());
}

// The old bytes go first. In a memory file SetSize(0) also pulls the position back to 0, so that
// the write starts at the beginning; its result is ignored because a file without a block answers
// with an error but is empty already.
int XpIniMemChunk::SetMemChunk(const XpMemoryFile& source) {
    (void)m_chunk.SetSize(0);
    // A memory file that never held data has a null block, which Write would refuse as an invalid
    // argument.
    if (source.GetSize() == 0)
        return 0;
    return m_chunk.Write(source.GetData(), source.GetSize());
}

int XpIniDate::GetDate(XpDateTime* out) const {
    *out = m_value;
    return 0;
}

int XpIniDate::SetDate(const XpDateTime& value) {
    m_value = value;
    return 0;
}

// ---- Array ----

XpIniArray::~XpIniArray() = default;

int XpIniArray::GetCount() const { return static_cast<int>(m_items.size()); }

XpIniElement* XpIniArray::GetAt(int index) {
    if (index < 0 || index >= GetCount())
        return nullptr;
    // The array keeps ownership; the pointer is good until the element is removed or the array
    // goes.
    return m_items[static_cast<size_t>(index)].get();
}

XpIniElement* XpIniArray::Find(const XpString& path) {
    XpIniElement* item = GetAt(LeadingIndex(path));
    XpString head, rest;
    if (!item || !SplitPath(path, &head, &rest))
        return item;
    // For "2/name" element 2 is asked for "name"; a bare "2" returned the element itself above.
    return item->Find(rest);
}

int XpIniArray::RemoveAt(int index) {
    if (index < 0 || index >= GetCount())
        return XP_E_INI_NO_ELEMENT;
    // Deletes the element and moves later ones down by one index, so removing several by index has
    // to go from the last to the first.
    m_items.erase(m_items.begin() + index);
    return 0;
}

int XpIniArray::Remove(const XpString& path) {
    int index = LeadingIndex(path);
    XpString head, rest;
    if (!SplitPath(path, &head, &rest))
        return RemoveAt(index);
    XpIniElement* item = GetAt(index);
    if (!item)
        return XP_E_INI_NO_ELEMENT;
    // The work passes down the path until the container that directly holds the last part erases
    // it.
    return item->Remove(rest);
}

int XpIniArray::InsertAt(int index, int type, long long value) {
    // -1 appends, as does an index equal to the count. With two elements 0 to 2 are accepted and 3
    // is refused, so the array never has holes.
    if (index == -1)
        index = GetCount();
    if (index < 0 || index > GetCount())
        return XP_E_INI_NO_ELEMENT;
    XpIniElement* e = nullptr;
    int rc = Create(type, &e, value);
    if (rc != 0)
        return rc;
    // Owned from here on, so a failed insertion deletes the new element instead of leaking it.
    std::unique_ptr<XpIniElement> item(e);
    try {
        m_items.insert(m_items.begin() + index, std::move(item));
    } catch (const std::bad_alloc&) {
        return XP_E_NO_MEMORY;
    }
    return 0;
}

int XpIniArray::Add(const XpString& path, int type, long long value) {
    int index = LeadingIndex(path);
    XpString head, rest;
    // Adding to an array inserts and never replaces: "1" pushes the old element 1 up to 2, and
    // "-1" appends. As an inner part, "-1" finds no element.
    if (!SplitPath(path, &head, &rest))
        return InsertAt(index, type, value);
    XpIniElement* item = GetAt(index);
    if (!item)
        return XP_E_INI_NO_ELEMENT;
    return item->Add(rest, type, value);
}

// ---- Dictionary ----

XpIniDict::~XpIniDict() { Clear(); }

int XpIniDict::GetCount() const { return static_cast<int>(m_children.size()); }

XpIniElement* XpIniDict::Find(const XpString& path) {
    XpString head, rest;
    if (!SplitPath(path, &head, &rest)) {
        auto it = m_children.find(path);
        return it == m_children.end() ? nullptr : it->second.get();
    }
    // The head holds no slash, so this call is a plain key lookup and recurses no further. For the
    // same reason a key containing '/' cannot be reached.
    XpIniElement* child = Find(head);
    return child ? child->Find(rest) : nullptr;
}

int XpIniDict::Add(const XpString& path, int type, long long value) {
    XpString head, rest;
    if (SplitPath(path, &head, &rest)) {
        XpIniElement* child = Find(head);
        // Missing levels are not created: adding "a/b" needs "a" to exist already.
        if (!child)
            return XP_E_INI_NO_ELEMENT;
        return child->Add(rest, type, value);
    }
    // An existing key keeps its element and value; to change it, use the setters of the element
    // found, or remove it first.
    if (m_children.count(path) != 0)
        return XP_E_INI_KEY_EXISTS;
    XpIniElement* e = nullptr;
    int rc = Create(type, &e, value);
    if (rc != 0)
        return rc;
    std::unique_ptr<XpIniElement> child(e);
    try {
        m_children.emplace(path, std::move(child));
    } catch (const std::bad_alloc&) {
        return XP_E_NO_MEMORY;
    }
    return 0;
}

int XpIniDict::Remove(const XpString& path) {
    XpString head, rest;
    if (SplitPath(path, &head, &rest)) {
        XpIniElement* child = Find(head);
        if (!child)
            return XP_E_INI_NO_ELEMENT;
        return child->Remove(rest);
    }
    auto it = m_children.find(path);
    if (it == m_children.end())
        return XP_E_INI_NO_ELEMENT;
    // Deletes the child with everything below it, so pointers obtained from Find into that subtree
    // become invalid.
    m_children.erase(it);
    return 0;
}

XpIniDict* XpIniDict::CreateRoot() {
    XpIniDict* root;
    try {
        root = new XpIniDict();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Marks a dictionary that no container owns; DeleteRoot deletes only those. Dictionaries made
    // by Create do not get the mark here.
    root->m_isRoot = 1;
    return root;  // the caller's, until DeleteRoot
}

void XpIniDict::DeleteRoot(XpIniDict* dict) {
    // A nested dictionary belongs to its container's unique_ptr, and deleting it here would free
    // it twice; it is left alone, as is null.
    if (dict && dict->m_isRoot)
        delete dict;
}

void XpIniDict::Clear() {
    // Deletes all the children but leaves the dictionary itself and its root mark, so it can be
    // filled again.
    m_children.clear();
}
