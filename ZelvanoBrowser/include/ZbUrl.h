// The browser's URLs: "file://" followed by the POSIX path, byte for byte
// (nothing escaped), with a "/" at the end of every folder's URL. A node's
// name is the last component of its URL ("a.jpg", "Users/"); the root URL
// "file://" is its own name and "file:///" is named "/".
//
// Free functions: none takes a lock or fails; each returns a new string and
// leaves its argument alone (ZbUrlAppendSlash aside). Unsuitable input gives
// the empty string or the input unchanged, as each one says.
#pragma once

#include "XpString.h"

// The root URL of every served scheme, ended by a null entry.
extern const char* const kUrlSchemeList[];

// The path after "file://" when the URL starts with it and the path starts
// with "/" or "~"; otherwise "" (the root URL, "file:/x", "file://x", "/x").
XpString ZbUrlToPath(const XpString& url);
// "file://" followed by the path, with a "/" added when the path is an
// existing folder and does not end with one.
XpString ZbPathToUrl(const XpString& path);
// The text before the first "://"; "" when there is none.
XpString ZbUrlGetScheme(const XpString& url);
// The URL of the folder holding the URL's node: one trailing "/" dropped, then
// everything up to and including the last "/"; "" for "", for a root URL and
// for a text without "/". "file:///" gives "file://".
XpString ZbUrlGetParent(const XpString& url);
// The last non-empty component after "://" (of the whole text when there is
// no "://"), with a "/" for a folder URL; "/" when there is no component
// ("file:///"); "" and a root URL come back unchanged.
XpString ZbUrlGetName(const XpString& url);
// 1 when the URL is an entry of kUrlSchemeList, ignoring case, else 0.
int ZbUrlIsRoot(const XpString& url);
// 1 when the URL ends with "/", else 0.
int ZbUrlIsFolder(const XpString& url);
// Appends "/" to the string, whatever it ends with.
void ZbUrlAppendSlash(XpString& url);
