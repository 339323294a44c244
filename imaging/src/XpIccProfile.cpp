// ICC profile reading: signatures, fixed-point numbers, the type readers, the
// header and the profile with its "desc" tag. Counts and sizes taken from the
// file are checked against the bytes left in it, in 64 bits, before anything
// is allocated for them.
#include "XpIccProfile.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "ColorEngine.h"

namespace {

// Reads ICC profiles, whose numbers are big-endian, from an open file. icc_profile::Read takes the
// header, then walks the tag table, seeking to each element and back again. ReadTag keeps the
// "desc" elements, read directly or, when stored as "mluc", through the colour engine, and puts
// them in m_tags, which the look-ups search. The element readers share ReadTypeStart and pass the
// first non-zero code up to their caller, so an error deep inside ends the whole read.
const int kBig = XP_BYTEORDER_BIG;

// The first character lands in the top byte: "desc" becomes 0x64657363. Going through unsigned
// char keeps a character above 0x7F from sign-extending over the bytes beside it. The argument
// must have at least four characters.
uint32_t Sig(const char* four) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(four[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(four[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(four[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(four[3]));
}

// Bytes between the file's position and its end; 0 when either is unknown.
long long BytesLeft(XpAbstractFile* file) {
    long long size = file->GetSize();
    long long pos = file->Tell();
    if (size < 0 || pos < 0 || pos >= size) return 0;
    return size - pos;
}

// Reads the type signature and the reserved word of an element.
int ReadTypeStart(XpAbstractFile* file, const char* expected) {
    file->SetByteOrder(kBig);
    uint32_t signature = 0, reserved = 0;
    int rc = file->ReadUInt32(&signature, kBig);
    if (rc != 0) return rc;
    // The signature has already been consumed at this point and the position is not put back, so a
    // caller that wants to try another type has to seek itself.
    if (signature != Sig(expected)) return XP_E_COLOR_BAD_TYPE;
    // The reserved word is read just to step over it. On success eight bytes are gone, which is
    // the 8 that the size-driven readers subtract from an element's size.
    return file->ReadUInt32(&reserved, kBig);
}

// Reads `count` bytes into a zeroed buffer of count + 2 and returns its text
// up to the first zero byte. The caller has checked count against the file.
int ReadText(XpAbstractFile* file, long long count, XpString* text) {
    std::vector<char> buffer;
    try {
        // The extra zero bytes end the string even when the file's text has no terminator, and
        // make a count of 0 an empty text.
        buffer.assign(static_cast<size_t>(count) + 2, '\0');
    } catch (const std::bad_alloc&) {
        return XP_E_NO_MEMORY;
    }
    if (count > 0) {
        int rc = file->Read(buffer.data(), count, nullptr);
        if (rc != 0) return rc;
    }
    *text = buffer.data();
    return 0;
}

} // namespace

// ---- icc_tools ----

XpString icc_tools::SignatureToString(uint32_t signature) {
    char text[5] = {static_cast<char>(signature >> 24), static_cast<char>(signature >> 16),
                    static_cast<char>(signature >> 8), static_cast<char>(signature), '\0'};
    return XpString(text);
}

// A text of any other length gives 0xFFFFFFFF instead of a packed signature, which also keeps Sig
// from reading past a short text.
uint32_t icc_tools::StringToSignature(const XpString& text) {
    if (text.GetLength() != 4) return 0xFFFFFFFFu;
    return Sig(text.c_str());
}

// ---- numbers ----

s15Fixed16Number::s15Fixed16Number(double value) {
    // (2^31 - 1) / 65536 is the largest value the format holds.
    if (!(value >= -32768.0 && value <= 2147483647.0 / 65536.0)) return;
    // Whole part and fraction are taken from the magnitude, so extra digits are cut towards zero.
    // For 2.2 the whole part is 2 and the fraction floor(13107.2) = 13107, giving 0x00023333.
    double m = std::fabs(value);
    double whole = std::floor(m);
    uint32_t i = static_cast<uint32_t>(whole) & 0xFFFFu;
    uint32_t f = static_cast<uint32_t>(std::floor((m - whole) * 65536.0)) & 0xFFFFu;
    uint32_t r = (i << 16) + f;
    // Negating in unsigned arithmetic gives the two's complement without signed overflow: -1.5
    // goes from 0x00018000 to 0xFFFE8000, and -32768 stays 0x80000000.
    if (value < 0) r = 0u - r;
    m_raw = static_cast<int32_t>(r);
}

int s15Fixed16Number::Read(XpAbstractFile* file) {
    file->SetByteOrder(kBig);
    uint32_t raw = 0;
    int rc = file->ReadUInt32(&raw, kBig);
    // A failed read leaves the previous number in place.
    if (rc == 0) m_raw = static_cast<int32_t>(raw);
    return rc;
}

// The components lie in the file as x, y, z. A failure stops the chain, and components read before
// it keep their new values.
int XYZNumber::Read(XpAbstractFile* file) {
    int rc = m_x.Read(file);
    if (rc == 0) rc = m_y.Read(file);
    if (rc == 0) rc = m_z.Read(file);
    return rc;
}

int dateTimeNumber::Read(XpAbstractFile* file) {
    file->SetByteOrder(kBig);
    // The order of these pointers is the order of the fields in the file, twelve bytes in all.
    uint16_t* fields[6] = {&m_year, &m_month, &m_day, &m_hours, &m_minutes, &m_seconds};
    for (uint16_t* field : fields) {
        unsigned short v = 0;
        int rc = file->ReadUInt16(&v, kBig);
        if (rc != 0) return rc;
        *field = v;
    }
    return 0;
}

// ---- types ----

curveType::curveType(const icc_tag& tag) : m_entries(tag.m_curve.m_entries) {}

int curveType::Read(XpAbstractFile* file, unsigned) {
    int rc = ReadTypeStart(file, "curv");
    if (rc != 0) return rc;
    uint32_t n = 0;
    rc = file->ReadUInt32(&n, kBig);
    if (rc != 0) return rc;
    // This has to come before the resize, which would otherwise allocate whatever the file claims.
    // The widening matters: a count of 0x80000000 doubled in 32 bits would be 0 and pass. A count
    // of 0 is accepted and gives an empty list.
    if (static_cast<long long>(n) * 2 > BytesLeft(file)) return XP_E_FILE_EOF;
    try {
        m_entries.resize(n);
    } catch (const std::bad_alloc&) {
        return XP_E_NO_MEMORY;
    }
    for (uint32_t i = 0; i < n; ++i) {
        unsigned short v = 0;
        rc = file->ReadUInt16(&v, kBig);
        if (rc != 0) return rc;
        m_entries[i] = v;
    }
    return 0;
}

// Without arguments the curve is a plain gamma of 2.2, a one-parameter list.
parametricCurveType::parametricCurveType() : m_parameters{s15Fixed16Number(2.2)} {}
parametricCurveType::parametricCurveType(const s15Fixed16Number& g) { SetParameters(g); }
parametricCurveType::parametricCurveType(const s15Fixed16Number& g, const s15Fixed16Number& a,
                                         const s15Fixed16Number& b) {
    SetParameters(g, a, b);
}
parametricCurveType::parametricCurveType(const s15Fixed16Number& g, const s15Fixed16Number& a,
                                         const s15Fixed16Number& b, const s15Fixed16Number& c) {
    SetParameters(g, a, b, c);
}
parametricCurveType::parametricCurveType(const s15Fixed16Number& g, const s15Fixed16Number& a,
                                         const s15Fixed16Number& b, const s15Fixed16Number& c,
                                         const s15Fixed16Number& d) {
    SetParameters(g, a, b, c, d);
}
parametricCurveType::parametricCurveType(const s15Fixed16Number& g, const s15Fixed16Number& a,
                                         const s15Fixed16Number& b, const s15Fixed16Number& c,
                                         const s15Fixed16Number& d, const s15Fixed16Number& e,
                                         const s15Fixed16Number& f) {
    SetParameters(g, a, b, c, d, e, f);
}
// Copies what the tag's m_para holds without looking at the tag's type signature; the other
// constructors from icc_tag work the same way with their own member.
parametricCurveType::parametricCurveType(const icc_tag& tag) : m_parameters(tag.m_para.m_parameters) {}

// Each overload replaces the whole list. The possible lengths 1, 3, 4, 5 and 7 are the counts Read
// uses for functions 0 to 4, so a curve set here has the same layout as one read from a file.
void parametricCurveType::SetParameters(const s15Fixed16Number& g) { m_parameters = {g}; }
void parametricCurveType::SetParameters(const s15Fixed16Number& g, const s15Fixed16Number& a,
                                        const s15Fixed16Number& b) {
    m_parameters = {g, a, b};
}
void parametricCurveType::SetParameters(const s15Fixed16Number& g, const s15Fixed16Number& a,
                                        const s15Fixed16Number& b, const s15Fixed16Number& c) {
    m_parameters = {g, a, b, c};
}
void parametricCurveType::SetParameters(const s15Fixed16Number& g, const s15Fixed16Number& a,
                                        const s15Fixed16Number& b, const s15Fixed16Number& c,
                                        const s15Fixed16Number& d) {
    m_parameters = {g, a, b, c, d};
}
void parametricCurveType::SetParameters(const s15Fixed16Number& g, const s15Fixed16Number& a,
                                        const s15Fixed16Number& b, const s15Fixed16Number& c,
                                        const s15Fixed16Number& d, const s15Fixed16Number& e,
                                        const s15Fixed16Number& f) {
    m_parameters = {g, a, b, c, d, e, f};
}

int parametricCurveType::Read(XpAbstractFile* file, unsigned) {
    int rc = ReadTypeStart(file, "para");
    if (rc != 0) return rc;
    unsigned short function = 0, reserved = 0;
    rc = file->ReadUInt16(&function, kBig);
    if (rc == 0) rc = file->ReadUInt16(&reserved, kBig);
    if (rc != 0) return rc;
    // g; a, b from type 1; c from type 2; d from type 3; e, f from type 4 on.
    int count = function == 0 ? 1 : function == 1 ? 3 : function == 2 ? 4 : function == 3 ? 5 : 7;
    // Old parameters survive a wrong type or a failed start, but from here on a failure leaves the
    // new ones read so far.
    m_parameters.clear();
    m_parameters.reserve(7);
    for (int i = 0; i < count; ++i) {
        s15Fixed16Number v;
        rc = v.Read(file);
        if (rc != 0) return rc;
        m_parameters.push_back(v);
    }
    return 0;
}

s15Fixed16ArrayType::s15Fixed16ArrayType(const icc_tag& tag) : m_values(tag.m_sf32.m_values) {}

int s15Fixed16ArrayType::Read(XpAbstractFile* file, unsigned size) {
    int rc = ReadTypeStart(file, "sf32");
    if (rc != 0) return rc;
    m_values.clear();
    // The size covers the whole element, including the eight bytes already read: 44 gives (44 - 8)
    // / 4 = 9 numbers. The test for less than 8 keeps the unsigned subtraction from wrapping to a
    // huge count.
    unsigned n = size < 8 ? 0 : (size - 8) / 4;
    for (unsigned i = 0; i < n; ++i) {
        s15Fixed16Number v;
        rc = v.Read(file);
        if (rc != 0) return rc;
        // The list grows as numbers are actually read; nothing is reserved on the strength of the
        // size.
        m_values.push_back(v);
    }
    return 0;
}

multiLocalizedUnicodeType::multiLocalizedUnicodeType(const icc_tag& tag)
    : m_language(tag.m_mluc.m_language), m_country(tag.m_mluc.m_country), m_text(tag.m_mluc.m_text) {}

int multiLocalizedUnicodeType::Read(XpAbstractFile* file, unsigned) {
    int rc = ReadTypeStart(file, "mluc");
    if (rc != 0) return rc;
    uint32_t records = 0;
    return file->ReadUInt32(&records, kBig);
}

textType::textType(const icc_tag& tag) : m_text(tag.m_text.m_text) {}

int textType::Read(XpAbstractFile* file, unsigned size) {
    int rc = ReadTypeStart(file, "text");
    if (rc != 0) return rc;
    // An element too short to hold any text counts as an empty one, not as an error.
    if (size < 8) {
        m_text = "";
        return 0;
    }
    long long count = static_cast<long long>(size) - 8;
    // Checked before ReadText, which allocates the count it is given.
    if (count > BytesLeft(file)) return XP_E_FILE_EOF;
    return ReadText(file, count, &m_text);
}

textDescriptionType::textDescriptionType(const icc_tag& tag) : m_text(tag.m_desc.m_text) {}

textDescriptionType::textDescriptionType(const XpString& text) : m_text(text) {}

// The element's own count decides how much is read, not the size from the tag table. Whatever
// follows the text is left unread, which does no harm because icc_profile::Read seeks back to the
// table afterwards.
int textDescriptionType::Read(XpAbstractFile* file, unsigned) {
    int rc = ReadTypeStart(file, "desc");
    if (rc != 0) return rc;
    uint32_t n = 0;
    rc = file->ReadUInt32(&n, kBig);
    if (rc != 0) return rc;
    // Also refuses a count whose terminator would not fit in 32 bits.
    if (static_cast<long long>(n) > BytesLeft(file)) return XP_E_FILE_EOF;
    return ReadText(file, n, &m_text);
}

XYZType::XYZType(const icc_tag& tag) : m_values(tag.m_xyz.m_values) {}

int XYZType::Read(XpAbstractFile* file, unsigned size) {
    int rc = ReadTypeStart(file, "XYZ ");
    if (rc != 0) return rc;
    m_values.clear();
    // Each triple takes twelve bytes, so a size of 20 gives one. Bytes left over after the last
    // full triple are ignored.
    unsigned n = size < 8 ? 0 : (size - 8) / 12;
    for (unsigned i = 0; i < n; ++i) {
        XYZNumber v;
        rc = v.Read(file);
        if (rc != 0) return rc;
        m_values.push_back(v);
    }
    return 0;
}

// ---- icc_tag ----

bool icc_tag::SetSignatures(const XpString& signature, const char* type) {
    // A refused signature leaves both signature fields untouched and makes the constructors below
    // skip storing their value, so the tag stays in its default state.
    if (signature.GetLength() != 4) return false;
    m_signature = StringToSignature(signature);
    m_typeSignature = Sig(type);
    return true;
}

// Each of these constructors fills the one member that matches its value's type and records that
// type's signature; the other members keep their defaults.
icc_tag::icc_tag(const XpString& signature, const curveType& value) {
    if (SetSignatures(signature, "curv")) m_curve = value;
}
icc_tag::icc_tag(const XpString& signature, const multiLocalizedUnicodeType& value) {
    if (SetSignatures(signature, "mluc")) m_mluc = value;
}
icc_tag::icc_tag(const XpString& signature, const parametricCurveType& value) {
    if (SetSignatures(signature, "para")) m_para = value;
}
icc_tag::icc_tag(const XpString& signature, const s15Fixed16ArrayType& value) {
    if (SetSignatures(signature, "sf32")) m_sf32 = value;
}
icc_tag::icc_tag(const XpString& signature, const textType& value) {
    if (SetSignatures(signature, "text")) m_text = value;
}
icc_tag::icc_tag(const XpString& signature, const textDescriptionType& value) {
    if (SetSignatures(signature, "desc")) m_desc = value;
}
icc_tag::icc_tag(const XpString& signature, const XYZType& value) {
    // The trailing space is part of the signature, since Sig reads four characters.
    if (SetSignatures(signature, "XYZ ")) m_xyz = value;
}

// ---- icc_profile_header ----

icc_profile_header::icc_profile_header() : m_fileSignature(Sig("acsp")), m_profileId(16, 0) {}

// Reads the fixed 128-byte header: 24 bytes of leading fields, 12 of date, 20 of middle fields, 8
// of attributes, 4 of intent, 12 of illuminant, 4 of creator, 16 of identifier and 28 reserved.
// The steps follow the file layout, so neither they nor the entries of the pointer arrays can be
// reordered.
int icc_profile_header::Read(XpAbstractFile* file) {
    file->SetByteOrder(kBig);
    uint32_t* before[] = {&m_profileSize, &m_preferredCmmType, &m_version,
                          &m_deviceClass, &m_colorSpace,       &m_connectionSpace};
    for (uint32_t* field : before) {
        int rc = file->ReadUInt32(field, kBig);
        if (rc != 0) return rc;
    }
    int rc = m_creationDate.Read(file);
    if (rc != 0) return rc;
    uint32_t* middle[] = {&m_fileSignature, &m_primaryPlatform, &m_flags, &m_deviceManufacturer, &m_deviceModel};
    for (uint32_t* field : middle) {
        rc = file->ReadUInt32(field, kBig);
        if (rc != 0) return rc;
    }
    // Holds bytes that are read just to move on; it is sized for the larger of its two uses, the
    // reserved block at the end.
    unsigned char scratch[28];
    rc = file->Read(scratch, 8, nullptr);  // device attributes
    if (rc == 0) rc = file->ReadUInt32(&m_renderingIntent, kBig);
    if (rc == 0) rc = m_illuminant.Read(file);
    if (rc == 0) rc = file->ReadUInt32(&m_creator, kBig);
    if (rc != 0) return rc;
    unsigned char id[16] = {};
    rc = file->Read(id, 16, nullptr);
    // Assigned before the code is checked, so the identifier is sixteen bytes long even after a
    // failed read.
    m_profileId.assign(id, id + 16);
    if (rc != 0) return rc;
    return file->Read(scratch, 28, nullptr);  // reserved
}

void icc_profile_header::SetProfileId(const std::vector<unsigned char>& id) {
    // An identifier of another length is ignored without notice and the old one stays.
    if (id.size() == 16) m_profileId = id;
}

// ---- icc_profile ----

int icc_profile::Read(XpAbstractFile* file) {
    int rc = m_header.Read(file);
    if (rc != 0) return rc;
    uint32_t n = 0;
    rc = file->ReadUInt32(&n, kBig);
    if (rc != 0) return rc;
    // The count sizes no allocation; a count too large for the file runs until a read or seek
    // fails.
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t signature = 0, offset = 0, size = 0;
        rc = file->ReadUInt32(&signature, kBig);
        if (rc == 0) rc = file->ReadUInt32(&offset, kBig);
        if (rc == 0) rc = file->ReadUInt32(&size, kBig);
        if (rc != 0) return rc;
        // ReadTag moves the position, so the place of the next table entry is remembered. For the
        // first entry this is 128 + 4 + 12 = 144.
        long long back = file->Tell();
        // Offsets count from the start of the file, so the profile has to begin at position 0. An
        // embedded profile must first be copied out into a file of its own.
        rc = file->Seek(offset, 0);
        if (rc != 0) return rc;
        rc = ReadTag(file, SignatureToString(signature), size);
        // One bad element ends the read, but tags gathered earlier stay in m_tags and can still be
        // looked up.
        if (rc != 0) return rc;
        rc = file->Seek(back, 0);
        if (rc != 0) return rc;
    }
    return 0;
}

int icc_profile::ReadTag(XpAbstractFile* file, const XpString& signature, unsigned size) {
    // Elements of other kinds are passed over as a success, so after a read the look-ups know of
    // no tag but "desc".
    if (signature != "desc") return 0;
    const long long at = file->Tell();
    uint32_t type = 0;
    int rc = file->ReadUInt32(&type, kBig);
    // The type was just peeked at: the position goes back to the element's start because the
    // reader of the description expects to read the signature itself.
    if (rc == 0) rc = file->Seek(at, 0);
    if (rc != 0) return rc;
    textDescriptionType desc;
    rc = type == Sig("mluc") ? ReadLocalizedDescription(file, &desc) : desc.Read(file, size);
    if (rc != 0) return rc;
    // Both ways of reading end in a textDescriptionType, so users of the tag need not know how the
    // file stored it. A repeated tag is added again.
    m_tags.push_back(icc_tag(signature, desc));
    return 0;
}

int icc_profile::ReadLocalizedDescription(XpAbstractFile* file, textDescriptionType* desc) {
    // The colour engine reads the whole profile: the file's bytes from its
    // start, as far as the header says the profile goes.
    long long size = file->GetSize();
    // A declared size below the 128-byte header is not believed, and one beyond the file is cut to
    // the file. With a file of 600 bytes, a declared 560 gives 560, while 0 or 900 gives 600.
    if (m_header.GetProfileSize() >= 128 && m_header.GetProfileSize() < size) size = m_header.GetProfileSize();
    if (size <= 0) return XP_E_COLOR_BAD_TYPE;
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return XP_E_NO_MEMORY;
    }
    // This leaves the element's position behind; the caller up in icc_profile::Read restores its
    // own place in the table.
    int rc = file->Seek(0, 0);
    if (rc == 0) rc = file->Read(bytes.data(), size, nullptr);
    if (rc != 0) return rc;
    std::string text;
    if (!platform_layer::ColorProfileDescription(bytes.data(), bytes.size(), &text)) return XP_E_COLOR_BAD_TYPE;
    *desc = textDescriptionType(XpString(text.c_str()));
    return 0;
}

// Returns a copy of the first match. Without a match the result is a default tag, so a caller that
// must tell a missing tag from an empty one asks HasTag.
icc_tag icc_profile::GetTag(const XpString& signature) const {
    for (const icc_tag& tag : m_tags) {
        if (tag.GetSignature() == signature) return tag;
    }
    return icc_tag();
}

bool icc_profile::HasTag(const XpString& signature) const {
    for (const icc_tag& tag : m_tags) {
        if (tag.GetSignature() == signature) return true;
    }
    return false;
}

// Signatures come in the order the tags were added, repeated ones included.
std::vector<XpString> icc_profile::GetTagSignatures() const {
    std::vector<XpString> out;
    for (const icc_tag& tag : m_tags) out.push_back(tag.GetSignature());
    return out;
}
