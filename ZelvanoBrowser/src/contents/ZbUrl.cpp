// URL rules of the browser: conversion between paths and URLs, and the
// scheme, parent and name of a URL.
#include "ZbUrl.h"

#include <string>
#include <string_view>

#include "XpFileOperation.h"

// Splits a URL as text into a parent and a name that join back into it, doubled final slashes
// aside. A final slash marks a folder and stays in its name; a scheme root has no parent and is
// its own name. Only ZbPathToUrl asks the disk. The null ends ZbUrlIsRoot's loop.
const char* const kUrlSchemeList[] = {"file://", nullptr};

namespace {

const char kFilePrefix[] = "file://";
constexpr size_t kFilePrefixLength = sizeof kFilePrefix - 1;

XpString Text(std::string_view text) { return XpString(std::string(text).c_str()); }

} // namespace

XpString ZbUrlToPath(const XpString& url) {
    const std::string_view text(url.c_str());
    if (text.compare(0, kFilePrefixLength, kFilePrefix) != 0 || text.size() <= kFilePrefixLength) return XpString();
    const char first = text[kFilePrefixLength];
    if (first != '/' && first != '~') return XpString();
    return XpString(url.c_str() + kFilePrefixLength);
}

XpString ZbPathToUrl(const XpString& path) {
    XpString url = kFilePrefix + path;
    // A folder already gone from the disk gets its slash only if the path brings it.
    if (!ZbUrlIsFolder(url) && XpIsDirectory(path)) ZbUrlAppendSlash(url);
    return url;
}

XpString ZbUrlGetScheme(const XpString& url) {
    const std::string_view text(url.c_str());
    const size_t at = text.find("://");
    return at == std::string_view::npos ? XpString() : Text(text.substr(0, at));
}

XpString ZbUrlGetParent(const XpString& url) {
    if (url.IsEmpty() || ZbUrlIsRoot(url)) return XpString();
    std::string_view text(url.c_str());
    if (text.back() == '/') text.remove_suffix(1);
    const size_t slash = text.rfind('/');
    return slash == std::string_view::npos ? XpString() : Text(text.substr(0, slash + 1));
}

XpString ZbUrlGetName(const XpString& url) {
    if (url.IsEmpty() || ZbUrlIsRoot(url)) return url;
    std::string_view text(url.c_str());
    const size_t scheme = text.find("://");
    if (scheme != std::string_view::npos) text.remove_prefix(scheme + 3);
    // The last non-empty piece between slashes.
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    if (text.empty()) return XpString("/");
    const size_t slash = text.rfind('/');
    XpString name = Text(slash == std::string_view::npos ? text : text.substr(slash + 1));
    if (ZbUrlIsFolder(url)) ZbUrlAppendSlash(name);
    return name;
}

int ZbUrlIsRoot(const XpString& url) {
    for (const char* const* root = kUrlSchemeList; *root != nullptr; ++root)
        if (url.CompareNoCase(*root) == 0) return 1;
    return 0;
}

int ZbUrlIsFolder(const XpString& url) {
    const int length = url.GetLength();
    return length > 0 && url[length - 1] == '/' ? 1 : 0;
}

void ZbUrlAppendSlash(XpString& url) { url += "/"; }
