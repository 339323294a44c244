// Test fixtures for ICC code: profiles made by Little CMS (saved as version 2
// so that "desc" has the desc type, or as version 4 with mluc), profile bytes
// assembled by hand for broken and unusual layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace iccfix {

typedef std::vector<unsigned char> Bytes;

// sRGB, version 2.1, description "Fixture sRGB".
Bytes SrgbV2();
// Adobe RGB (1998) compatible: primaries 0.64/0.33, 0.21/0.71, 0.15/0.06,
// white D65 (media white tag D65, no adaptation tag), gamma 563/256;
// version 2.1, description "Fixture Adobe RGB".
Bytes AdobeCompatibleV2();
// The profile with another device class in its header (for example "scnr":
// the engine takes the media white of such a version 2 profile as written,
// while a version 2 display profile always counts as D50 white).
Bytes WithDeviceClass(Bytes profile, const char* four);
// sRGB saved as version 4.3: its "desc" is of type mluc.
Bytes SrgbV4();
// The Adobe RGB (1998) colorants and curve as Little CMS writes a version 4.3
// profile (white adapted to D50, "chad" tag, "desc" of type mluc);
// description "Fixture Adobe RGB v4".
Bytes AdobeCompatibleV4();

// Big-endian pieces.
void PutU16(Bytes& b, uint32_t v);
void PutU32(Bytes& b, uint32_t v);
void PutSig(Bytes& b, const char* four);

// Element bytes: type signature, reserved word, then the payload.
Bytes DescElement(uint32_t count, const std::string& text);
Bytes TextElement(const std::string& text);
Bytes CurvElement(uint32_t count, const std::vector<uint16_t>& entries);
Bytes ParaElement(uint16_t function, const std::vector<int32_t>& raws);
Bytes Sf32Element(const std::vector<int32_t>& raws);
Bytes XyzElement(const std::vector<int32_t>& raws);
Bytes MlucElement();

// A profile assembled from a header and tags. Tag data follow the table in
// order (4-byte aligned) unless an entry gives its own offset and size.
class ProfileBuilder {
public:
    ProfileBuilder();
    // Header field at a byte offset (big-endian 32 bits).
    ProfileBuilder& Header32(size_t offset, uint32_t value);
    ProfileBuilder& HeaderSig(size_t offset, const char* four);
    ProfileBuilder& Tag(const char* signature, const Bytes& data);
    // An entry pointing wherever the test wants.
    ProfileBuilder& RawEntry(const char* signature, uint32_t offset, uint32_t size);
    // Overrides the tag count written at 128.
    ProfileBuilder& Count(uint32_t n);
    Bytes Build() const;

private:
    struct Entry {
        std::string signature;
        Bytes data;
        bool raw;
        uint32_t offset, size;
    };
    Bytes m_header;
    std::vector<Entry> m_entries;
    long long m_count = -1;
};

// Writes bytes to a file; false on failure.
bool Save(const std::string& path, const Bytes& bytes);

// Runs a command and returns its standard output ("" when it cannot run).
std::string RunCommand(const std::string& command);

} // namespace iccfix
