// TIFF image file directories: an IFD is an ordered set of owned tag values
// (XpTiffTagIFD); a sub-IFD pointer tag (Exif, GPS, Interoperability,
// SubIFDs) owns the IFDs it points to (XpTiffTagDataIFD), so a whole tag set
// is a tree. Also the factory that makes a tag from a directory entry and its
// value in a file, and the test that an entry's value can lie in the file.
//
// On disk an IFD is a 16-bit entry count, 12-byte entries (tag, type, count,
// value or offset) and a 32-bit next-IFD offset, in the file's byte order;
// offsets count from the TIFF header's first byte.
#pragma once

#include <memory>
#include <vector>

#include "XpTiffTagData.h"

// Tag numbers read as sub-IFD pointers when their type is LONG.
enum {
    XP_TIFF_TAG_SUBIFDS = 330,
    XP_TIFF_TAG_EXIF_IFD = 34665,
    XP_TIFF_TAG_GPS_IFD = 34853,
    XP_TIFF_TAG_INTEROP_IFD = 40965,
};

// True for the four pointer tag numbers.
bool XpTiffIsIFDPointerTag(int tag);

class XpTiffTagIFD {
public:
    XpTiffTagIFD() = default;
    // Deletes every tag.
    virtual ~XpTiffTagIFD();
    XpTiffTagIFD(const XpTiffTagIFD&) = delete;
    XpTiffTagIFD& operator=(const XpTiffTagIFD&) = delete;

    // Takes ownership. Null gives -1. A tag whose non-zero number is already
    // present replaces the first such tag in place (the old one is deleted);
    // otherwise it is appended. Returns the number of tags less one. When
    // memory runs out the tag is deleted and -1 returned.
    int Add(XpTiffTagDataBase* tag);
    // Deletes the tag at index and closes the gap; nothing for a bad index.
    void RemoveAt(unsigned index);
    void Clear();
    unsigned GetCount() const { return static_cast<unsigned>(m_tags.size()); }
    // Null when index is not below the count.
    XpTiffTagDataBase* GetAt(unsigned index) const;
    // The first tag with that number in depth-first order: the tags in order,
    // and with `recursive` the IFDs of each pointer tag before the next tag.
    XpTiffTagDataBase* FindTag(int tag, bool recursive) const;
    bool HasTag(int tag, bool recursive) const { return FindTag(tag, recursive) != nullptr; }
    // Orders the tags by number, then brings every pointer tag of this IFD
    // (not deeper) to the count of its IFDs.
    void Sort();
    // A deep copy; null when memory runs out. The caller owns it.
    XpTiffTagIFD* Clone() const;
    // Bytes this IFD takes when written: 6 + 12 per tag + every value above
    // 4 bytes rounded up to even, plus with `recursive` every sub-IFD.
    int GetWrittenSize(bool recursive) const;
    void Dump() const;

    // Element `index` of the tag when its type is exactly the one named, else
    // 0. The index must be below the tag's count.
    uint8_t GetByte(int tag, bool recursive, int index = 0) const;
    XpString GetAscii(int tag, bool recursive) const;
    uint16_t GetShort(int tag, bool recursive, int index = 0) const;
    uint32_t GetLong(int tag, bool recursive, int index = 0) const;
    double GetRational(int tag, bool recursive, int index = 0) const;
    int32_t GetSLong(int tag, bool recursive, int index = 0) const;
    double GetSRational(int tag, bool recursive, int index = 0) const;
    float GetFloat(int tag, bool recursive, int index = 0) const;
    double GetDouble(int tag, bool recursive, int index = 0) const;

    // Typed adders: a new tag handed to Add (so a tag of that number is
    // replaced). Results as Add.
    int AddByte(int tag, uint8_t value);
    // length -1: strlen(text) + 1. The text is copied with strncpy into a
    // zeroed buffer of that length (padded or cut).
    int AddAscii(int tag, const char* text, int length = -1);
    int AddShort(int tag, uint16_t value);
    int AddLong(int tag, uint32_t value);
    int AddRational(int tag, uint32_t numerator, uint32_t denominator);
    int AddUndefined(int tag, const void* data, int length);
    int AddSLong(int tag, int32_t value);
    int AddSRational(int tag, int32_t numerator, int32_t denominator);
    int AddFloat(int tag, float value);
    int AddDouble(int tag, double value);

private:
    std::vector<std::unique_ptr<XpTiffTagDataBase>> m_tags;
};

// A pointer tag: a LONG tag whose values are the offsets of its sub-IFDs, and
// which owns those IFDs. Its type answer is XP_TIFF_IFD_POINTER.
class XpTiffTagDataIFD : public XpTiffTagData<XpTiffTagTypeLong> {
public:
    // Count 0 (one zero value), no IFDs.
    explicit XpTiffTagDataIFD(uint16_t tag);
    // count zero values, no IFDs (the reader adds one IFD per value).
    XpTiffTagDataIFD(uint16_t tag, uint32_t count);
    // Same tag, count and values, each IFD cloned. When memory runs out the
    // copy holds what could be copied; Clone reports that case as null.
    XpTiffTagDataIFD(const XpTiffTagDataIFD& other);
    XpTiffTagDataIFD& operator=(const XpTiffTagDataIFD&) = delete;
    // Deletes every owned IFD, then the values.
    ~XpTiffTagDataIFD() override;

    int GetType() const override { return XP_TIFF_IFD_POINTER; }
    // Same tag, count and values, each IFD cloned; null when memory runs out.
    XpTiffTagDataBase* Clone() const override;

    unsigned GetIFDCount() const { return static_cast<unsigned>(m_ifds.size()); }
    // The index must be below the count.
    XpTiffTagIFD* GetIFD(unsigned index) const { return m_ifds[index].get(); }
    // Appends and takes ownership; false (IFD deleted) when memory runs out
    // or for null.
    bool AddIFD(XpTiffTagIFD* ifd);
    // Deletes the IFD and closes the gap; nothing for a bad index.
    void RemoveIFD(unsigned index);
    // count = number of IFDs; the values become count + 1 zeros (the writer
    // fills in the offsets).
    void UpdateCount();
    // FindTag of each owned IFD in order; the first hit.
    XpTiffTagDataBase* FindTag(int tag, bool recursive) const;

private:
    std::vector<std::unique_ptr<XpTiffTagIFD>> m_ifds;
};

// Makes the value object of one directory entry and reads its value; the
// file stands at the entry's value field and `base` is the file position of
// the TIFF header. Null for a type without a class (SBYTE, SSHORT, codes
// outside 1-12; the file is not touched), for a value that would end beyond
// the file, and when memory runs out. LONG entries of the four pointer tag
// numbers become XpTiffTagDataIFD. Bytes a short read leaves out stay zero.
XpTiffTagDataBase* XpCreateTiffTagData(uint16_t tag, int type, uint32_t count, long long base, XpAbstractFile* file,
                                       int byteOrder);

// True when the type code is 1 to 12 and base + count x element size does
// not exceed the file's size.
bool XpTiffTagValueFits(int type, uint32_t count, long long base, XpAbstractFile* file);

// Element size of a type code (1, 2, 6, 7: 1; 3, 8: 2; 4, 9, 11: 4; 5, 10,
// 12: 8), 0 for other codes.
int XpTiffTypeElementSize(int type);
