// How the browser pane orders its cells and finds one: the sort comparator
// ZbUIObjectCompareBinary, handed to a stable sort of the cell list, and the
// predicate ZbUIObjectCompareUnary, handed to a linear find over it.
//
// Sort keys (ZbColumnId) and what they compare:
//   3 file name       the node names, as the file list orders them
//                     (XpPathCompareNames: case ignored, digit runs by value)
//   4 file size       the file sizes
//   7 modified        the modification dates
//   33437, 34855, 37377 (F-number, ISO, shutter speed)
//                     the properties' numbers; a file without one counts 0
//   37380 (exposure bias)  the same; a file without one counts -1000
//   36867 (date taken)     the properties' dates; a file without one counts
//                          as the earliest date
//   any other key     the cells' column texts, byte by byte (strcmp)
// A number that is not a number (a damaged tag) counts as missing.
//
// For every key a pair involving an empty cell pointer or a cell without
// contents compares false both ways, so over cells with contents the
// comparator is a strict weak ordering. Equal values compare false both ways
// and there is no tie-break: callers sort stably.
#pragma once

#include "XpGeometry.h"
#include "XpSharedPtr.h"
#include "XpString.h"
#include "ZbUIObject.h"

class ZbUIObjectCompareBinary {
public:
    ZbUIObjectCompareBinary(int sortKey, bool ascending) : m_sortKey(sortKey), m_bAscending(ascending) {}
    virtual ~ZbUIObjectCompareBinary() = default;

    // True when a comes before b in the key's order (reversed when
    // descending).
    bool operator()(const XpSharedPtr<ZbUIObject>& a, const XpSharedPtr<ZbUIObject>& b) const;

private:
    int m_sortKey;
    bool m_bAscending;
};

class ZbUIObjectCompareUnary {
public:
    // Kind 3 finds by name, kind 5 by point; any other kind matches nothing.
    explicit ZbUIObjectCompareUnary(int kind) : m_kind(kind), m_bBoundsOnly(false) {}
    // Finds the cell whose node has exactly this name (case counts).
    explicit ZbUIObjectCompareUnary(const XpString& name) : m_kind(kFindByName), m_name(name), m_bBoundsOnly(false) {}
    // Finds the cell under the point (ZbUIObject::HitTest with boundsOnly).
    ZbUIObjectCompareUnary(const XpPointTemplate<long>& point, bool boundsOnly)
        : m_kind(kFindByPoint), m_point(point), m_bBoundsOnly(boundsOnly) {}
    virtual ~ZbUIObjectCompareUnary() = default;

    // False for an empty cell pointer and for a cell without contents.
    bool operator()(const XpSharedPtr<ZbUIObject>& cell) const;

    enum { kFindByName = 3, kFindByPoint = 5 };

private:
    int m_kind;
    XpString m_name;
    XpPointTemplate<long> m_point;
    bool m_bBoundsOnly;
};
