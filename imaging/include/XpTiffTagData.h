// TIFF tag values: one object per tag holding its number, its element count
// and the elements in host byte order, in a class chosen by the TIFF field
// type. Also the byte-order helpers every TIFF routine of the imaging library
// uses.
//
// Byte-order code of the tag model (not the file interface's): 0 = "II"
// (little-endian), 1 = "MM" (big-endian). A conversion happens exactly when
// the code differs from the host's; the same swap converts both ways.
//
// Element arrays always hold count + 1 zero-filled elements: the spare one
// terminates ASCII values and supplies the pad byte of odd-sized values.
// Objects are created by the tag factory, the IFD adders or Clone (all in
// XpTiffTagIFD.h); whoever creates one owns it until it is handed to an IFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "XpAbstractFile.h"
#include "XpString.h"

enum {
    XP_TIFF_II = 0,  // little-endian
    XP_TIFF_MM = 1,  // big-endian
};

// TIFF field type codes, and the type answer of sub-IFD pointer tags.
enum {
    XP_TIFF_BYTE = 1,
    XP_TIFF_ASCII = 2,
    XP_TIFF_SHORT = 3,
    XP_TIFF_LONG = 4,
    XP_TIFF_RATIONAL = 5,
    XP_TIFF_SBYTE = 6,
    XP_TIFF_UNDEFINED = 7,
    XP_TIFF_SSHORT = 8,
    XP_TIFF_SLONG = 9,
    XP_TIFF_SRATIONAL = 10,
    XP_TIFF_FLOAT = 11,
    XP_TIFF_DOUBLE = 12,
    XP_TIFF_IFD_POINTER = 0x8004,  // written as LONG (masked with 0x7FFF)
};

// The tag model's code of the host's own byte order.
int XpTiffHostByteOrder();

// Numbers from raw bytes in the given byte order, in host order.
uint16_t XpTiffGetShort(const void* p, int byteOrder);
int16_t XpTiffGetSShort(const void* p, int byteOrder);
uint32_t XpTiffGetLong(const void* p, int byteOrder);
int32_t XpTiffGetSLong(const void* p, int byteOrder);

// Reverses the bytes of every `unit`-byte piece of [begin, end) when the byte
// order differs from the host's; a unit of 1 (or below) changes nothing. A
// trailing piece shorter than the unit is left alone.
void XpTiffSwapUnits(void* begin, void* end, int unit, int byteOrder);

// Write the bytes of a value already in file order. Return the number of
// bytes written, 0 when the file's Write fails.
int XpTiffWriteShort(XpAbstractFile* file, uint16_t value);
int XpTiffWriteLong(XpAbstractFile* file, uint32_t value);
// The low 32 bits of the count written; 0 when the Write fails.
int XpTiffWriteBytes(XpAbstractFile* file, const void* data, long long size);

class XpTiffTagDataBase {
public:
    XpTiffTagDataBase(uint16_t tag, uint32_t count) : m_tag(tag), m_count(count) {}
    virtual ~XpTiffTagDataBase() {}
    XpTiffTagDataBase(const XpTiffTagDataBase&) = delete;
    XpTiffTagDataBase& operator=(const XpTiffTagDataBase&) = delete;

    // TIFF type code (XP_TIFF_IFD_POINTER for sub-IFD pointers).
    virtual int GetType() const = 0;
    virtual int GetElementSize() const = 0;
    // Bytes per byte-order unit: 4 for rationals, 8 for doubles.
    virtual int GetSwapUnit() const = 0;
    // The first of the count + 1 elements (writable; the tag reader copies
    // raw bytes into it). Null only for an object whose allocation failed.
    virtual void* GetValues() = 0;
    // count x element size (0 when that does not fit an int).
    virtual int GetByteSize() const = 0;
    // Diagnostic hook: formats the tag into a scratch buffer; no effect.
    virtual void Dump() const = 0;
    // Display text of element `index` (below the count for numeric types;
    // ignored by ASCII and UNDEFINED, which show the whole value up to its
    // first zero byte, ASCII at most 255 bytes).
    virtual XpString GetValueText(int index) const = 0;
    // A new object of the same class, tag, count and values; null when memory
    // runs out. The caller owns it.
    virtual XpTiffTagDataBase* Clone() const = 0;

    uint16_t GetTag() const { return m_tag; }
    uint32_t GetCount() const { return m_count; }
    // count x element size in 64 bits.
    long long GetByteSize64() const { return static_cast<long long>(m_count) * GetElementSize(); }

protected:
    uint16_t m_tag;    // tag number; 0 is the holder of a top-level chain
    uint32_t m_count;  // elements (bytes for ASCII and UNDEFINED)
};

struct XpTiffRational {
    uint32_t numerator;
    uint32_t denominator;
};

struct XpTiffSRational {
    int32_t numerator;
    int32_t denominator;
};

