// ".wj2" fixture builder: plain TIFF bytes from the emitter, the private
// block scrambled with the engine's keystream.
#include "Wj2Builder.h"

#include <cstdio>

#include "TiffEmitter.h"
#include "WJXBase.h"

namespace rawtest {

namespace {

// Builds a complete .wj2 image in memory from a plan. Wj2Plan::Full fills a plan from the tag-run
// tables, BuildWj2 lays out and writes the bytes, and SaveWj2 stores them. Small directories sit
// in fixed slots at the front, followed by the private block, the user settings and the mosaic.
// The block's contents are written in plain form and scrambled in place only when everything in it
// is final. A fault in the plan mostly alters what a tag says, while the real data stays where the
// layout puts it.
struct TagRun { uint16_t first; uint16_t last; int values; };

// Register tags as stored, with the values each holds.
const TagRun kBlockTags[] = {
    {0x7300, 0x7300, 4}, {0x7301, 0x7301, 1}, {0x7303, 0x7303, 4}, {0x7305, 0x7305, 3},
    {0x7308, 0x7308, 8}, {0x7321, 0x7323, 1}, {0x7340, 0x7341, 1}, {0x7360, 0x7372, 1},
    {0x7390, 0x7397, 1}, {0x73b0, 0x73b6, 1}, {0x73d0, 0x73d4, 1}, {0x73f0, 0x73f3, 1},
    {0x7430, 0x7430, 3}, {0x7431, 0x743f, 1}, {0x7461, 0x7466, 1},
};
// Including 0x7605, 0x7606, 0x76d5, 0x7721 and 0x7742, which a reader ignores.
const TagRun kModeTags[] = {
    {0x7600, 0x7600, 12}, {0x7601, 0x7608, 1}, {0x7650, 0x7656, 1}, {0x7657, 0x7657, 3},
    {0x7658, 0x7660, 1},  {0x7661, 0x7661, 4}, {0x7662, 0x7665, 1}, {0x7680, 0x768d, 1},
    {0x768e, 0x768e, 8},  {0x76c0, 0x76c4, 1}, {0x76c5, 0x76c8, 4}, {0x76c9, 0x76c9, 4},
    {0x76ca, 0x76ca, 1},  {0x76d0, 0x76e0, 1}, {0x7700, 0x7705, 1}, {0x7706, 0x7709, 8},
    {0x770a, 0x770b, 1},  {0x7720, 0x772c, 1}, {0x7740, 0x774b, 1}, {0x774d, 0x7755, 1},
};

// Rounds up to a multiple of 4: 1201 gives 1204, and 1204 stays.
uint32_t Align(uint32_t v) { return (v + 3) & ~3u; }

// Adds a register-style entry; data that does not go into the value field is
// put at `*cursor` (advanced).
void AddValues(TiffEmitter& t, TiffDir& dir, uint16_t tag, const Wj2Values& v, uint32_t* cursor) {
    const size_t n = v.values.size();
    // Form 9 forces even one or two values out of the value field. The cursor leaves at least two
    // spare bytes behind the array: three values at 1300 move it to 1308, four to 1312.
    if (v.form == 9 || n > 2) {
        dir.Shorts(tag, v.values, *cursor);
        *cursor = Align(*cursor + 2 * static_cast<uint32_t>(n) + 2);
        return;
    }
    if (n == 0) {
        dir.Raw(tag, 3, 0, 0);
    } else if (n == 1 && v.form != 2) {
        // Stored as a 32-bit LONG, so the value reads the same in both byte orders.
        dir.Raw(tag, 4, 1, v.values[0]);
    } else {
        // The first value goes into the high half of a 32-bit word: {1, 2} is stored as
        // 0x00010002. In a little-endian file the bytes are 02 00 01 00, so a reader must take the
        // field as one word, not as two SHORTs in file order. A lone value of form 2 gets 0xABCD
        // as filler in the low half.
        uint32_t low = n == 2 ? v.values[1] : 0xABCD;
        dir.Raw(tag, 3, 2, (uint32_t(v.values[0]) << 16) | low);
    }
    (void)t;
}

} // namespace

uint16_t RegisterFill(uint16_t tag, int i) {
    // Depends on tag and index alone, so a test can recompute the expected value: tag 0x7301 gives
    // 0x3011 for i = 0 and 0x3014 for i = 1.
    return static_cast<uint16_t>(((tag & 0x0FFF) * 16 + i * 3 + 1) & 0xFFFF);
}

uint16_t Wj2Sample(const Wj2Plan& plan, int32_t x, int32_t y) {
    if (plan.mosaic) return plan.mosaic(x, y);
    // The 2x2 position, 0..3, adds a multiple of 4099, which sets the four sites of a cell well
    // apart. For x = 3, y = 2 the sum is 262 + 21 + 4099 = 4382.
    return static_cast<uint16_t>((y * 131 + x * 7 + ((y & 1) << 1 | (x & 1)) * 4099) & 0xFFFF);
}

Wj2Plan Wj2Plan::Full(const std::vector<std::string>& modeNames) {
    Wj2Plan s;
    for (const TagRun& r : kBlockTags)
        for (uint32_t tag = r.first; tag <= r.last; ++tag) {
            Wj2Values v;
            for (int i = 0; i < r.values; ++i) v.values.push_back(RegisterFill(static_cast<uint16_t>(tag), i));
            s.blockEntries[static_cast<uint16_t>(tag)] = v;
        }
    // This tag is in none of the runs above, so it is added by hand.
    s.blockEntries[0x7307] = Wj2Values{{16384, 8192, 0, 32768}, 0};
    const uint16_t presetTags[6] = {0x7480, 0x7481, 0x7482, 0x7483, 0x7484, 0x7486};
    for (int p = 0; p < 6; ++p)
        s.blockEntries[presetTags[p]] =
            Wj2Values{{static_cast<uint16_t>(300 + p), 256, static_cast<uint16_t>(500 + p)}, 0};
    for (const std::string& name : modeNames) {
        Wj2ModePlan m;
        m.name = name;
        for (const TagRun& r : kModeTags)
            for (uint32_t tag = r.first; tag <= r.last; ++tag) {
                Wj2Values v;
                for (int i = 0; i < r.values; ++i) v.values.push_back(RegisterFill(static_cast<uint16_t>(tag), i));
                m.entries[static_cast<uint16_t>(tag)] = v;
            }
        // Cross-mode coefficients: g, h, l, m, x (8 values each, low byte used).
        for (int k = 0; k < 5; ++k) {
            Wj2Values v;
            // Kept to the low byte: k = 4, i = 7 gives 282, stored as 26.
            for (int i = 0; i < 8; ++i) v.values.push_back(static_cast<uint16_t>((k * 40 + i * 17 + 3) & 0xFF));
            m.entries[static_cast<uint16_t>(0x7609 + k)] = v;
        }
        for (int c = 0; c < 4; ++c) {
            int n = c < 3 ? 96 : 80;
            // Each curve starts at its own thousand, so swapped curves show up: c = 1, i = 10
            // gives 2050.
            for (int i = 0; i < n; ++i) m.curves[c].push_back(static_cast<uint16_t>(1000 * (c + 1) + i * 5));
        }
        s.modes.push_back(m);
    }
    return s;
}

std::vector<uint8_t> BuildWj2(const Wj2Plan& plan, Wj2Layout* out) {
    const bool big = plan.bigEndian;
    const Wj2Fault fault = plan.fault;
    TiffEmitter t(big);
    Wj2Layout L;
    // The slots are fixed, so a directory must fit before the next one. The raw directory with all
    // 16 entries takes 198 bytes and ends at 498, short of the Exif slot at 560.
    L.ifd0 = 8;
    L.ifd1 = 200;
    L.raw = 300;
    L.exif = 560;
    L.maker = 700;
    L.priv = 800;
    uint32_t data = 900;  // small data, up to 1200
    L.blockStart = 1200;

    // Private block: block directory, its data, then each mode directory.
    const size_t modeCount = plan.modes.size();
    std::map<uint16_t, Wj2Values> blockEntries = plan.blockEntries;
    // The mode list entry is counted here although it is added last, because the data behind the
    // directory is placed from this count. With 10 block entries and the list, the directory ends
    // at 1338 and data starts at 1340.
    size_t blockDirCount = blockEntries.size() + (plan.hasModeList && fault != Wj2Fault::NoModeList ? 1 : 0);
    uint32_t cursor = Align(L.blockStart + 2 + 12 * static_cast<uint32_t>(blockDirCount) + 4);
    TiffDir blockDir = t.Dir();
    for (const auto& e : blockEntries) AddValues(t, blockDir, e.first, e.second, &cursor);
    // Mode directory offsets are known once their sizes are: lay them out now.
    std::vector<TiffDir> modeDirs;
    for (size_t m = 0; m < modeCount; ++m) {
        const Wj2ModePlan& ms = plan.modes[m];
        // The extra entries are the name, the colour space and the four curves added below; the
        // count must match them or the data would overlap the directory.
        size_t n = ms.entries.size() + 2 + 4;
        uint32_t at = cursor;
        L.modeDirs.push_back(at);
        cursor = Align(at + 2 + 12 * static_cast<uint32_t>(n) + 4);
        TiffDir d = t.Dir();
        std::string name = ms.name;
        if (m == 0 && fault == Wj2Fault::BadModeName) name = "Sepia";
        while (name.size() < 8) name.push_back('\0');  // room for 9 bytes
        d.Ascii(0x7770, name, cursor);
        cursor = Align(cursor + static_cast<uint32_t>(name.size()) + 1);
        d.Raw(0x7771, 4, 1, ms.colorSpace);
        for (const auto& e : ms.entries) AddValues(t, d, e.first, e.second, &cursor);
        for (int c = 0; c < 4; ++c) {
            std::vector<uint16_t> values = ms.curves[c];
            // A shorter curve is filled up with zeros and a longer one cut, so the stored lengths
            // are fixed.
            values.resize(c < 3 ? 96 : 80, 0);
            d.Shorts(static_cast<uint16_t>(0x7630 + c), values, cursor);
            cursor = Align(cursor + 2 * static_cast<uint32_t>(values.size()));
        }
        modeDirs.push_back(d);
    }
    if (plan.hasModeList && fault != Wj2Fault::NoModeList) {
        std::vector<uint32_t> offsets = L.modeDirs;
        // Only the copy in the list is changed; the directory itself is still written at its real
        // offset.
        if (!offsets.empty() && fault == Wj2Fault::ModeDirectoryOutside) offsets[0] = 0x7FFFFF00u;
        // A single offset fits the value field and is stored there directly; two or more go out as
        // an array.
        if (offsets.size() == 1) {
            blockDir.Raw(0x74C0, 4, 1, offsets[0]);
        } else if (offsets.empty()) {
            blockDir.Raw(0x74C0, 4, 0, 0);
        } else {
            blockDir.Longs(0x74C0, offsets, cursor);
            cursor = Align(cursor + 4 * static_cast<uint32_t>(offsets.size()));
        }
    }
    L.blockEnd = cursor + 4;  // a few spare bytes inside the block
    // The fault claims 1024 entries, while only the real ones are written.
    t.WriteDir(L.blockStart, blockDir, 0, fault == Wj2Fault::BadBlockDirectory ? 1024 : -1);
    for (size_t m = 0; m < modeCount; ++m) t.WriteDir(L.modeDirs[m], modeDirs[m], 0);
    t.Resize(L.blockEnd);

    // User-settings directory and its reserved area.
    L.userDir = Align(L.blockEnd + 8);
    {
        TiffDir u = t.Dir();
        // Tags 0x8003..0x800F are typed as signed (9), the others as unsigned (4); the stored 32
        // bits are the same either way.
        for (const auto& v : plan.userValues) u.Raw(v.first, v.first >= 0x8003 && v.first <= 0x800F ? 9 : 4, 1,
                                                    static_cast<uint32_t>(v.second));
        // Values start 360 bytes in, which leaves room for at most 29 directory entries.
        uint32_t ucursor = L.userDir + 360;
        for (int i = 0; i < 4; ++i)
            if (!plan.userCurves[i].empty()) {
                u.Shorts(static_cast<uint16_t>(0x9000 + i), plan.userCurves[i], ucursor);
                ucursor += 2 * static_cast<uint32_t>(plan.userCurves[i].size());
                ucursor = Align(ucursor);
            }
        for (int i = 0; i < 4; ++i)
            if (!plan.userRanges[i].empty()) {
                u.Shorts(static_cast<uint16_t>(0x9004 + i), plan.userRanges[i], ucursor);
                ucursor = Align(ucursor + 2 * static_cast<uint32_t>(plan.userRanges[i].size()));
            }
        t.WriteDir(L.userDir, u, 0);
        L.header = Align(L.userDir + plan.userReserve);
        // Values that outgrow the reserve push the header end, and with it the mosaic, further
        // back.
        if (ucursor > L.header) L.header = ucursor;
    }
    t.Resize(L.header);

    // Top-level directories.
    const uint32_t orientation = plan.orientation;
    auto orientationEntry = [&](TiffDir& d) {
        // Raw writes the field as a 32-bit word. Little-endian, a SHORT finds its value in the
        // first two bytes; big-endian, those bytes would be 0, so the entry is typed LONG.
        if (plan.hasOrientation) d.Raw(274, big ? 4 : 3, 1, orientation);
    };
    uint32_t modelAt = data;
    data = Align(data + static_cast<uint32_t>(plan.modelName.size()) + 1);
    uint32_t makeAt = data;
    data = Align(data + 6);

    TiffDir d0 = t.Dir();
    d0.Long(254, 1).Ascii(271, "VOXA", makeAt).Ascii(272, plan.modelName, modelAt);
    orientationEntry(d0);
    if (fault != Wj2Fault::NoRawDirectory) d0.Long(330, L.raw);
    if (fault != Wj2Fault::NoExif) d0.Long(34665, L.exif);
    if (fault != Wj2Fault::NoPrivateDirectory) {
        // The offset is stored as four single bytes, encoded beforehand in the file's byte order.
        std::vector<uint8_t> b = t.Enc32(L.priv);
        d0.Bytes(50740, 1, b);
    }
    t.WriteDir(L.ifd0, d0, L.ifd1);

    TiffDir d1 = t.Dir();
    d1.Long(254, 1).Ascii(272, plan.modelName, modelAt);
    orientationEntry(d1);
    t.WriteDir(L.ifd1, d1, 0);

    int64_t w = plan.width, h = plan.height;
    // Geometry faults change w and h for the tags only; the mosaic written at the end keeps the
    // plan's size.
    if (fault == Wj2Fault::ZeroWidth) w = 0;
    if (fault == Wj2Fault::NegativeHeight) h = -5;
    if (fault == Wj2Fault::HugeGeometry) {
        w = 40000;
        h = 40000;
    }
    const uint64_t mosaicBytes = plan.width > 0 && plan.height > 0 ? 2ull * plan.width * plan.height : 0;
    TiffDir raw = t.Dir();
    raw.Long(254, 0);
    if (fault != Wj2Fault::No256) raw.Long(256, static_cast<uint32_t>(w));
    raw.Long(257, static_cast<uint32_t>(h)).Short(258, 14).Short(259, 1).Short(262, 32803);
    uint32_t mosaicAt = L.header;
    // Points 100 bytes beyond the end of the full mosaic.
    if (fault == Wj2Fault::MosaicPastEnd) mosaicAt = L.header + static_cast<uint32_t>(mosaicBytes) + 100;
    if (fault != Wj2Fault::No273) raw.Long(273, mosaicAt);
    orientationEntry(raw);
    raw.Short(277, 1).Long(278, static_cast<uint32_t>(h)).Long(279, static_cast<uint32_t>(2 * w * h))
        .Short(284, 1).Short(0x7000, 0).Short(0x7001, 0).Shorts(33421, {2, 2});
    raw.Bytes(33422, 1, {0, 1, 1, 2});
    t.WriteDir(L.raw, raw, 0);

    TiffDir exif = t.Dir();
    exif.Shorts(34850, {2});
    if (fault != Wj2Fault::NoMakerNote) {
        rawtest::TiffEntry mn;
        mn.tag = 37500;
        mn.type = 7;
        mn.count = 251;
        mn.rawField = true;
        mn.field = L.maker;
        exif.Add(mn);
    }
    t.WriteDir(L.exif, exif, 0);

    TiffDir maker = t.Dir();
    maker.Bytes(0x2000, 7, {0});
    maker.Bytes(0xB000, 1, {static_cast<uint8_t>(fault == Wj2Fault::FormatByteNot1 ? 2 : 1), 0, 0, 0});
    maker.Short(0xB001, plan.modelIndex);
    if (fault != Wj2Fault::NoColorModeText) {
        std::string text = plan.colorModeText;
        uint32_t at = data;
        data = Align(data + static_cast<uint32_t>(text.size()) + 1);
        // Up to three characters and the closing zero fit the value field; longer text goes to the
        // small data area.
        if (text.size() + 1 > 4) maker.Ascii(0xB020, text, at);
        else maker.Ascii(0xB020, text);
    }
    t.WriteDir(L.maker, maker, 0);

    TiffDir priv = t.Dir();
    uint32_t blockStart = L.blockStart, blockLength = L.blockEnd - L.blockStart;
    if (fault == Wj2Fault::NegativeBlockStart) blockStart = 0x80000000u;
    // Makes the block end exactly one byte beyond the header.
    if (fault == Wj2Fault::BlockPastHeader) blockLength = L.header - L.blockStart + 1;
    if (fault == Wj2Fault::BlockNearWrap) {
        // The sum is 0xFFFFFFE0, which fits an unsigned 32-bit number but is negative as a signed
        // one.
        blockStart = 0x7FFFFFF0u;
        blockLength = 0x7FFFFFF0u;
    }
    priv.Long(0x7200, blockStart).Long(0x7201, blockLength);
    priv.Raw(0x7220, big ? 4 : 3, 1, fault == Wj2Fault::BlockFlagNot1 ? 0 : 1);
    priv.Raw(0x7221, 7, 4, plan.key);
    if (fault != Wj2Fault::NoUserDirectory) priv.Long(0x7240, L.userDir);
    priv.Long(0x7241, 0);
    t.WriteDir(L.priv, priv, 0);
    // The small data must end before the block at 1200; a long model name or colour mode text can
    // pass that, which is reported without stopping the build.
    if (data > L.blockStart) std::fprintf(stderr, "Wj2Builder: small data overflow\n");

    t.Header(L.ifd0);
    t.Resize(L.header);

    // Scramble the block in place.
    voxa_tavik::WJXBase::Descramble(t.bytes().data() + L.blockStart, t.bytes().data() + L.blockEnd, plan.key);

    // The mosaic, big-endian whatever the byte order.
    std::vector<uint8_t>& bytes = t.bytes();
    bytes.resize(L.header + mosaicBytes);
    for (int32_t y = 0; y < plan.height; ++y)
        for (int32_t x = 0; x < plan.width; ++x) {
            uint16_t s = Wj2Sample(plan, x, y);
            // Rows are spaced by the plan's width, not by the width a fault put in the tag.
            size_t at = L.header + 2 * (size_t(y) * plan.width + x);
            bytes[at] = static_cast<uint8_t>(s >> 8);
            bytes[at + 1] = static_cast<uint8_t>(s);
        }
    // Cuts the end of the mosaic while the tags keep the full length; the size recorded next is
    // the one after the cut.
    if (plan.mosaicShortBy) bytes.resize(bytes.size() - plan.mosaicShortBy);
    L.size = static_cast<uint32_t>(bytes.size());
    if (out) *out = L;
    return bytes;
}

bool SaveWj2(const Wj2Plan& plan, const std::string& path, Wj2Layout* layout) {
    // The image is built before the file is opened, so the layout is filled in even when saving
    // fails.
    return WriteBytes(path, BuildWj2(plan, layout));
}

} // namespace rawtest
