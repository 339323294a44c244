// The browser test kit's file nodes, cells and stored tags.
#include "ZbCellTestKit.h"

#include "XpMemoryFile.h"
#include "XpTiffTagManager.h"

namespace zbtest {

namespace {

// Exif IFD pointer of IFD0.
constexpr uint16_t kExifIfdTag = 34665;

} // namespace

XpSharedPtr<ZbContents> FileNode(const std::string& name, int fileType) {
    // Being a function static, the folder is built on the first call, and the nodes of later calls
    // share that same parent.
    static const XpSharedPtr<ZbContents> folder(new ZbContentsComposite("file:///photos/", XpSharedPtr<ZbContents>()));
    XpSharedPtr<ZbContents> node(new ZbContentsItem(name.c_str(), folder));
    node->SetFileType(fileType);
    node->SetDisplayName(name.c_str());
    return node;
}

XpSharedPtr<ZbUIObject> Cell(const XpSharedPtr<ZbContents>& node) { return XpSharedPtr<ZbUIObject>(new ZbUIObject(node)); }

bool StoreTags(const XpSharedPtr<ZbContents>& node, tifffix::TiffBuilder& builder,
               const std::vector<tifffix::Entry>& ifd0, const std::vector<tifffix::Entry>& exif) {
    std::vector<tifffix::Entry> first = ifd0;
    // The Exif IFD goes into the builder first, because the value AddIFD returns for it is what
    // the pointer entry in IFD0 has to hold.
    first.push_back(builder.Long(kExifIfdTag, {builder.AddIFD(exif)}));
    builder.SetIFD0(builder.AddIFD(first));
    tifffix::Bytes bytes = builder.bytes();
    XpMemoryFile file(bytes.data(), static_cast<long long>(bytes.size()));
    XpSharedPtr<XpTiffTagManager> tags(new XpTiffTagManager);
    // A failed read returns before SetTags, so the node is left as it was. The file reads from
    // `bytes`, which is declared before it and so outlives it.
    if (!tags->Read(&file, XP_MAKERNOTE_DROP)) return false;
    node->SetTags(tags);
    return true;
}

} // namespace zbtest
