// TIFF IFDs: the owned tag list with its look-ups, typed getters and adders,
// the pointer tag that owns sub-IFDs, and the entry factory. Every size and
// offset taken from a file is checked in 64 bits against the file's size
// before anything is allocated for it.
#include "XpTiffTagIFD.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

// Keeps TIFF tags in an owned list and gives typed access to them, sizes for writing and deep
// copies. File entries come in through XpTiffTagValueFits and XpCreateTiffTagData, which picks a
// tag class by type code; program values come in through the adders, which build a tag and pass it
// to Add. A pointer tag holds raw offsets and the sub-IFDs side by side, and Sort brings the two
// into step through UpdateCount, so it must run before GetWrittenSize. Add and AddIFD take
// ownership of raw pointers; Clone and the factory hand it out.
bool XpTiffIsIFDPointerTag(int tag) {
    return tag == XP_TIFF_TAG_SUBIFDS || tag == XP_TIFF_TAG_EXIF_IFD || tag == XP_TIFF_TAG_GPS_IFD ||
           tag == XP_TIFF_TAG_INTEROP_IFD;
}

int XpTiffTypeElementSize(int type) {
    switch (type) {
    case XP_TIFF_BYTE:
    case XP_TIFF_ASCII:
    case XP_TIFF_SBYTE:
    case XP_TIFF_UNDEFINED:
        return 1;
    case XP_TIFF_SHORT:
    case XP_TIFF_SSHORT:
        return 2;
    case XP_TIFF_LONG:
    case XP_TIFF_SLONG:
    case XP_TIFF_FLOAT:
        return 4;
    case XP_TIFF_RATIONAL:
    case XP_TIFF_SRATIONAL:
    case XP_TIFF_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// ---- XpTiffTagIFD ----

XpTiffTagIFD::~XpTiffTagIFD() { Clear(); }

// Takes ownership of tag on entry, even when it then fails. A tag whose number is already present
// replaces the old one in place, which destroys the old object and leaves earlier pointers to it
// dangling. Number 0 is exempt, so several such tags can stand side by side.
int XpTiffTagIFD::Add(XpTiffTagDataBase* tag) {
    if (!tag) return -1;
    std::unique_ptr<XpTiffTagDataBase> owned(tag);
    if (tag->GetTag() != 0) {
        for (std::unique_ptr<XpTiffTagDataBase>& slot : m_tags) {
            if (slot->GetTag() != tag->GetTag()) continue;
            // Moving the same pointer into its own slot would delete the object and keep its
            // address, so ownership is just released here.
            if (slot.get() == tag)
                (void)owned.release();  // already held here
            else
                slot = std::move(owned);
            return static_cast<int>(m_tags.size()) - 1;
        }
    }
    try {
        m_tags.push_back(std::move(owned));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return static_cast<int>(m_tags.size()) - 1;
}

void XpTiffTagIFD::RemoveAt(unsigned index) {
    if (index >= m_tags.size()) return;
    m_tags.erase(m_tags.begin() + index);
}

void XpTiffTagIFD::Clear() {
    m_tags.clear();
}

XpTiffTagDataBase* XpTiffTagIFD::GetAt(unsigned index) const {
    return index < m_tags.size() ? m_tags[index].get() : nullptr;
}

// Walks depth first in list order: a tag is compared before its sub-IFDs are entered, and those
// are searched before the next tag. A match inside an early pointer tag therefore wins over one
// later in this list. The result stays owned by its IFD.
XpTiffTagDataBase* XpTiffTagIFD::FindTag(int tag, bool recursive) const {
    for (const std::unique_ptr<XpTiffTagDataBase>& t : m_tags) {
        if (t->GetTag() == tag) return t.get();
        if (recursive && t->GetType() == XP_TIFF_IFD_POINTER) {
            XpTiffTagDataBase* found = static_cast<XpTiffTagDataIFD*>(t.get())->FindTag(tag, true);
            if (found) return found;
        }
    }
    return nullptr;
}

// Orders this level by tag number and refreshes the counts of its pointer tags. Sub-IFDs are not
// sorted here; SortTree in the manager does that. Tags sharing number 0 may change places, since
// std::sort is not stable.
void XpTiffTagIFD::Sort() {
    std::sort(m_tags.begin(), m_tags.end(),
              [](const std::unique_ptr<XpTiffTagDataBase>& a, const std::unique_ptr<XpTiffTagDataBase>& b) {
                  return a->GetTag() < b->GetTag();
              });
    for (const std::unique_ptr<XpTiffTagDataBase>& t : m_tags) {
        if (t->GetType() == XP_TIFF_IFD_POINTER) static_cast<XpTiffTagDataIFD*>(t.get())->UpdateCount();
    }
}

XpTiffTagIFD* XpTiffTagIFD::Clone() const {
    std::unique_ptr<XpTiffTagIFD> copy;
    try {
        copy.reset(new XpTiffTagIFD);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (const std::unique_ptr<XpTiffTagDataBase>& t : m_tags) {
        XpTiffTagDataBase* c = t->Clone();
        // Add owns c from here on even when it fails, so the early return leaks nothing.
        if (!c || copy->Add(c) < 0)
            return nullptr;
    }
    return copy.release();  // the caller's
}

// Counts 2 bytes for the entry count, 12 per entry and 4 for the next-IFD offset, then the values
// too long for an entry. Two entries, one with a 5-byte value, take 6 + 24 + 6 = 36 bytes.
// WriteIFD derives offsets from this figure, so both must follow the same layout.
int XpTiffTagIFD::GetWrittenSize(bool recursive) const {
    long long size = 6 + 12 * static_cast<long long>(m_tags.size());
    for (const std::unique_ptr<XpTiffTagDataBase>& t : m_tags) {
        long long bytes = t->GetByteSize64();
        // Rounds an odd length up, 5 to 6, which keeps the following offset even.
        if (bytes > 4) size += (bytes + 1) & ~1ll;
        if (recursive && t->GetType() == XP_TIFF_IFD_POINTER) {
            const XpTiffTagDataIFD* p = static_cast<const XpTiffTagDataIFD*>(t.get());
            for (unsigned i = 0; i < p->GetIFDCount(); ++i) size += p->GetIFD(i)->GetWrittenSize(true);
        }
    }
    return size > 0x7FFFFFFFll ? 0x7FFFFFFF : static_cast<int>(size);
}

void XpTiffTagIFD::Dump() const {
    for (const std::unique_ptr<XpTiffTagDataBase>& t : m_tags) t->Dump();
}

namespace {

// The tag when its type is exactly `type`.
template <class Data>
const Data* Typed(const XpTiffTagIFD& ifd, int tag, bool recursive, int type) {
    // FindTag stops at the first tag with this number. If that one has another type the answer is
    // null, even if a later IFD holds the wanted type.
    XpTiffTagDataBase* t = ifd.FindTag(tag, recursive);
    if (!t || t->GetType() != type) return nullptr;
    return static_cast<const Data*>(t);
}

} // namespace

// Returns 0 for a missing tag and for one of another type: GetLong does not see a value stored as
// SHORT. The other numeric getters work alike, so telling a stored 0 from an absent tag takes
// FindTag.
uint8_t XpTiffTagIFD::GetByte(int tag, bool recursive, int index) const {
    const XpTiffTagDataByte* t = Typed<XpTiffTagDataByte>(*this, tag, recursive, XP_TIFF_BYTE);
    return t && t->GetElements() ? t->GetElements()[index] : 0;
}

XpString XpTiffTagIFD::GetAscii(int tag, bool recursive) const {
    const XpTiffTagDataAscii* t = Typed<XpTiffTagDataAscii>(*this, tag, recursive, XP_TIFF_ASCII);
    return t && t->GetElements() ? XpString(t->GetElements()) : XpString();
}

uint16_t XpTiffTagIFD::GetShort(int tag, bool recursive, int index) const {
    const XpTiffTagDataShort* t = Typed<XpTiffTagDataShort>(*this, tag, recursive, XP_TIFF_SHORT);
    return t && t->GetElements() ? t->GetElements()[index] : 0;
}

uint32_t XpTiffTagIFD::GetLong(int tag, bool recursive, int index) const {
    const XpTiffTagDataLong* t = Typed<XpTiffTagDataLong>(*this, tag, recursive, XP_TIFF_LONG);
    return t && t->GetElements() ? t->GetElements()[index] : 0;
}

double XpTiffTagIFD::GetRational(int tag, bool recursive, int index) const {
    const XpTiffTagDataRational* t = Typed<XpTiffTagDataRational>(*this, tag, recursive, XP_TIFF_RATIONAL);
    if (!t || !t->GetElements()) return 0;
    const XpTiffRational& r = t->GetElements()[index];
    return static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
}

int32_t XpTiffTagIFD::GetSLong(int tag, bool recursive, int index) const {
    const XpTiffTagDataSLong* t = Typed<XpTiffTagDataSLong>(*this, tag, recursive, XP_TIFF_SLONG);
    return t && t->GetElements() ? t->GetElements()[index] : 0;
}

double XpTiffTagIFD::GetSRational(int tag, bool recursive, int index) const {
    const XpTiffTagDataSRational* t = Typed<XpTiffTagDataSRational>(*this, tag, recursive, XP_TIFF_SRATIONAL);
    if (!t || !t->GetElements()) return 0;
    const XpTiffSRational& r = t->GetElements()[index];
    return static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
}

float XpTiffTagIFD::GetFloat(int tag, bool recursive, int index) const {
    const XpTiffTagDataFloat* t = Typed<XpTiffTagDataFloat>(*this, tag, recursive, XP_TIFF_FLOAT);
    return t && t->GetElements() ? t->GetElements()[index] : 0;
}

double XpTiffTagIFD::GetDouble(int tag, bool recursive, int index) const {
    const XpTiffTagDataDouble* t = Typed<XpTiffTagDataDouble>(*this, tag, recursive, XP_TIFF_DOUBLE);
    return t && t->GetElements() ? t->GetElements()[index] : 0;
}

namespace {

// A one-element tag of class Data holding `value`, handed to Add.
template <class Data, class V>
int AddOne(XpTiffTagIFD* ifd, int tag, const V& value) {
    Data* t = Data::New(static_cast<uint16_t>(tag), 1);
    if (!t) return -1;
    t->GetElements()[0] = value;
    return ifd->Add(t);
}

} // namespace

int XpTiffTagIFD::AddByte(int tag, uint8_t value) { return AddOne<XpTiffTagDataByte>(this, tag, value); }
int XpTiffTagIFD::AddShort(int tag, uint16_t value) { return AddOne<XpTiffTagDataShort>(this, tag, value); }
int XpTiffTagIFD::AddLong(int tag, uint32_t value) { return AddOne<XpTiffTagDataLong>(this, tag, value); }
int XpTiffTagIFD::AddSLong(int tag, int32_t value) { return AddOne<XpTiffTagDataSLong>(this, tag, value); }
int XpTiffTagIFD::AddFloat(int tag, float value) { return AddOne<XpTiffTagDataFloat>(this, tag, value); }
int XpTiffTagIFD::AddDouble(int tag, double value) { return AddOne<XpTiffTagDataDouble>(this, tag, value); }

int XpTiffTagIFD::AddRational(int tag, uint32_t numerator, uint32_t denominator) {
    return AddOne<XpTiffTagDataRational>(this, tag, XpTiffRational{numerator, denominator});
}

int XpTiffTagIFD::AddSRational(int tag, int32_t numerator, int32_t denominator) {
    return AddOne<XpTiffTagDataSRational>(this, tag, XpTiffSRational{numerator, denominator});
}

// Null text counts as an empty string. A negative length means measure the text and include its
// terminator, so "abc" makes 4 elements. Otherwise length elements are stored, and strncpy fills
// up a shorter text with zeros.
int XpTiffTagIFD::AddAscii(int tag, const char* text, int length) {
    if (!text) text = "";
    if (length < 0) length = static_cast<int>(std::strlen(text)) + 1;
    XpTiffTagDataAscii* t = XpTiffTagDataAscii::New(static_cast<uint16_t>(tag), static_cast<uint32_t>(length));
    if (!t) return -1;
    std::strncpy(t->GetElements(), text, static_cast<size_t>(length));
    return Add(t);
}

int XpTiffTagIFD::AddUndefined(int tag, const void* data, int length) {
    if (length < 0 || (!data && length > 0)) return -1;
    XpTiffTagDataUndefined* t =
        XpTiffTagDataUndefined::New(static_cast<uint16_t>(tag), static_cast<uint32_t>(length));
    if (!t) return -1;
    if (length > 0) std::memcpy(t->GetElements(), data, static_cast<size_t>(length));
    return Add(t);
}

// ---- XpTiffTagDataIFD ----

XpTiffTagDataIFD::XpTiffTagDataIFD(uint16_t tag) : XpTiffTagData<XpTiffTagTypeLong>(tag, 0) {}

XpTiffTagDataIFD::XpTiffTagDataIFD(uint16_t tag, uint32_t count) : XpTiffTagData<XpTiffTagTypeLong>(tag, count) {}

XpTiffTagDataIFD::XpTiffTagDataIFD(const XpTiffTagDataIFD& other)
    : XpTiffTagData<XpTiffTagTypeLong>(other.m_tag, other.m_count) {
    CopyValuesFrom(other);
    for (const std::unique_ptr<XpTiffTagIFD>& ifd : other.m_ifds) {
        XpTiffTagIFD* c = ifd->Clone();
        if (!c || !AddIFD(c)) break;
    }
}

XpTiffTagDataIFD::~XpTiffTagDataIFD() = default;

// Copies in steps that can each report failure, so the result is complete or null; a partly filled
// copy is freed with its unique_ptr.
XpTiffTagDataBase* XpTiffTagDataIFD::Clone() const {
    std::unique_ptr<XpTiffTagDataIFD> copy;
    try {
        copy.reset(new XpTiffTagDataIFD(m_tag, m_count));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!copy->CopyValuesFrom(*this))
        return nullptr;
    for (const std::unique_ptr<XpTiffTagIFD>& ifd : m_ifds) {
        XpTiffTagIFD* c = ifd->Clone();
        if (!c || !copy->AddIFD(c))
            return nullptr;
    }
    return copy.release();  // the caller's
}

// Owns ifd from the call on and deletes it if the list cannot grow. The stored count and offsets
// stay as they are: ReadIFD loops over them while adding sub-IFDs, and UpdateCount adjusts them
// later.
bool XpTiffTagDataIFD::AddIFD(XpTiffTagIFD* ifd) {
    if (!ifd) return false;
    std::unique_ptr<XpTiffTagIFD> owned(ifd);
    try {
        m_ifds.push_back(std::move(owned));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void XpTiffTagDataIFD::RemoveIFD(unsigned index) {
    if (index >= m_ifds.size()) return;
    m_ifds.erase(m_ifds.begin() + index);
}

// Makes the LONG count equal to the number of sub-IFDs. Offsets read from a file give way to
// zeros, since WriteIFD works out new ones and does not read these.
void XpTiffTagDataIFD::UpdateCount() {
    uint32_t count = static_cast<uint32_t>(m_ifds.size());
    std::unique_ptr<ElementType[]> values;
    try {
        values.reset(new ElementType[static_cast<size_t>(count) + 1]());
    } catch (const std::bad_alloc&) {
        return;  // keeps the old count and values
    }
    // Both change together and after the allocation succeeded, so they cannot disagree.
    m_pValues = std::move(values);
    m_count = count;
}

// Looks inside the sub-IFDs in order, not at this tag's own number. The manager's chain is such a
// tag, so a search without recursion still covers its main IFDs.
XpTiffTagDataBase* XpTiffTagDataIFD::FindTag(int tag, bool recursive) const {
    for (const std::unique_ptr<XpTiffTagIFD>& ifd : m_ifds) {
        XpTiffTagDataBase* found = ifd->FindTag(tag, recursive);
        if (found) return found;
    }
    return nullptr;
}

// ---- factory ----

namespace {

XpTiffTagDataBase* NewForType(uint16_t tag, int type, uint32_t count) {
    switch (type) {
    case XP_TIFF_BYTE:
        return XpTiffTagDataByte::New(tag, count);
    case XP_TIFF_ASCII:
        return XpTiffTagDataAscii::New(tag, count);
    case XP_TIFF_SHORT:
        return XpTiffTagDataShort::New(tag, count);
    case XP_TIFF_LONG:
        // The four pointer tags become XpTiffTagDataIFD only when stored as LONG. With another
        // type code they are plain values, and ReadIFD does not follow them.
        if (XpTiffIsIFDPointerTag(tag)) {
            std::unique_ptr<XpTiffTagDataIFD> p;
            try {
                p.reset(new XpTiffTagDataIFD(tag, count));
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            if (!p->GetValues()) return nullptr;
            return p.release();  // the caller's
        }
        return XpTiffTagDataLong::New(tag, count);
    case XP_TIFF_RATIONAL:
        return XpTiffTagDataRational::New(tag, count);
    case XP_TIFF_UNDEFINED:
        return XpTiffTagDataUndefined::New(tag, count);
    case XP_TIFF_SLONG:
        return XpTiffTagDataSLong::New(tag, count);
    case XP_TIFF_SRATIONAL:
        return XpTiffTagDataSRational::New(tag, count);
    case XP_TIFF_FLOAT:
        return XpTiffTagDataFloat::New(tag, count);
    case XP_TIFF_DOUBLE:
        return XpTiffTagDataDouble::New(tag, count);
    default:
        return nullptr;  // SBYTE, SSHORT and unknown codes have no class
    }
}

// Must agree with the cases of NewForType. SBYTE and SSHORT have an element size but no class, so
// they are turned away here before the file is touched.
bool HasClass(int type) { return type >= 1 && type <= 12 && type != XP_TIFF_SBYTE && type != XP_TIFF_SSHORT; }

} // namespace

// Expects the file to stand at the 4-byte value field of an entry, where ReadIFD leaves it after
// reading the first 8 bytes. The position is not restored, so the caller must seek before the next
// entry. The returned tag belongs to the caller; null means a type without a class, a value
// outside the file, an unreadable offset or no memory.
XpTiffTagDataBase* XpCreateTiffTagData(uint16_t tag, int type, uint32_t count, long long base, XpAbstractFile* file,
                                       int byteOrder) {
    if (!file || !HasClass(type)) return nullptr;
    const long long size = static_cast<long long>(count) * XpTiffTypeElementSize(type);
    const long long fileSize = file->GetSize();
    const long long p = file->Tell();
    if (fileSize < 0 || p < 0) return nullptr;

    // Where the value lies, checked against the file before allocating.
    long long at = p;
    // Up to 4 bytes lie in the field itself, at p; a longer value leaves an offset from base
    // there. Two SHORTs are read in place, three make 6 bytes and are looked up.
    if (size > 4) {
        unsigned char field[4];
        long long got = 0;
        if (file->Read(field, 4, &got) != 0 || got != 4) return nullptr;
        at = base + XpTiffGetLong(field, byteOrder);
    }
    if (at < 0 || at + size > fileSize) return nullptr;

    XpTiffTagDataBase* t = NewForType(tag, type, count);
    if (!t) return nullptr;
    if (size > 0 && file->Seek(at, 0) == 0) {
        // A short read leaves the rest of the values zero.
        file->Read(t->GetValues(), size, nullptr);
    }
    unsigned char* values = static_cast<unsigned char*>(t->GetValues());
    XpTiffSwapUnits(values, values + size, t->GetSwapUnit(), byteOrder);
    return t;
}

// A coarse first test: could a value of this size lie behind base at all? With base 0 and a
// 1000-byte file, 300 LONGs need 1200 bytes and are refused. XpCreateTiffTagData then checks the
// real position.
bool XpTiffTagValueFits(int type, uint32_t count, long long base, XpAbstractFile* file) {
    if (!file || type < 1 || type > 12) return false;
    long long fileSize = file->GetSize();
    if (fileSize < 0) return false;
    return base + static_cast<long long>(count) * XpTiffTypeElementSize(type) <= fileSize;
}
