// ZbUIObject: one cell of the browser pane, the on-screen side of one file's
// contents node: the texts it shows in its own columns, its rectangle in
// view coordinates, its selected flag, the rectangles the last drawing pass
// filled for it, and a per-column cache of placed strings. PlacedString is
// one entry of that cache.
//
// Threads: the view model makes, lays out and selects cells on the
// browser's notification thread and the pane draws and hit-tests them on
// the main thread. The contents pointer and the own texts never change
// after construction and need no lock; bounds, selected flag and hit rects
// are plain members, written under the view model's cell lock or (the hit
// rects) by the drawing on the main thread, which also reads them; the
// placed strings have a lock of their own.
#pragma once

#include <map>
#include <vector>

#include "XpGeometry.h"
#include "XpSharedPtr.h"
#include "XpString.h"
#include "XpSyncObject.h"
#include "ZbContents.h"

// A text as the pane placed it in a column: the text, where it went and the
// size it took. Default: empty text, empty rect, 0 x 0.
class PlacedString {
public:
    PlacedString() = default;
    PlacedString(const XpString& text, const XpRect& rect, const XpSize& size)
        : m_text(text), m_rect(rect), m_size(size) {}
    virtual ~PlacedString() = default;
    PlacedString(const PlacedString&) = default;
    PlacedString& operator=(const PlacedString&) = default;

    XpString m_text;
    XpRect m_rect;
    XpSize m_size;
};

class ZbUIObject {
public:
    // A cell for the file; an empty pointer makes a cell without texts or
    // URL that no lookup matches. Stores the display name as the file-name
    // column's text and the localized type of a WJX, WJ2, JPEG or TIFF file
    // as the file-type column's text (empty for other files), once.
    explicit ZbUIObject(XpSharedPtr<ZbContents> contents);
    virtual ~ZbUIObject();
    ZbUIObject(const ZbUIObject&) = delete;
    ZbUIObject& operator=(const ZbUIObject&) = delete;

    // The file shown (one more reference), or an empty pointer.
    XpSharedPtr<ZbContents> GetContents() const { return m_pContents; }
    // The file's URL; empty without contents.
    XpString GetUrl() const;

    // The cell's rectangle in view coordinates; empty while the cell is
    // hidden (raw-only filter) and before the first layout.
    const XpRect& GetBounds() const { return m_bounds; }
    void SetBounds(const XpRect& bounds) { m_bounds = bounds; }

    // The cell layout's image, histogram and frame rectangles of the mode
    // laid out last, moved to this cell's top-left corner.
    XpRect GetImageRect() const;
    XpRect GetHistogramRect() const;
    XpRect GetFrameRect() const;

    void SetSelected(bool selected) { m_bSelected = selected; }
    bool IsSelected() const { return m_bSelected; }

    // The rectangles the last drawing pass filled or framed for this cell.
    void AddHitRect(const XpRect& rect) { m_hitRects.push_back(rect); }
    void ClearHitRects() { m_hitRects.clear(); }
    // With boundsOnly, or before the cell was drawn (no hit rects): whether
    // the bounds contain the point; otherwise whether a drawn part does.
    // Right and bottom edges are outside.
    bool HitTest(const XpPointTemplate<long>& point, bool boundsOnly) const;
    // Whether a drawn part overlaps the rect with positive area; false for a
    // cell not drawn, so a rubber band never catches it.
    bool IntersectsRect(const XpRect& rect) const;

    // A WJX or WJ2 file; false without contents.
    bool IsRaw() const;

    // The column's text: the cell's own (file name, file type), else the
    // text of the file's property of that id, else empty.
    XpString GetText(long columnId) const;

    // The placed-string cache: Set stores (or overwrites) the column's
    // entry; Get copies its text into `text` and is true only when an entry
    // exists whose rect equals `rect` (text untouched otherwise); the size is
    // 0 x 0 without an entry; Clear drops every entry (the file changed).
    void SetPlacedString(long columnId, const XpString& text, const XpRect& rect, const XpSize& size);
    bool GetPlacedString(XpString& text, long columnId, const XpRect& rect) const;
    XpSize GetPlacedStringSize(long columnId) const;
    void ClearPlacedStrings();

private:
    // A layout rectangle moved by the bounds' left and top.
    XpRect ToCell(XpRect rect) const;

    const XpSharedPtr<ZbContents> m_pContents;
    std::map<long, XpString> m_texts;
    bool m_bSelected;
    XpRect m_bounds;
    std::vector<XpRect> m_hitRects;
    std::map<long, PlacedString> m_placedStrings;
    mutable XpCriticalSection m_cs_placedStrings;  // guards m_placedStrings only
};
