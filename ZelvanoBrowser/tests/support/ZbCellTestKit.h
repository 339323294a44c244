// Test kit of the browser core: file nodes and cells as the view model
// makes them, and tags stored in a node the way the browser reads them from
// a file (a small TIFF structure read by the tag manager, then
// ZbContents::SetTags, which keeps the report view's columns only).
#pragma once

#include <string>
#include <vector>

#include "TiffFixtures.h"
#include "XpSharedPtr.h"
#include "ZbContents.h"
#include "ZbUIObject.h"

namespace zbtest {

// A file node named `name` in the folder "file:///photos/", of the given
// ZbFileType, with its display name set to the name.
XpSharedPtr<ZbContents> FileNode(const std::string& name, int fileType = zbFileJpeg);

// A cell for the node.
XpSharedPtr<ZbUIObject> Cell(const XpSharedPtr<ZbContents>& node);

// Stores the tags of a file whose IFD0 holds `ifd0` and whose Exif IFD
// holds `exif` (entries made with `builder`, which is used up). False when
// the tag manager could not read them.
[[nodiscard]] bool StoreTags(const XpSharedPtr<ZbContents>& node, tifffix::TiffBuilder& builder,
                             const std::vector<tifffix::Entry>& ifd0, const std::vector<tifffix::Entry>& exif);

} // namespace zbtest
