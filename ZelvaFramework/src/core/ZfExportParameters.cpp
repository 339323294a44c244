// Export parameters and their settings-tree form.
#include "ZfExportParameters.h"

#include "XpResult.h"

namespace {

const char kNodeName[] = "ExportParameters";
constexpr unsigned kMaxType = 3;
constexpr unsigned kMaxQuality = 3;

} // namespace

ZfExportParameters::ZfExportParameters()
    : m_type(kTypeTiff), m_colorSpace(kColorSpaceSRGB), m_bitCount(8), m_quality(2) {}

ZfExportParameters::~ZfExportParameters() = default;

// Reads into locals first and assigns the members after all checks have passed, so a failed Read
// leaves the set as it was.
int ZfExportParameters::Read(XpIniElement* node) {
    XpIniElement* dict = node ? node->Find(kNodeName) : nullptr;
    if (dict == nullptr) return XP_E_GENERIC;
    XpString name, path;
    int32_t type = 0, colorSpace = 0, bitCount = 0, quality = 0;
    // Stops at the first entry that cannot be read. The remaining locals then keep their 0, which
    // may pass the range checks, so `complete` has to be tested as well as `valid`.
    const bool complete = ReadString(dict, "Name", &name) && ReadString(dict, "Path", &path) &&
                          ReadInt(dict, "Type", &type) && ReadInt(dict, "ColorSpace", &colorSpace) &&
                          ReadInt(dict, "BitCount", &bitCount) && ReadInt(dict, "Quality", &quality);
    // Unsigned comparisons: negative values fail too. Any bit count passes.
    const bool valid = static_cast<unsigned>(type) <= kMaxType &&
                       (colorSpace == kColorSpaceSRGB || colorSpace == kColorSpaceAdobeRGB) &&
                       static_cast<unsigned>(quality) <= kMaxQuality;
    if (!complete || !valid) return XP_E_GENERIC;
    m_name = name;
    m_path = path;
    m_type = type;
    m_colorSpace = colorSpace;
    m_bitCount = bitCount;
    m_quality = quality;
    return 0;
}

int ZfExportParameters::Write(XpIniElement* node) {
    if (node == nullptr || node->Add(kNodeName, XpIniElement::kDict, 0) != 0) return XP_E_GENERIC;
    // Add reports just a status, so the new dictionary is looked up by name.
    XpIniElement* dict = node->Find(kNodeName);
    if (dict == nullptr) return XP_E_GENERIC;
    // Stops at the first failure and does not take back the entries already added to `node`.
    // SaveToFile is not affected, since it saves the tree only after a full Write.
    const bool written = WriteString(dict, "Name", m_name) && WriteString(dict, "Path", m_path) &&
                         WriteInt(dict, "Type", m_type) && WriteInt(dict, "ColorSpace", m_colorSpace) &&
                         WriteInt(dict, "BitCount", m_bitCount) && WriteInt(dict, "Quality", m_quality);
    return written ? 0 : XP_E_GENERIC;
}

int ZfExportParameters::LoadFromFile(const XpString& path) {
    XpIniDict* root = XpIniDict::CreateRoot();
    if (root == nullptr) return XP_E_GENERIC;
    // An error of Load is passed on unchanged; a file that loads but holds no acceptable set gives
    // XP_E_GENERIC from Read. Both ways lead through DeleteRoot.
    int result = root->Load(path.c_str());
    if (result == 0) result = Read(root);
    XpIniDict::DeleteRoot(root);
    return result;
}

int ZfExportParameters::SaveToFile(const XpString& path) {
    XpIniDict* root = XpIniDict::CreateRoot();
    if (root == nullptr) return XP_E_GENERIC;
    // The file is not touched unless the whole tree could be built.
    int result = Write(root);
    if (result == 0) result = root->Save(path.c_str());
    XpIniDict::DeleteRoot(root);
    return result;
}