// The ten type classes: element type and constants of each TIFF type.
struct XpTiffTagTypeByte {
    typedef uint8_t ElementType;
    enum { kType = XP_TIFF_BYTE, kSwapUnit = 1 };
};
struct XpTiffTagTypeAscii {
    typedef char ElementType;
    enum { kType = XP_TIFF_ASCII, kSwapUnit = 1 };
};
struct XpTiffTagTypeShort {
    typedef uint16_t ElementType;
    enum { kType = XP_TIFF_SHORT, kSwapUnit = 2 };
};
struct XpTiffTagTypeLong {
    typedef uint32_t ElementType;
    enum { kType = XP_TIFF_LONG, kSwapUnit = 4 };
};
struct XpTiffTagTypeRational {
    typedef XpTiffRational ElementType;
    enum { kType = XP_TIFF_RATIONAL, kSwapUnit = 4 };
};
struct XpTiffTagTypeUndefined {
    typedef uint8_t ElementType;
    enum { kType = XP_TIFF_UNDEFINED, kSwapUnit = 1 };
};
struct XpTiffTagTypeSLong {
    typedef int32_t ElementType;
    enum { kType = XP_TIFF_SLONG, kSwapUnit = 4 };
};
struct XpTiffTagTypeSRational {
    typedef XpTiffSRational ElementType;
    enum { kType = XP_TIFF_SRATIONAL, kSwapUnit = 4 };
};
struct XpTiffTagTypeFloat {
    typedef float ElementType;
    enum { kType = XP_TIFF_FLOAT, kSwapUnit = 4 };
};
struct XpTiffTagTypeDouble {
    typedef double ElementType;
    enum { kType = XP_TIFF_DOUBLE, kSwapUnit = 8 };
};

template <class T>
class XpTiffTagData : public XpTiffTagDataBase {
public:
    typedef typename T::ElementType ElementType;

    // count + 1 zeroed elements. When memory runs out the object holds no
    // array and a count of 0: use New to get null instead.
    XpTiffTagData(uint16_t tag, uint32_t count);
    ~XpTiffTagData() override;

    // A new object, or null when memory runs out.
    static XpTiffTagData* New(uint16_t tag, uint32_t count);

    int GetType() const override { return T::kType; }
    int GetElementSize() const override { return static_cast<int>(sizeof(ElementType)); }
    int GetSwapUnit() const override { return T::kSwapUnit; }
    void* GetValues() override { return m_pValues.get(); }
    int GetByteSize() const override;
    void Dump() const override;
    XpString GetValueText(int index) const override;
    XpTiffTagDataBase* Clone() const override;

    // Typed element access; index below count + 1.
    ElementType* GetElements() { return m_pValues.get(); }
    const ElementType* GetElements() const { return m_pValues.get(); }

protected:
    // Copies count and values of `other` into this new object; false when
    // memory runs out.
    bool CopyValuesFrom(const XpTiffTagData& other);

    std::unique_ptr<ElementType[]> m_pValues;
};

// ASCII and UNDEFINED show the whole value and dump nothing.
template <>
XpString XpTiffTagData<XpTiffTagTypeAscii>::GetValueText(int index) const;
template <>
void XpTiffTagData<XpTiffTagTypeAscii>::Dump() const;
template <>
XpString XpTiffTagData<XpTiffTagTypeUndefined>::GetValueText(int index) const;
template <>
void XpTiffTagData<XpTiffTagTypeUndefined>::Dump() const;

typedef XpTiffTagData<XpTiffTagTypeByte> XpTiffTagDataByte;
typedef XpTiffTagData<XpTiffTagTypeAscii> XpTiffTagDataAscii;
typedef XpTiffTagData<XpTiffTagTypeShort> XpTiffTagDataShort;
typedef XpTiffTagData<XpTiffTagTypeLong> XpTiffTagDataLong;
typedef XpTiffTagData<XpTiffTagTypeRational> XpTiffTagDataRational;
typedef XpTiffTagData<XpTiffTagTypeUndefined> XpTiffTagDataUndefined;
typedef XpTiffTagData<XpTiffTagTypeSLong> XpTiffTagDataSLong;
typedef XpTiffTagData<XpTiffTagTypeSRational> XpTiffTagDataSRational;
typedef XpTiffTagData<XpTiffTagTypeFloat> XpTiffTagDataFloat;
typedef XpTiffTagData<XpTiffTagTypeDouble> XpTiffTagDataDouble;

extern template class XpTiffTagData<XpTiffTagTypeByte>;
extern template class XpTiffTagData<XpTiffTagTypeAscii>;
extern template class XpTiffTagData<XpTiffTagTypeShort>;
extern template class XpTiffTagData<XpTiffTagTypeLong>;
extern template class XpTiffTagData<XpTiffTagTypeRational>;
extern template class XpTiffTagData<XpTiffTagTypeUndefined>;
extern template class XpTiffTagData<XpTiffTagTypeSLong>;
extern template class XpTiffTagData<XpTiffTagTypeSRational>;
extern template class XpTiffTagData<XpTiffTagTypeFloat>;
extern template class XpTiffTagData<XpTiffTagTypeDouble>;
