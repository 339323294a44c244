// ICC profiles as far as the application needs them: the 128-byte header and
// the profile description ("desc"), read from any file object (a disk file or
// a memory file holding an embedded profile). The data types curv, para,
// sf32, mluc, text, desc and XYZ each have a reader; the profile reader keeps
// only the "desc" tag: a version 2 description (type desc) through the desc
// reader, a version 4 one (type mluc) as the colour engine reads it.
//
// Every number of a profile is big-endian; every Read sets the file's byte
// order to big-endian first. A failed Read returns the first failing code
// (the file's read and seek codes unchanged, 0x8801 for an element of another
// type) and leaves the object partly filled. All classes are plain values
// used by one thread at a time.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "XpAbstractFile.h"
#include "XpString.h"

// Signature conversions shared by every class of the tree.
class icc_tools {
public:
    virtual ~icc_tools() = default;

    // The four bytes as text, most significant first. A zero byte ends the
    // text early, as in any XpString.
    static XpString SignatureToString(uint32_t signature);
    // The four bytes of the text, the first most significant; 0xFFFFFFFF when
    // the text is not exactly 4 bytes long.
    static uint32_t StringToSignature(const XpString& text);
};

// Numbers that read themselves from a fixed-size run of bytes.
class icc_basic_type : public icc_tools {
public:
    virtual int Read(XpAbstractFile* file) = 0;
};

// s15.16 fixed point: value = raw / 65536, two's complement.
class s15Fixed16Number : public icc_basic_type {
public:
    s15Fixed16Number() = default;
    explicit s15Fixed16Number(int32_t raw) : m_raw(raw) {}
    // Integer part and fraction are truncated towards zero (2.2 gives 2 and
    // 13107/65536). Outside -32768 .. 32767.99998474121 nothing is stored:
    // the number keeps the raw value 0.
    explicit s15Fixed16Number(double value);

    int Read(XpAbstractFile* file) override;

    int32_t GetRaw() const { return m_raw; }
    double GetValue() const { return m_raw / 65536.0; }

private:
    int32_t m_raw = 0;
};

class XYZNumber : public icc_basic_type {
public:
    XYZNumber() = default;
    XYZNumber(const s15Fixed16Number& x, const s15Fixed16Number& y, const s15Fixed16Number& z)
        : m_x(x), m_y(y), m_z(z) {}

    // X, Y, Z in that order.
    int Read(XpAbstractFile* file) override;

    s15Fixed16Number GetX() const { return m_x; }
    s15Fixed16Number GetY() const { return m_y; }
    s15Fixed16Number GetZ() const { return m_z; }

private:
    s15Fixed16Number m_x;
    s15Fixed16Number m_y;
    s15Fixed16Number m_z;
};

class dateTimeNumber : public icc_basic_type {
public:
    dateTimeNumber() = default;
    dateTimeNumber(uint16_t year, uint16_t month, uint16_t day, uint16_t hours, uint16_t minutes, uint16_t seconds)
        : m_year(year), m_month(month), m_day(day), m_hours(hours), m_minutes(minutes), m_seconds(seconds) {}

    // Year, month, day, hours, minutes, seconds: six 16-bit numbers.
    int Read(XpAbstractFile* file) override;

    uint16_t GetYear() const { return m_year; }
    uint16_t GetMonth() const { return m_month; }
    uint16_t GetDay() const { return m_day; }
    uint16_t GetHours() const { return m_hours; }
    uint16_t GetMinutes() const { return m_minutes; }
    uint16_t GetSeconds() const { return m_seconds; }

private:
    uint16_t m_year = 0;
    uint16_t m_month = 0;
    uint16_t m_day = 0;
    uint16_t m_hours = 0;
    uint16_t m_minutes = 0;
    uint16_t m_seconds = 0;
};

class icc_tag;

// Tag data elements: each starts with its 4-character type signature and a
// reserved word. Read takes the file at the element's first byte and the
// tag's data size from the tag table; a wrong type signature gives 0x8801.
class icc_type : public icc_tools {
public:
    virtual int Read(XpAbstractFile* file, unsigned size) = 0;
};

