// Strings lookups: leaves, "Name" children of dictionaries, the two kinds of
// references, section fall-backs, formatting and the texts of result codes.
#include "ZfStringsManager.h"

#include <cstdio>
#include <cstring>

namespace {

// Must be tested before kRelativeReference, because a full reference also begins with "::".
const char kFullReference[] = "::/";
const char kRelativeReference[] = "::";
const char kNameChild[] = "Name";
const char kOtherEntry[] = "Other";

bool StartsWith(const XpString& text, const char* prefix) {
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The text of a string leaf; empty for anything else.
XpString LeafText(XpIniElement* element) {
    XpString text;
    if (element != nullptr && element->GetType() == XpIniElement::kString) element->GetString(&text);
    return text;
}

} // namespace

// The root can be null, so Load and Find test it before use.
ZfStringsManager::ZfStringsManager() : m_pRoot(XpIniDict::CreateRoot()) {}

ZfStringsManager::~ZfStringsManager() { XpIniDict::DeleteRoot(m_pRoot); }

int ZfStringsManager::Load(const char* path) {
    if (m_pRoot == nullptr) return XP_E_NO_MEMORY;
    int result = m_pRoot->Load(path != nullptr ? path : "");
    // A load that fails part-way must not leave half a tree behind.
    if (result != 0) m_pRoot->Clear();
    return result;
}

// The element belongs to the tree: callers must not delete it, and it must not be kept across a
// Load, which may clear the tree.
XpIniElement* ZfStringsManager::Find(const char* key) const {
    if (m_pRoot == nullptr || key == nullptr) return nullptr;
    return m_pRoot->Find(XpString(key));
}

// True for a dictionary or an empty leaf as well, so GetString can still return an empty text for
// the same key.
bool ZfStringsManager::HasString(const char* key) const { return Find(key) != nullptr; }

XpString ZfStringsManager::GetString(const char* key) const { return Lookup(key, 0); }

XpString ZfStringsManager::GetString(const char* section, const char* key) const {
    return LookupInSection(section, key, 0);
}

// A key that names a dictionary reads as that dictionary's "Name" leaf. Each reference followed
// raises depth by one, so references that form a circle end in an empty text instead of endless
// recursion.
XpString ZfStringsManager::Lookup(const char* key, int depth) const {
    if (depth > kMaxReferenceDepth) return XpString();
    XpIniElement* node = Find(key);
    XpString text;
    if (node != nullptr && node->GetType() == XpIniElement::kDict)
        text = LeafText(node->Find(XpString(kNameChild)));
    else
        text = LeafText(node);
    if (text.IsEmpty()) return text;

    if (StartsWith(text, kFullReference)) return Lookup(text.c_str() + 3, depth + 1);
    if (StartsWith(text, kRelativeReference)) {
        // Relative to the key's own dictionary; a top-level key has none and
        // keeps its text as it stands.
        XpString ownKey(key);
        // The last part of the key is cut off: "::D" found under "A/B/C" is looked up as D in
        // "A/B". If "A/B" is itself a dictionary and "::D" is its "Name", the section is "A".
        int slash = ownKey.ReverseFind('/');
        if (slash < 0) return text;
        return LookupInSection(ownKey.Left(slash).c_str(), text.c_str() + 2, depth + 1);
    }
    return text;
}

// Unlike Lookup, this falls back to the section's "Other" leaf when the key is missing, empty or
// not a string, and it does not read the "Name" of a child dictionary.
XpString ZfStringsManager::LookupInSection(const char* section, const char* key, int depth) const {
    if (depth > kMaxReferenceDepth) return XpString();
    XpIniElement* dict = Find(section);
    if (dict == nullptr || dict->GetType() != XpIniElement::kDict || key == nullptr) return XpString();
    XpString text = LeafText(dict->Find(XpString(key)));
    if (text.IsEmpty()) text = LeafText(dict->Find(XpString(kOtherEntry)));
    if (text.IsEmpty()) return text;

    if (StartsWith(text, kFullReference)) return Lookup(text.c_str() + 3, depth + 1);
    // The section is already the dictionary the text came from, so it is kept as it is.
    if (StartsWith(text, kRelativeReference)) return LookupInSection(section, text.c_str() + 2, depth + 1);
    return text;
}

XpString ZfStringsManager::GetFormattedString(const char* key, ...) const {
    va_list args;
    va_start(args, key);
    XpString result = GetFormattedStringV(key, args);
    va_end(args);
    return result;
}

XpString ZfStringsManager::GetFormattedStringV(const char* key, va_list args) const {
    XpString format = GetString(key);
    if (format.IsEmpty()) return format;
    // The format is always a text of the strings file, never outside text.
    char buffer[kMaxFormattedLength + 1] = {};
    // Cuts the text at kMaxFormattedLength bytes and uses up args, so a caller that may format
    // twice has to pass a copy each time.
    std::vsnprintf(buffer, sizeof buffer, format.c_str(), args);
    return XpString(buffer);
}

const char* ZfStringsManager::ErrorCategoryName(unsigned code) {
    // Bits 8 to 14 hold the category: 0x0105 gives 1, "File", while 0x4005 gives 0x40 and reaches
    // the status test below the switch.
    const unsigned category = (code >> 8) & 0x7F;
    switch (category) {
    case 0: return "Generic";
    case 1: return "File";
    case 2: return "Thread";
    case 4: return "Memory";
    case 5: return "Ini";
    case 6: return "DocumentRead";
    default: break;
    }
    // Status codes (0x4000 set) with nothing in bits 8 to 13 read as
    // document errors too.
    if (category > 6 && (code & 0x3F00) == 0) return "DocumentRead";
    // Category 3 ends here, for example; GetErrorStringV then uses the generic "Other" text,
    // without formatting it.
    return nullptr;
}

XpString ZfStringsManager::GetErrorString(unsigned code, ...) const {
    va_list args;
    va_start(args, code);
    XpString result = GetErrorStringV(code, args);
    va_end(args);
    return result;
}

XpString ZfStringsManager::GetErrorStringV(unsigned code, va_list args) const {
    const char* category = ErrorCategoryName(code);
    if (category == nullptr) return GetString("Errors/Generic", kOtherEntry);

    XpString prefix;
    prefix.Format("Errors/%s/", category);
    XpString key = prefix;
    // Only the low six bits number the text, so 0x0105 reads "Errors/File/5".
    key.AppendFormat("%u", code & 0x3F);

    va_list copy;
    // A number without an entry takes its category's "Other" text, formatted with the same
    // arguments.
    if (!HasString(key.c_str())) {
        va_copy(copy, args);
        XpString other = GetFormattedStringV((prefix + kOtherEntry).c_str(), copy);
        va_end(copy);
        return other;
    }
    va_copy(copy, args);
    XpString result = GetFormattedStringV(key.c_str(), copy);
    va_end(copy);
    // GetString has followed references already, but a top-level key keeps a relative one as text.
    // If "Errors/File/5" is "::/Top" and Top is "::Other", the result is still "::Other", and the
    // branch below reads "Errors/File/Other".
    if (StartsWith(result, kFullReference)) {
        va_copy(copy, args);
        result = GetFormattedStringV(result.c_str() + 3, copy);
        va_end(copy);
    } else if (StartsWith(result, kRelativeReference)) {
        va_copy(copy, args);
        result = GetFormattedStringV((prefix + (result.c_str() + 2)).c_str(), copy);
        va_end(copy);
    }
    return result;
}
