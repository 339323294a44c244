// The strings manager: every user-visible text of the system lives in the
// strings file ("Strings.xml", a property list) under a '/'-separated key.
// The manager holds that tree and answers lookups by full key, by section
// and key (with the section's "Other" entry as fall-back), with printf-style
// formatting, and for result codes.
//
// A value may refer to another one instead of holding a text: "::/" and a
// full key, or "::" and a key relative to a dictionary that depends on the
// lookup. References are followed at most 16 deep; a deeper chain (a cycle
// in the file) gives an empty text.
//
// The tree is filled once, before other threads use it, and only read
// afterwards: lookups take no lock. A missing key never fails; it gives an
// empty text.
#pragma once

#include <cstdarg>

#include "XpIniElement.h"
#include "XpString.h"

class ZfStringsManager {
public:
    // Reference depth beyond which a lookup gives up.
    static constexpr int kMaxReferenceDepth = 16;
    // Formatted texts are cut to this many bytes.
    static constexpr int kMaxFormattedLength = 1023;

    // An empty tree.
    ZfStringsManager();
    virtual ~ZfStringsManager();

    // Replaces the tree with the file's content: 0, or the tree's load code
    // (the tree is then empty).
    [[nodiscard]] int Load(const char* path);

    // True when the key names a node of any type.
    bool HasString(const char* key) const;

    // The text of one key: a string leaf's text, or a dictionary's string
    // child "Name"; references resolved. Empty when there is none.
    XpString GetString(const char* key) const;

    // The text of a key inside a section dictionary, else the section's
    // "Other" entry; references resolved. Empty when neither exists.
    XpString GetString(const char* section, const char* key) const;

    // The one-key text used as a printf format with the arguments, cut to
    // 1023 bytes; empty (arguments unused) when the key has no text.
    XpString GetFormattedString(const char* key, ...) const;
    XpString GetFormattedStringV(const char* key, va_list args) const;

    // The text of a result code: "Errors/<category>/<low six bits>"
    // formatted with the arguments, else the category's "Other"; a code
    // without a category name gives "Errors/Generic"'s "Other", unformatted.
    XpString GetErrorString(unsigned code, ...) const;
    XpString GetErrorStringV(unsigned code, va_list args) const;

    // The category name of a code's bits 8 to 14; null when it has none.
    static const char* ErrorCategoryName(unsigned code);

    ZfStringsManager(const ZfStringsManager&) = delete;
    ZfStringsManager& operator=(const ZfStringsManager&) = delete;

private:
    XpString Lookup(const char* key, int depth) const;
    XpString LookupInSection(const char* section, const char* key, int depth) const;
    XpIniElement* Find(const char* key) const;

    XpIniDict* m_pRoot;
};
