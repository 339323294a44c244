// ICC fixture builder: profiles through Little CMS, hand-made profile bytes,
// and a command runner for reference tools.
#include "IccFixtures.h"

#include <lcms2.h>


#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

namespace iccfix {

namespace {

// Takes over the handle: the profile is closed here, so callers must not use h afterwards. The
// description replaces any that Little CMS wrote when it created the profile.
Bytes ToBytes(cmsHPROFILE h, double version, const char* description) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description);
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsSetProfileVersion(h, version);
    cmsUInt32Number size = 0;
    // With a null buffer Little CMS only reports the size needed; the second call fills a buffer
    // of that size.
    cmsSaveProfileToMem(h, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

// Frees the curve it is given, so callers can pass a fresh cmsBuildGamma result directly. The
// profile keeps its own copies, and the one curve serves red, green and blue.
cmsHPROFILE MakeRgb(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return h;
}

} // namespace

Bytes SrgbV2() {
    return ToBytes(cmsCreate_sRGBProfile(), 2.1, "Fixture sRGB");
}

Bytes AdobeCompatibleV2() {
    cmsCIExyY d65;
    cmsWhitePointFromTemp(&d65, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsHPROFILE h = MakeRgb(d65, primaries, cmsBuildGamma(nullptr, 563.0 / 256.0));
    // As in the published version 2 profile: media white D65, no adaptation
    // tag, so absolute colorimetric matching sees the D65 white.
    cmsCIEXYZ white;
    cmsxyY2XYZ(&white, &d65);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, &white);
    // Writing null data deletes the tag, which cmsCreateRGBProfile had added.
    cmsWriteTag(h, cmsSigChromaticAdaptationTag, nullptr);
    return ToBytes(h, 2.1, "Fixture Adobe RGB");
}

// Bytes 12 to 15 of an ICC header hold the device class. A profile shorter than 16 bytes comes
// back unchanged.
Bytes WithDeviceClass(Bytes profile, const char* four) {
    for (int i = 0; i < 4 && profile.size() >= 16; ++i) profile[12 + i] = static_cast<unsigned char>(four[i]);
    return profile;
}

Bytes SrgbV4() {
    return ToBytes(cmsCreate_sRGBProfile(), 4.3, "Fixture sRGB v4");
}

// Unlike the version 2 profile, this one keeps the media white and adaptation tag that
// cmsCreateRGBProfile writes.
Bytes AdobeCompatibleV4() {
    cmsCIExyY d65;
    cmsWhitePointFromTemp(&d65, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    return ToBytes(MakeRgb(d65, primaries, cmsBuildGamma(nullptr, 563.0 / 256.0)), 4.3, "Fixture Adobe RGB v4");
}

// Big-endian, as ICC data requires. Bits above the low 16 are dropped: 0x12345 gives 0x23, 0x45.
void PutU16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

void PutU32(Bytes& b, uint32_t v) {
    PutU16(b, v >> 16);
    PutU16(b, v & 0xFFFF);
}

// Needs at least four characters; short signatures must be padded with spaces, as in "XYZ ".
void PutSig(Bytes& b, const char* four) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(four[i]));
}

namespace {
// Every element begins with its type signature and four reserved zero bytes, so content starts at
// byte 8.
Bytes Start(const char* type) {
    Bytes b;
    PutSig(b, type);
    PutU32(b, 0);
    return b;
}
} // namespace

// The count is written as given and not checked against the text, so a test can make them
// disagree. No terminator is added either; a consistent element needs it inside text and count.
Bytes DescElement(uint32_t count, const std::string& text) {
    Bytes b = Start("desc");
    PutU32(b, count);
    b.insert(b.end(), text.begin(), text.end());
    // Unicode and ScriptCode parts, empty.
    PutU32(b, 0);
    PutU32(b, 0);
    PutU16(b, 0);
    b.push_back(0);
    // The ScriptCode text field has a fixed 67 bytes, even when its count is zero.
    b.resize(b.size() + 67, 0);
    return b;
}

