// Path utilities that work on the text alone: split, join, names, display
// form and searching from a position.
#include "XpPathUtil.h"

#include <cstring>

// Cuts and joins paths as plain text with '/' as the separator, without asking the file system.
// XpPathSplit does the cutting; the folder, stem and extension getters pass null for the parts
// they do not want. The folder keeps its slash and the extension its dot: "/a/b.txt/" gives "/a/",
// "b" and ".txt".
void XpPathSplit(const XpString& path, XpString* folder, XpString* stem, XpString* extension) {
    XpString p = path;
    if (p.GetLength() >= 2 && p[p.GetLength() - 1] == '/') p = p.Left(p.GetLength() - 1);
    int slash = p.ReverseFind('/');
    int dot = p.ReverseFind('.');
    // A dot before the last slash belongs to a folder name: "a.b/c" has dot 1 and slash 3, so no
    // extension.
    if (dot < slash) dot = -1;
    int nameStart = slash + 1;
    if (folder) *folder = slash >= 0 ? p.Left(slash + 1) : XpString();
    if (stem) {
        int end = dot >= 0 ? dot : p.GetLength();
        *stem = p.Left(end).Right(end - nameStart);
    }
    if (extension) *extension = dot >= 0 ? p.Right(p.GetLength() - dot) : XpString();
}

XpString XpPathGetFolder(const XpString& path) {
    XpString folder;
    XpPathSplit(path, &folder, nullptr, nullptr);
    return folder;
}

XpString XpPathGetStem(const XpString& path) {
    XpString stem;
    XpPathSplit(path, nullptr, &stem, nullptr);
    return stem;
}

XpString XpPathGetExtension(const XpString& path) {
    XpString extension;
    XpPathSplit(path, nullptr, nullptr, &extension);
    return extension;
}

XpString XpPathGetFileName(const XpString& path) {
    // Unlike XpPathSplit this drops no trailing slash, so "a/b/" gives an empty name.
    int slash = path.ReverseFind('/');
    if (slash < 0) return path;
    return path.Right(path.GetLength() - slash - 1);
}

XpString XpPathAppend(const XpString& base, const XpString& name) {
    XpString result = base;
    // An empty base gets no slash, which would make a relative name absolute.
    if (!base.IsEmpty() && base[base.GetLength() - 1] != '/') result.Append("/");
    result.Append(name.c_str());
    return result;
}

bool XpPathIsValidName(const XpString& name) { return name.Find('/') < 0; }

XpString XpPathGetSeparator() { return XpString("/"); }
XpString XpPathGetHFSSeparator() { return XpString(":"); }

namespace {

// Swapping both ways makes this its own inverse, so both display conversions share it: "a:b/c"
// becomes "a/b:c" and back.
XpString SwapSeparators(const XpString& name) {
    XpString result(name.c_str()); // a buffer of our own before writing bytes
    for (int i = 0; i < result.GetLength(); ++i) {
        if (result[i] == '/') result[i] = ':';
        else if (result[i] == ':') result[i] = '/';
    }
    return result;
}

} // namespace

XpString XpPathToDisplayName(const XpString& name) { return SwapSeparators(name); }
XpString XpPathFromDisplayName(const XpString& name) { return SwapSeparators(name); }

int XpStringFindFrom(const XpString& text, int start, char c) {
    if (start < 0) start = 0;
    // strchr would match the terminating 0, so a search for 0 is refused.
    if (c == 0 || start >= text.GetLength()) return -1;
    const char* from = text.c_str() + start;
    const char* hit = strchr(from, c);
    return hit ? static_cast<int>(hit - text.c_str()) : -1;
}
