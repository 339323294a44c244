// Contents nodes: the members and their getters and setters under the node's
// lock, the copy-on-write children sets of a folder, the report-column
// properties read from a file's tag set, and the tag and date properties.
#include "ZbContents.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "XpTiffTagData.h"
#include "XpTiffTagManager.h"
#include "ZbContentsVisitor.h"
#include "ZbViewTypes.h"
#include "ZfTagFormatter.h"

namespace {

const char* const kExifDateFormat = "%04d:%02d:%02d %02d:%02d:%02d";

// Truncates toward 0 into I, clamped to I's range; not-a-number gives 0.
template <class I>
I TruncateClamped(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    // The largest 64-bit value is not a double; every double at or above
    // 2^63 is out of range.
    if (value >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    return static_cast<I>(value);
}

XpSharedPtr<ZbPropertyBase> TagProperty(const XpString& text, double value) {
    return XpSharedPtr<ZbPropertyBase>(new ZbPropertyTiffTag(text, value));
}

} // namespace

// ---- properties

int ZbPropertyTiffTag::GetInt() const { return TruncateClamped<int>(m_value); }

int64_t ZbPropertyTiffTag::GetInt64() const { return TruncateClamped<int64_t>(m_value); }

// ---- ZbContents

namespace {
XpString ComposeUrl(const XpString& name, const XpSharedPtr<ZbContents>& parent) {
    return parent.get() != nullptr ? parent->GetUrl() + name : name;
}
} // namespace

ZbContents::ZbContents(const XpString& name, const XpSharedPtr<ZbContents>& parent)
    : m_nameKey(NameKey(name.c_str())),
      m_pParent(parent),
      m_url(ComposeUrl(name, parent)),
      m_name(name),
      m_fileSize(0),
      m_fileType(zbFileOther) {}

ZbContents::~ZbContents() {}

XpString ZbContents::GetUrl() const { return m_url; }

XpString ZbContents::GetName() const { return m_name; }

XpSharedPtr<ZbContents> ZbContents::GetParent() const { return m_pParent.Promote(); }

XpSharedPtr<ZbContents> ZbContents::GetSharedSelf() const {
    XpSharedPtr<ZbContents> parent = GetParent();
    if (parent.get() == nullptr) return XpSharedPtr<ZbContents>();
    return parent->FindChild(m_name);
}

XpSharedPtr<ZbContents> ZbContents::FindChild(const XpString&) const { return XpSharedPtr<ZbContents>(); }

ZbContentsSetPtr ZbContents::GetChildren() const { return ZbContentsSetPtr(); }

int ZbContents::AddChild(const XpSharedPtr<ZbContents>&) { return ZB_E_NOT_SUPPORTED; }

int ZbContents::RemoveChild(const XpSharedPtr<ZbContents>&) { return ZB_E_NOT_SUPPORTED; }

int ZbContents::ClearChildren() { return ZB_E_NOT_SUPPORTED; }

XpString ZbContents::GetPath() const {
    XpSingleLock lock(&m_cs);
    return m_path;
}

void ZbContents::SetPath(const XpString& path) {
    XpSingleLock lock(&m_cs);
    m_path = path;
}

XpString ZbContents::GetDisplayName() const {
    XpSingleLock lock(&m_cs);
    return m_displayName;
}

void ZbContents::SetDisplayName(const XpString& name) {
    XpSingleLock lock(&m_cs);
    m_displayName = name;
}

int64_t ZbContents::GetFileSize() const {
    XpSingleLock lock(&m_cs);
    return m_fileSize;
}

void ZbContents::SetFileSize(int64_t size) {
    XpSingleLock lock(&m_cs);
    m_fileSize = size;
}

XpDateTime ZbContents::GetModificationTime() const {
    XpSingleLock lock(&m_cs);
    return m_modificationTime;
}

void ZbContents::SetModificationTime(const XpDateTime& time) {
    XpSharedPtr<ZbPropertyBase> property(new ZbPropertyDateTime(time, time.FormatDateTime()));
    XpSingleLock lock(&m_cs);
    m_modificationTime = time;
    m_properties[zbColumnModificationDate] = property;
}

XpFileStamp ZbContents::GetFileStamp() const {
    XpSingleLock lock(&m_cs);
    return m_fileStamp;
}

void ZbContents::SetFileStamp(const XpFileStamp& stamp) {
    XpSingleLock lock(&m_cs);
    m_fileStamp = stamp;
}

int ZbContents::GetFileType() const {
    XpSingleLock lock(&m_cs);
    return m_fileType;
}

void ZbContents::SetFileType(int type) {
    XpSingleLock lock(&m_cs);
    m_fileType = type;
}

int ZbContents::IsRaw() const {
    XpSingleLock lock(&m_cs);
    return m_fileType == zbFileWjx || m_fileType == zbFileWj2 ? 1 : 0;
}

XpSharedPtr<XpPixmapBase> ZbContents::GetThumbnail() const {
    XpSingleLock lock(&m_cs);
    return m_pThumbnail;
}

void ZbContents::SetThumbnail(const XpSharedPtr<XpPixmapBase>& thumbnail) {
    XpSharedPtr<XpPixmapBase> old;
    XpSingleLock lock(&m_cs);
    old = m_pThumbnail;  // released after the lock: a pixmap's end may be slow
    m_pThumbnail = thumbnail;
}

XpSharedPtr<XpPixmapBase> ZbContents::GetLargeImage() const {
    XpSingleLock lock(&m_cs);
    return m_pLargeImage;
}

void ZbContents::SetLargeImage(const XpSharedPtr<XpPixmapBase>& image) {
    XpSharedPtr<XpPixmapBase> old;
    XpSingleLock lock(&m_cs);
    old = m_pLargeImage;
    m_pLargeImage = image;
}

void ZbContents::ClearImages() {
    XpSharedPtr<XpPixmapBase> oldThumbnail, oldLarge;
    XpSingleLock lock(&m_cs);
    oldThumbnail = m_pThumbnail;
    oldLarge = m_pLargeImage;
    m_pThumbnail = XpSharedPtr<XpPixmapBase>();
    m_pLargeImage = XpSharedPtr<XpPixmapBase>();
}

XpHistogram ZbContents::GetHistogram() const {
    XpSingleLock lock(&m_cs);
    return m_histogram;
}

void ZbContents::SetHistogram(const XpHistogram& histogram) {
    XpSingleLock lock(&m_cs);
    m_histogram = histogram;
}

XpSharedPtr<XpPixmapBase> ZbContents::GetHistogramImage(const XpSize& size) const {
    const XpHistogram histogram = GetHistogram();
    return XpSharedPtr<XpPixmapBase>(XpCreateHistogramPixmap(histogram, size));
}

XpSharedPtr<ZbPropertyBase> ZbContents::GetProperty(int id) const {
    XpSingleLock lock(&m_cs);
    auto found = m_properties.find(id);
    return found != m_properties.end() ? found->second : XpSharedPtr<ZbPropertyBase>();
}

void ZbContents::SetTags(const XpSharedPtr<XpTiffTagManager>& tags) {
    if (tags.get() == nullptr) return;
    // The properties are made without the lock (the formatter reads the
    // strings tree) and stored together under it.
    const ZfTagFormatter formatter(tags);
    std::vector<std::pair<long, XpSharedPtr<ZbPropertyBase>>> found;
    for (int id : ZbGetReportColumnIds()) {
        if (id == zbColumnShutterSpeed) {
            // Stored even when the file has neither tag (0 and no text).
            if (tags->FindTag(zbColumnShutterSpeed, true) != nullptr) {
                const double apex = formatter.GetNumber(zbColumnShutterSpeed);
                found.emplace_back(id, TagProperty(formatter.FormatTag(zbColumnShutterSpeed), 1.0 / std::exp2(apex)));
            } else {
                found.emplace_back(id, TagProperty(formatter.FormatTag(XP_TIFF_TAG_EXPOSURE_TIME),
                                                   formatter.GetNumber(XP_TIFF_TAG_EXPOSURE_TIME)));
            }
            continue;
        }
        if (id < 0 || id > 0xFFFF) continue;  // no tag has such a number
        // The tag search looks into the sub-directories, where GPS tag 7 (the
        // time stamp) would take the place of the modification date.
        if (ZbIsOwnColumn(id)) continue;
        XpTiffTagDataBase* tag = tags->FindTag(id, true);
        if (tag == nullptr) continue;
        if (id == zbColumnDateTimeOriginal) {
            XpDateTime taken;
            if (taken.Parse(tag->GetValueText(0), kExifDateFormat) == 0) continue;
            found.emplace_back(id, XpSharedPtr<ZbPropertyBase>(new ZbPropertyDateTime(taken, taken.FormatDateTime())));
        } else if (id == zbColumnFlash) {
            // The second text is the flash mode.
            std::vector<XpString> texts;
            formatter.FormatFlash(zbColumnFlash, texts);
            found.emplace_back(id, TagProperty(texts.size() >= 2 ? texts[1] : XpString(), formatter.GetNumber(id)));
        } else {
            found.emplace_back(id, TagProperty(formatter.FormatTag(id), formatter.GetNumber(id)));
        }
    }

    std::vector<XpSharedPtr<ZbPropertyBase>> replaced;
    replaced.reserve(found.size());
    XpSingleLock lock(&m_cs);
    for (auto& entry : found) {
        XpSharedPtr<ZbPropertyBase>& slot = m_properties[entry.first];
        replaced.push_back(slot);
        slot = entry.second;
    }
}

// ---- ZbContentsItem

void ZbContentsItem::Accept(ZbContentsVisitor& visitor) { visitor.Visit(GetSharedSelf()); }

// ---- ZbContentsComposite

ZbContentsComposite::ZbContentsComposite(const XpString& name, const XpSharedPtr<ZbContents>& parent)
    : ZbContents(name, parent), m_pChildren(new ZbContentsSet), m_childrenHandedOut(false) {}

ZbContentsComposite::~ZbContentsComposite() {}

XpSharedPtr<ZbContents> ZbContentsComposite::FindChild(const XpString& name) const {
    const ZbContentsSetPtr children = GetChildren();
    auto found = children->find(std::string_view(name.c_str()));
    if (found == children->end()) return XpSharedPtr<ZbContents>();
    return *found;
}

ZbContentsSetPtr ZbContentsComposite::GetChildren() const {
    XpSingleLock lock(&m_cs);
    m_childrenHandedOut = true;
    return XpStaticPtrCast<const ZbContentsSet>(m_pChildren);
}

ZbContentsSet& ZbContentsComposite::WritableChildren() {
    // Every other holder got its pointer through GetChildren under m_cs,
    // which this thread holds now: a set never handed out has no other
    // holder, and a count of 1 stays 1 until this thread lets go.
    if (m_childrenHandedOut) {
        if (m_pChildren.UseCount() != 1) m_pChildren = XpSharedPtr<ZbContentsSet>(new ZbContentsSet(*m_pChildren));
        m_childrenHandedOut = false;
    }
    return *m_pChildren;
}

int ZbContentsComposite::AddChild(const XpSharedPtr<ZbContents>& child) {
    if (child.get() == nullptr) return ZB_E_BAD_ARGUMENT;
    XpSingleLock lock(&m_cs);
    // The place is found in the current set, so a name already there costs
    // no copy of a shared set; the element is made in its place from the
    // child itself (one new reference, no temporary element).
    auto at = m_pChildren->lower_bound(child);
    if (at != m_pChildren->end() && !LessContents()(child, *at)) return ZB_E_CHILD_EXISTS;
    const ZbContentsSet* before = m_pChildren.get();
    ZbContentsSet& children = WritableChildren();
    if (&children != before) at = children.lower_bound(child);
    children.emplace_hint(at, child);
    return ZB_OK;
}

int ZbContentsComposite::RemoveChild(const XpSharedPtr<ZbContents>& child) {
    if (child.get() == nullptr) return ZB_E_BAD_ARGUMENT;
    XpSharedPtr<ZbContents> removed;  // released after the lock, with its subtree
    XpSingleLock lock(&m_cs);
    if (m_pChildren->count(child) == 0) return ZB_OK;
    ZbContentsSet& children = WritableChildren();
    auto found = children.find(child);
    removed = *found;
    children.erase(found);
    return ZB_OK;
}

int ZbContentsComposite::ClearChildren() {
    XpSharedPtr<ZbContentsSet> fresh(new ZbContentsSet);
    XpSharedPtr<ZbContentsSet> old;  // released after the lock
    XpSingleLock lock(&m_cs);
    old = m_pChildren;
    m_pChildren = fresh;
    m_childrenHandedOut = false;
    return ZB_OK;
}

void ZbContentsComposite::Accept(ZbContentsVisitor& visitor) { visitor.Visit(GetSharedSelf()); }
