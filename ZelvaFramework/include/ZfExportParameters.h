// ZfExportParameters: one export target, a file type with its colour space,
// bit depth and JPEG quality, plus a name and a path. It is the entry type of
// the registered send-to applications, the last-used settings of the save
// panel ("ExportParameter.xml") and part of the batch parameters.
//
// Stored form: a dictionary "ExportParameters" with "Name", "Path"
// (strings), "Type", "ColorSpace", "BitCount" and "Quality" (integers).
#pragma once

#include "XpSerialize.h"
#include "XpString.h"

class ZfExportParameters : public XpSerialize {
public:
    // File types; 0 (none) is accepted too.
    static constexpr int kTypeRaw = 1;
    static constexpr int kTypeJpeg = 2;
    static constexpr int kTypeTiff = 3;
    // Colour spaces.
    static constexpr int kColorSpaceSRGB = 1;
    static constexpr int kColorSpaceAdobeRGB = 2;

    // Name and path "", TIFF, sRGB, 8 bits, quality 2 (high).
    ZfExportParameters();
    ZfExportParameters(const ZfExportParameters& other) = default;
    ZfExportParameters& operator=(const ZfExportParameters& other) = default;
    ~ZfExportParameters() override;

    const XpString& GetName() const { return m_name; }
    void SetName(const XpString& name) { m_name = name; }
    const XpString& GetPath() const { return m_path; }
    void SetPath(const XpString& path) { m_path = path; }
    // The setters store any value; Read checks what it accepts.
    int GetType() const { return m_type; }
    void SetType(int type) { m_type = type; }
    int GetColorSpace() const { return m_colorSpace; }
    void SetColorSpace(int colorSpace) { m_colorSpace = colorSpace; }
    int GetBitCount() const { return m_bitCount; }
    void SetBitCount(int bitCount) { m_bitCount = bitCount; }
    // 0 low, 1 middle, 2 high, 3 maximum.
    int GetQuality() const { return m_quality; }
    void SetQuality(int quality) { m_quality = quality; }

    // Reads all six entries of the child "ExportParameters": 0, or 0x8000
    // (object unchanged) when one is missing or mistyped, or Type is not 0
    // to 3, ColorSpace not 1 or 2, Quality not 0 to 3.
    int Read(XpIniElement* node) override;
    // Adds "ExportParameters" with the six entries: 0, or 0x8000 at the
    // first failure (what was written stays).
    int Write(XpIniElement* node) override;

    // Loads a settings file and reads this object from its root: 0, the
    // load's code, or Read's.
    [[nodiscard]] int LoadFromFile(const XpString& path);
    // Writes this object into a new tree and saves it only when the write
    // succeeded: 0, Write's code, or the save's.
    [[nodiscard]] int SaveToFile(const XpString& path);

private:
    XpString m_name;
    XpString m_path;
    int m_type;
    int m_colorSpace;
    int m_bitCount;
    int m_quality;
};