Bytes TextElement(const std::string& text) {
    Bytes b = Start("text");
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// Count and entries are independent here too. A count of 1 means a gamma in 8.8 fixed point: entry
// 563 is 563 / 256 = 2.19921875.
Bytes CurvElement(uint32_t count, const std::vector<uint16_t>& entries) {
    Bytes b = Start("curv");
    PutU32(b, count);
    for (uint16_t e : entries) PutU16(b, e);
    return b;
}

// Parameters are raw 16.16 fixed-point values, so 65536 stands for 1.0; the cast keeps the two's
// complement bits of negative ones.
Bytes ParaElement(uint16_t function, const std::vector<int32_t>& raws) {
    Bytes b = Start("para");
    PutU16(b, function);
    PutU16(b, 0);
    for (int32_t r : raws) PutU32(b, static_cast<uint32_t>(r));
    return b;
}

Bytes Sf32Element(const std::vector<int32_t>& raws) {
    Bytes b = Start("sf32");
    for (int32_t r : raws) PutU32(b, static_cast<uint32_t>(r));
    return b;
}

Bytes XyzElement(const std::vector<int32_t>& raws) {
    Bytes b = Start("XYZ ");
    for (int32_t r : raws) PutU32(b, static_cast<uint32_t>(r));
    return b;
}

Bytes MlucElement() {
    Bytes b = Start("mluc");
    PutU32(b, 1);   // records
    PutU32(b, 12);  // record size
    PutSig(b, "enUS");
    PutU32(b, 4);
    // Offset of the string from the element start: 8 bytes of prefix, 8 of counts and one 12-byte
    // record. Its length, 4, is in bytes: two UTF-16 units.
    PutU32(b, 28);
    PutU16(b, 'h');
    PutU16(b, 'i');
    return b;
}

ProfileBuilder::ProfileBuilder() : m_header(128, 0) {
    HeaderSig(36, "acsp");
}

// Writes big-endian in place without a range check, so offset must be at most 124.
ProfileBuilder& ProfileBuilder::Header32(size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) m_header[offset + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    return *this;
}

ProfileBuilder& ProfileBuilder::HeaderSig(size_t offset, const char* four) {
    for (int i = 0; i < 4; ++i) m_header[offset + i] = static_cast<unsigned char>(four[i]);
    return *this;
}

ProfileBuilder& ProfileBuilder::Tag(const char* signature, const Bytes& data) {
    m_entries.push_back({signature, data, false, 0, 0});
    return *this;
}

// Offset and size go into the tag table verbatim and no data is stored, which allows entries that
// overlap or point outside the profile.
ProfileBuilder& ProfileBuilder::RawEntry(const char* signature, uint32_t offset, uint32_t size) {
    m_entries.push_back({signature, Bytes(), true, offset, size});
    return *this;
}

// Changes only the number written before the tag table; Build still writes every entry that was
// added.
ProfileBuilder& ProfileBuilder::Count(uint32_t n) {
    m_count = n;
    return *this;
}

Bytes ProfileBuilder::Build() const {
    Bytes out = m_header;
    PutU32(out, m_count >= 0 ? static_cast<uint32_t>(m_count) : static_cast<uint32_t>(m_entries.size()));
    // The header and tag count make out 132 bytes long here. With two entries, data starts at 132
    // + 24 = 156.
    size_t dataStart = out.size() + 12 * m_entries.size();
    Bytes data;
    for (const Entry& e : m_entries) {
        PutSig(out, e.signature.c_str());
        if (e.raw) {
            PutU32(out, e.offset);
            PutU32(out, e.size);
            continue;
        }
        while (data.size() % 4) data.push_back(0);
        // Padding has already been added, so offsets are multiples of 4: after a 5-byte first
        // element at 156, the second lands at 164. The recorded size leaves padding out.
        PutU32(out, static_cast<uint32_t>(dataStart + data.size()));
        PutU32(out, static_cast<uint32_t>(e.data.size()));
        data.insert(data.end(), e.data.begin(), e.data.end());
    }
    out.insert(out.end(), data.begin(), data.end());
    uint32_t size = static_cast<uint32_t>(out.size());
    // The total size is known only now, and it overwrites whatever Header32 put at offset 0.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(size >> (24 - 8 * i));
    return out;
}

bool Save(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// Returns what the command writes to standard output. A pipe that cannot be opened gives an empty
// string, just like a command that prints nothing, and the exit status is not reported.
std::string RunCommand(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return std::string();
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

} // namespace iccfix
