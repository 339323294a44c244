// The file types of the file-system data source, from a path alone: an
// existing folder is a folder; else the extension decides, case ignored.
#pragma once

#include "XpString.h"

// A ZbFileType: folder, WJX, WJ2, JPEG (.jpg, .jpeg, .jpe), TIFF (.tif,
// .tiff), else other.
int ZbGetFileType(const XpString& path);
// True for the image files the browser shows (WJX, WJ2, JPEG, TIFF).
bool ZbIsSupportedFileType(int type);
bool ZbIsSupportedFile(const XpString& path);