// "curv": a count, then that many 16-bit entries. A count larger than the
// bytes left in the file fails with 0x8103 before anything is allocated.
class curveType : public icc_type {
public:
    curveType() = default;
    explicit curveType(const std::vector<uint16_t>& entries) : m_entries(entries) {}
    explicit curveType(const icc_tag& tag);

    int Read(XpAbstractFile* file, unsigned size) override;

    std::vector<uint16_t> GetEntries() const { return m_entries; }

private:
    std::vector<uint16_t> m_entries;
};

// "para": a function type and 1, 3, 4, 5 or 7 parameters (g; g, a, b;
// g, a, b, c; g, a, b, c, d; g, a, b, c, d, e, f). Types above 4 read 7.
// A new curve holds the one parameter 2.2.
class parametricCurveType : public icc_type {
public:
    parametricCurveType();
    explicit parametricCurveType(const s15Fixed16Number& g);
    parametricCurveType(const s15Fixed16Number& g, const s15Fixed16Number& a, const s15Fixed16Number& b);
    parametricCurveType(const s15Fixed16Number& g, const s15Fixed16Number& a, const s15Fixed16Number& b,
                        const s15Fixed16Number& c);
    parametricCurveType(const s15Fixed16Number& g, const s15Fixed16Number& a, const s15Fixed16Number& b,
                        const s15Fixed16Number& c, const s15Fixed16Number& d);
    parametricCurveType(const s15Fixed16Number& g, const s15Fixed16Number& a, const s15Fixed16Number& b,
                        const s15Fixed16Number& c, const s15Fixed16Number& d, const s15Fixed16Number& e,
                        const s15Fixed16Number& f);
    explicit parametricCurveType(const icc_tag& tag);

    // Values read before a failing read stay in the list.
    int Read(XpAbstractFile* file, unsigned size) override;

    // Each setter replaces the whole list.
    void SetParameters(const s15Fixed16Number& g);
    void SetParameters(const s15Fixed16Number& g, const s15Fixed16Number& a, const s15Fixed16Number& b);
    void SetParameters(const s15Fixed16Number& g, const s15Fixed16Number& a, const s15Fixed16Number& b,
                       const s15Fixed16Number& c);
    void SetParameters(const s15Fixed16Number& g, const s15Fixed16Number& a, const s15Fixed16Number& b,
                       const s15Fixed16Number& c, const s15Fixed16Number& d);
    void SetParameters(const s15Fixed16Number& g, const s15Fixed16Number& a, const s15Fixed16Number& b,
                       const s15Fixed16Number& c, const s15Fixed16Number& d, const s15Fixed16Number& e,
                       const s15Fixed16Number& f);
    std::vector<s15Fixed16Number> GetParameters() const { return m_parameters; }

private:
    std::vector<s15Fixed16Number> m_parameters;
};

// "sf32": (size - 8) / 4 numbers; a size below 8 gives none.
class s15Fixed16ArrayType : public icc_type {
public:
    s15Fixed16ArrayType() = default;
    explicit s15Fixed16ArrayType(const icc_tag& tag);

    int Read(XpAbstractFile* file, unsigned size) override;

    unsigned GetCount() const { return static_cast<unsigned>(m_values.size()); }
    // Element access throws std::out_of_range for an index outside the values.
    s15Fixed16Number GetAt(unsigned index) const { return m_values.at(index); }
    void SetAt(unsigned index, const s15Fixed16Number& value) { m_values.at(index) = value; }
    void Append(const s15Fixed16Number& value) { m_values.push_back(value); }
    void RemoveAll() { m_values.clear(); }

private:
    std::vector<s15Fixed16Number> m_values;
};

// "mluc": only the record count is read; the object keeps its language,
// country and text.
class multiLocalizedUnicodeType : public icc_type {
public:
    multiLocalizedUnicodeType() = default;
    explicit multiLocalizedUnicodeType(const icc_tag& tag);

    int Read(XpAbstractFile* file, unsigned size) override;

