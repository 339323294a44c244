// Browser cells: own texts, hit tests, layout rectangles moved to the cell
// and the placed-string cache.
#include "ZbUIObject.h"

#include "ZbUIObjectLayout.h"
#include "ZbViewTypes.h"
#include "ZfApplication.h"

namespace {

// The strings key of a file type's localized name; null for the types
// without one.
const char* TypeTextKey(int fileType) {
    switch (fileType) {
    case zbFileWjx: return "Strings/FileFilter/Wjx/Type";
    case zbFileWj2: return "Strings/FileFilter/Wj2/Type";
    case zbFileJpeg: return "Strings/FileFilter/Jpeg/Type";
    case zbFileTiff: return "Strings/FileFilter/Tiff/Type";
    default: return nullptr;
    }
}

} // namespace

// The name and type texts are taken once, here. GetText prefers them to the node's properties, so
// a later change of the node's name does not show in this cell. Without a node the cell has no
// texts.
ZbUIObject::ZbUIObject(XpSharedPtr<ZbContents> contents) : m_pContents(contents), m_bSelected(false) {
    if (m_pContents.get() == nullptr) return;
    m_texts[zbColumnFileName] = m_pContents->GetDisplayName();
    const char* typeKey = TypeTextKey(m_pContents->GetFileType());
    // The empty text is stored too, so GetText finds an entry and does not go on to ask the node
    // for a property.
    m_texts[zbColumnFileType] = typeKey != nullptr ? ZfGetString(typeKey) : XpString();
}

ZbUIObject::~ZbUIObject() = default;

XpString ZbUIObject::GetUrl() const { return m_pContents.get() != nullptr ? m_pContents->GetUrl() : XpString(); }

// Layout rectangles are relative to the cell's corner and shared by all cells, hence the copy.
// With bounds starting at (200, 100), a left top of (3, 3) becomes (203, 103).
XpRect ZbUIObject::ToCell(XpRect rect) const {
    rect.Offset(m_bounds.left, m_bounds.top);
    return rect;
}

XpRect ZbUIObject::GetImageRect() const { return ToCell(ZbUIObjectLayout::GetImageRect()); }

XpRect ZbUIObject::GetHistogramRect() const { return ToCell(ZbUIObjectLayout::GetHistogramRect()); }

XpRect ZbUIObject::GetFrameRect() const { return ToCell(ZbUIObjectLayout::GetFrameRect()); }

bool ZbUIObject::HitTest(const XpPointTemplate<long>& point, bool boundsOnly) const {
    // Until hit rectangles are set, the whole cell counts as hit.
    if (boundsOnly || m_hitRects.empty()) return m_bounds.Contains(point);
    for (const XpRect& rect : m_hitRects)
        if (rect.Contains(point)) return true;
    return false;
}

// Unlike HitTest, this does not fall back to the bounds: a cell without hit rectangles intersects
// nothing.
bool ZbUIObject::IntersectsRect(const XpRect& rect) const {
    for (const XpRect& hit : m_hitRects)
        if (hit.Intersects(rect)) return true;
    return false;
}

bool ZbUIObject::IsRaw() const { return m_pContents.get() != nullptr && m_pContents->IsRaw() != 0; }

// Own texts come first, then the node's property. A missing node or property gives an empty text,
// so callers cannot tell it from a text that is empty.
XpString ZbUIObject::GetText(long columnId) const {
    const std::map<long, XpString>::const_iterator own = m_texts.find(columnId);
    if (own != m_texts.end()) return own->second;
    if (m_pContents.get() == nullptr) return XpString();
    const XpSharedPtr<ZbPropertyBase> property = m_pContents->GetProperty(static_cast<int>(columnId));
    return property.get() != nullptr ? property->GetText() : XpString();
}

void ZbUIObject::SetPlacedString(long columnId, const XpString& text, const XpRect& rect, const XpSize& size) {
    XpSingleLock lock(&m_cs_placedStrings);
    // Creates the column's entry or reuses it, so one placement per column is kept and the latest
    // wins.
    PlacedString& entry = m_placedStrings[columnId];
    entry.m_text = text;
    entry.m_rect = rect;
    entry.m_size = size;
}

bool ZbUIObject::GetPlacedString(XpString& text, long columnId, const XpRect& rect) const {
    XpSingleLock lock(&m_cs_placedStrings);
    const std::map<long, PlacedString>::const_iterator entry = m_placedStrings.find(columnId);
    // The text was placed for one exact rectangle. After the column is moved or resized this is a
    // miss, text is left untouched and the caller has to place the string again.
    if (entry == m_placedStrings.end() || !(entry->second.m_rect == rect)) return false;
    text = entry->second.m_text;
    return true;
}

// The rectangle is not compared here, so the size may belong to an earlier placement; a column
// without an entry gives a default XpSize.
XpSize ZbUIObject::GetPlacedStringSize(long columnId) const {
    XpSingleLock lock(&m_cs_placedStrings);
    const std::map<long, PlacedString>::const_iterator entry = m_placedStrings.find(columnId);
    return entry != m_placedStrings.end() ? entry->second.m_size : XpSize();
}

void ZbUIObject::ClearPlacedStrings() {
    XpSingleLock lock(&m_cs_placedStrings);
    m_placedStrings.clear();
}
