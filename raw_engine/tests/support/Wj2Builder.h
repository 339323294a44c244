// Builds small ".wj2" files for tests on the TIFF emitter. The only engine
// code it uses is WJXBase::Descramble, to scramble the private block.
// Layout, in file order: header, IFD0, IFD1, the raw, Exif, maker-note and
// private directories, their small data, the private block (block directory
// first, then each colour-mode directory with its data), the user-settings
// directory with its reserved area, the mosaic (big-endian samples).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rawtest {

// A register-style entry: its values and how they are stored.
//   form 0: as the value count says (1: LONG count 1; 2: SHORT count 2 with
//           value 0 in the upper half of the value field; more: SHORTs at an
//           offset); form 2 forces count 2 for a single value (the lower
//           half then holds 0xABCD); form 9 forces the offset form (a
//           count of 1 or 2 is then read from the value field all the same).
struct Wj2Values {
    std::vector<uint16_t> values;
    int form = 0;
};

struct Wj2ModePlan {
    std::string name = "Standard";  // 0x7770
    uint32_t colorSpace = 0;        // 0x7771
    std::map<uint16_t, Wj2Values> entries;  // register entries and 0x7609..0x760D
    std::vector<uint16_t> curves[4];        // 0x7630..0x7632 (96), 0x7633 (80)
};

enum class Wj2Fault {
    None,
    NoRawDirectory,       // IFD0 without 330
    NoExif,               // IFD0 without 34665
    NoMakerNote,          // Exif without 37500
    FormatByteNot1,       // 0xB000 byte 0 = 2
    NoColorModeText,      // maker note without 0xB020
    NoPrivateDirectory,   // IFD0 without 50740
    BlockFlagNot1,        // 0x7220 = 0
    NegativeBlockStart,   // 0x7200 = 0x80000000
    BlockPastHeader,      // 0x7201 reaches behind the mosaic start
    BlockNearWrap,        // 0x7200 + 0x7201 wraps in 32 bits
    NoModeList,           // block directory without 0x74C0
    BadModeName,          // first mode directory named "Sepia"
    ModeDirectoryOutside, // first 0x74C0 value points past the header
    No273,                // raw directory without 273
    No256,                // raw directory without 256
    ZeroWidth,            // 256 = 0
    NegativeHeight,       // 257 = -5
    HugeGeometry,         // 2 w h > 2^31 - 1
    MosaicPastEnd,        // 273 beyond the file size
    NoUserDirectory,      // private directory without 0x7240
    BadBlockDirectory,    // block directory count 1024
};

struct Wj2Plan {
    bool bigEndian = false;
    int32_t width = 40;
    int32_t height = 30;
    uint16_t modelIndex = 0;                 // 0xB001
    std::string modelName = "ZQC-N512";      // IFD0/IFD1 272
    bool hasOrientation = true;
    uint32_t orientation = 1;                // TIFF value in IFD0, IFD1 and the raw directory
    std::string colorModeText = "Standard";  // 0xB020
    uint32_t key = 0x2468ACE1;               // 0x7221

    std::map<uint16_t, Wj2Values> blockEntries;  // registers, 0x7307, presets 0x7480..0x7486
    std::vector<Wj2ModePlan> modes;              // 0x74C0 lists them (count 0..)
    bool hasModeList = true;

    // User settings: empty map and no curves -> an empty directory (count 0).
    std::map<uint16_t, int32_t> userValues;   // value fields (LONG/SLONG)
    std::vector<uint16_t> userCurves[4];      // 0x9000 + i points x0, y0, ...; empty: absent
    std::vector<uint16_t> userRanges[4];      // 0x9004 + i; empty: absent
    uint32_t userReserve = 600;               // bytes behind the directory's offset

    // Sample at (x, y); the default is a pattern of position and phase.
    std::function<uint16_t(int32_t, int32_t)> mosaic;
    uint32_t mosaicShortBy = 0;  // bytes cut off the end of the file

    Wj2Fault fault = Wj2Fault::None;

    // Every block and colour-mode register tag (and the tags a reader must
    // ignore) with distinct values: value i of tag t is RegisterFill(t, i).
    // Presets, 0x7307 and the cross-mode coefficients are set too; `modes`
    // gets the given names in order.
    static Wj2Plan Full(const std::vector<std::string>& modeNames);
};

// The fill value of value i of tag t in Wj2Plan::Full.
uint16_t RegisterFill(uint16_t tag, int i);

struct Wj2Layout {
    uint32_t ifd0 = 0, ifd1 = 0, raw = 0, exif = 0, maker = 0, priv = 0;
    uint32_t blockStart = 0, blockEnd = 0;
    std::vector<uint32_t> modeDirs;
    uint32_t userDir = 0;
    uint32_t header = 0;  // = 273
    uint32_t size = 0;
};

std::vector<uint8_t> BuildWj2(const Wj2Plan& plan, Wj2Layout* layout = nullptr);
bool SaveWj2(const Wj2Plan& plan, const std::string& path, Wj2Layout* layout = nullptr);
uint16_t Wj2Sample(const Wj2Plan& plan, int32_t x, int32_t y);

} // namespace rawtest