    uint16_t GetLanguage() const { return m_language; }
    uint16_t GetCountry() const { return m_country; }
    std::vector<uint16_t> GetText() const { return m_text; }

private:
    uint16_t m_language = 0x656E;  // "en"
    uint16_t m_country = 0x7573;   // "us"
    std::vector<uint16_t> m_text;
};

// "text": size - 8 bytes of text, up to the first zero byte. A size below 8
// gives the empty text; a size beyond the bytes left in the file fails with
// 0x8103 before anything is allocated.
class textType : public icc_type {
public:
    textType() = default;
    explicit textType(const icc_tag& tag);

    int Read(XpAbstractFile* file, unsigned size) override;

    XpString GetText() const { return m_text; }

private:
    XpString m_text;
};

// "desc": the ASCII part: a count n at 8 (terminator included), the text at
// 12, taken up to its first zero byte. The size is not used. A count larger
// than the bytes left in the file fails with 0x8103 before allocating.
class textDescriptionType : public icc_type {
public:
    textDescriptionType() = default;
    explicit textDescriptionType(const icc_tag& tag);
    // A description of that text (one the colour engine read).
    explicit textDescriptionType(const XpString& text);

    int Read(XpAbstractFile* file, unsigned size) override;

    XpString GetText() const { return m_text; }

private:
    XpString m_text;
};

// "XYZ ": (size - 8) / 12 XYZ numbers; a size below 8 gives none.
class XYZType : public icc_type {
public:
    XYZType() = default;
    explicit XYZType(const icc_tag& tag);

    int Read(XpAbstractFile* file, unsigned size) override;

    unsigned GetCount() const { return static_cast<unsigned>(m_values.size()); }
    // Element access throws std::out_of_range for an index outside the values.
    XYZNumber GetAt(unsigned index) const { return m_values.at(index); }
    void SetAt(unsigned index, const XYZNumber& value) { m_values.at(index) = value; }
    void Append(const XYZNumber& value) { m_values.push_back(value); }

private:
    std::vector<XYZNumber> m_values;
};

// One tag as a value: its signature, its type signature and the member of
// that type; the other members stay empty. A tag built from a signature text
// that is not 4 bytes long stays empty (both signatures 0).
class icc_tag : public icc_tools {
public:
    icc_tag() = default;
    icc_tag(const XpString& signature, const curveType& value);
    icc_tag(const XpString& signature, const multiLocalizedUnicodeType& value);
    icc_tag(const XpString& signature, const parametricCurveType& value);
    icc_tag(const XpString& signature, const s15Fixed16ArrayType& value);
    icc_tag(const XpString& signature, const textType& value);
    icc_tag(const XpString& signature, const textDescriptionType& value);
    icc_tag(const XpString& signature, const XYZType& value);

    XpString GetSignature() const { return SignatureToString(m_signature); }
    XpString GetTypeSignature() const { return SignatureToString(m_typeSignature); }

private:
    friend class curveType;
    friend class multiLocalizedUnicodeType;
    friend class parametricCurveType;
    friend class s15Fixed16ArrayType;
    friend class textType;
    friend class textDescriptionType;
    friend class XYZType;

    // Sets both signatures; false (tag left empty) for a bad signature text.
    bool SetSignatures(const XpString& signature, const char* type);

    uint32_t m_signature = 0;
    uint32_t m_typeSignature = 0;
    curveType m_curve;
    multiLocalizedUnicodeType m_mluc;
    parametricCurveType m_para;
    s15Fixed16ArrayType m_sf32;
    textType m_text;
    textDescriptionType m_desc;
    XYZType m_xyz;
};

// The 128-byte profile header. Device attributes and reserved bytes are read
// and dropped.
class icc_profile_header : public icc_tools {
public:
    // File signature "acsp", a profile ID of 16 zero bytes, everything else 0.
    icc_profile_header();

    // Reads the 128 bytes at the file's position.
    virtual int Read(XpAbstractFile* file);

