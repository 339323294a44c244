// The cell sort comparator and the cell lookup predicate.
#include "ZbUIObjectCompare.h"

#include <cmath>

#include "XpDateTime.h"
#include "XpPathUtil.h"
#include "ZbViewTypes.h"

namespace {

// What a tag column counts for a file without the tag.
constexpr double kMissingNumber = 0.0;
constexpr double kMissingExposureBias = -1000.0;

// A damaged tag can hold a value that is not a number, which compares with
// nothing; it counts as missing so that the order stays a strict weak one.
double NumberOf(const ZbContents& contents, int key, double missing) {
    const XpSharedPtr<ZbPropertyBase> property = contents.GetProperty(key);
    if (property.get() == nullptr) return missing;
    const double value = property->GetDouble();
    return std::isnan(value) ? missing : value;
}

// The earliest instant (day count 0) for a file without the date.
XpDateTime DateOf(const ZbContents& contents, int key) {
    const XpSharedPtr<ZbPropertyBase> property = contents.GetProperty(key);
    return property.get() != nullptr ? property->GetDateTime() : XpDateTime();
}

template <class T>
bool Before(const T& a, const T& b, bool ascending) {
    return ascending ? a < b : b < a;
}

} // namespace

bool ZbUIObjectCompareBinary::operator()(const XpSharedPtr<ZbUIObject>& a, const XpSharedPtr<ZbUIObject>& b) const {
    if (a.get() == nullptr || b.get() == nullptr) return false;
    const XpSharedPtr<ZbContents> ca = a->GetContents();
    const XpSharedPtr<ZbContents> cb = b->GetContents();
    if (ca.get() == nullptr || cb.get() == nullptr) return false;

    switch (m_sortKey) {
    case zbColumnFileName:
        return m_bAscending ? XpPathCompareNames(cb->GetName(), ca->GetName()) > 0
                            : XpPathCompareNames(ca->GetName(), cb->GetName()) > 0;
    case zbColumnFileSize: return Before(ca->GetFileSize(), cb->GetFileSize(), m_bAscending);
    case zbColumnModificationDate:
        return Before(ca->GetModificationTime(), cb->GetModificationTime(), m_bAscending);
    case zbColumnFNumber:
    case zbColumnIsoSpeed:
    case zbColumnShutterSpeed:
        return Before(NumberOf(*ca, m_sortKey, kMissingNumber), NumberOf(*cb, m_sortKey, kMissingNumber),
                      m_bAscending);
    case zbColumnExposureBias:
        return Before(NumberOf(*ca, m_sortKey, kMissingExposureBias), NumberOf(*cb, m_sortKey, kMissingExposureBias),
                      m_bAscending);
    case zbColumnDateTimeOriginal: return Before(DateOf(*ca, m_sortKey), DateOf(*cb, m_sortKey), m_bAscending);
    default: {
        const XpString ta = a->GetText(m_sortKey);
        const XpString tb = b->GetText(m_sortKey);
        return m_bAscending ? ta.Compare(tb) < 0 : tb.Compare(ta) < 0;
    }
    }
}

bool ZbUIObjectCompareUnary::operator()(const XpSharedPtr<ZbUIObject>& cell) const {
    if (cell.get() == nullptr) return false;
    const XpSharedPtr<ZbContents> contents = cell->GetContents();
    if (contents.get() == nullptr) return false;
    switch (m_kind) {
    case kFindByName: return m_name.Compare(contents->GetName()) == 0;
    case kFindByPoint: return cell->HitTest(m_point, m_bBoundsOnly);
    default: return false;
    }
}