    uint32_t GetProfileSize() const { return m_profileSize; }
    uint32_t GetPreferredCmmType() const { return m_preferredCmmType; }
    uint32_t GetVersion() const { return m_version; }
    uint32_t GetDeviceClass() const { return m_deviceClass; }
    uint32_t GetColorSpace() const { return m_colorSpace; }
    uint32_t GetConnectionSpace() const { return m_connectionSpace; }
    dateTimeNumber GetCreationDate() const { return m_creationDate; }
    uint32_t GetFileSignature() const { return m_fileSignature; }
    uint32_t GetPrimaryPlatform() const { return m_primaryPlatform; }
    uint32_t GetFlags() const { return m_flags; }
    uint32_t GetDeviceManufacturer() const { return m_deviceManufacturer; }
    uint32_t GetDeviceModel() const { return m_deviceModel; }
    uint32_t GetRenderingIntent() const { return m_renderingIntent; }
    XYZNumber GetIlluminant() const { return m_illuminant; }
    uint32_t GetCreator() const { return m_creator; }
    std::vector<unsigned char> GetProfileId() const { return m_profileId; }
    // Takes the bytes only when there are exactly 16; otherwise nothing changes.
    void SetProfileId(const std::vector<unsigned char>& id);

private:
    uint32_t m_profileSize = 0;
    uint32_t m_preferredCmmType = 0;
    uint32_t m_version = 0;
    uint32_t m_deviceClass = 0;
    uint32_t m_colorSpace = 0;
    uint32_t m_connectionSpace = 0;
    dateTimeNumber m_creationDate;
    uint32_t m_fileSignature;
    uint32_t m_primaryPlatform = 0;
    uint32_t m_flags = 0;
    uint32_t m_deviceManufacturer = 0;
    uint32_t m_deviceModel = 0;
    uint32_t m_renderingIntent = 0;
    XYZNumber m_illuminant;
    uint32_t m_creator = 0;
    std::vector<unsigned char> m_profileId;
};

// A profile: its header and the tags kept while reading (only "desc").
class icc_profile : public icc_tools {
public:
    icc_profile() = default;

    // Reads header and tag table from the file's position and each tag's data
    // at its offset from the start of the file, so the profile must begin at
    // the start of the file. 0, or the first failing code; what was read
    // before a failure stays.
    virtual int Read(XpAbstractFile* file);

    icc_profile_header GetHeader() const { return m_header; }
    void SetHeader(const icc_profile_header& header) { m_header = header; }

    // A copy of the first tag with that signature; an empty tag when none.
    icc_tag GetTag(const XpString& signature) const;
    bool HasTag(const XpString& signature) const;
    std::vector<XpString> GetTagSignatures() const;

    // The whole profile as it stood in the image file, kept by the image
    // readers (XpImageIo::ReadIccProfile) for the colour engine; empty for a
    // profile read otherwise.
    const std::vector<unsigned char>& GetData() const { return m_data; }
    void SetData(std::vector<unsigned char> data) { m_data = std::move(data); }

private:
    // Reads one tag-table entry's data; only "desc" is read and kept.
    int ReadTag(XpAbstractFile* file, const XpString& signature, unsigned size);
    // The text of a "desc" tag of type mluc, through the colour engine,
    // which reads the whole profile from the start of the file; 0x8801 when
    // the engine cannot read the profile.
    int ReadLocalizedDescription(XpAbstractFile* file, textDescriptionType* desc);

    icc_profile_header m_header;
    std::vector<icc_tag> m_tags;
    std::vector<unsigned char> m_data;
};

// Whether the profile's kept bytes describe Adobe RGB (1998) by their
// colorants and tone curves, as the colour engine reads them (its name does
// not count); false for a profile without kept bytes.
bool XpIsAdobeRGB1998Profile(const icc_profile& profile);

// The installed and the display profile, from the colour engine.
struct XpProfileInfo {
    XpString description;
    XpString path;
};

// Empties `paths` and fills it with the paths of the installed profiles.
// Always 0.
int XpGetColorSyncProfilePaths(std::vector<XpString>& paths);

// The display's profile: its path and the description read from it. {"", ""}
// when the display has none; an unreadable profile or one without a "desc"
// tag gives an empty description.
XpProfileInfo XpGetDefaultDisplayProfile();
