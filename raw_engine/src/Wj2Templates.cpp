// Built-in ".wj2" templates. The layout (every offset and count in
// TemplateLayout) is fixed by the format; what it leaves open is decided
// here, in one place:
// - the JPEG preview and the thumbnail are the same 16 x 16 grey baseline
//   JPEG (made once with cjpeg -baseline -quality 75 from a grey image; the
//   engine links no JPEG library), zero-padded to their lengths;
// - IFD0 270 is 32 zero bytes; every date (306, 36867, 36868) is 19 blanks
//   and a zero;
// - the block directory carries every register entry the ".wj2" reader
//   knows (count 1 in the value field, arrays as SHORTs at an offset), all 0
//   except 0x7466 (register 250) = 16; six distinct preset triplets; 0x7307
//   and the cross-mode coefficients;
// - exactly one colour-mode directory ("Standard", 0x7771 = 0), holding
//   every colour-mode register entry, the cross-mode coefficients and the
//   curve entries; 0x74C0 has count 1 and its value field is the directory;
// - the 0xB020 and 0x7770 names have 9 bytes of room;
// - the bytes between the user-settings area and the raw directory are zero:
//   the writer puts a camera model name longer than the template's there;
// - the private block is scrambled with the template's own key (0x7221).
// The bytes are built on first use into function-local statics.
#include "Wj2Templates.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "WJXBase.h"

namespace voxa_tavik {
namespace wj2 {

namespace {

const uint8_t kGreyJpeg[] = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x08, 0x06, 0x06, 0x07, 0x06, 0x05, 0x08,
    0x07, 0x07, 0x07, 0x09, 0x09, 0x08, 0x0A, 0x0C, 0x14, 0x0D, 0x0C, 0x0B, 0x0B, 0x0C, 0x19, 0x12,
    0x13, 0x0F, 0x14, 0x1D, 0x1A, 0x1F, 0x1E, 0x1D, 0x1A, 0x1C, 0x1C, 0x20, 0x24, 0x2E, 0x27, 0x20,
    0x22, 0x2C, 0x23, 0x1C, 0x1C, 0x28, 0x37, 0x29, 0x2C, 0x30, 0x31, 0x34, 0x34, 0x34, 0x1F, 0x27,
    0x39, 0x3D, 0x38, 0x32, 0x3C, 0x2E, 0x33, 0x34, 0x32, 0xFF, 0xDB, 0x00, 0x43, 0x01, 0x09, 0x09,
    0x09, 0x0C, 0x0B, 0x0C, 0x18, 0x0D, 0x0D, 0x18, 0x32, 0x21, 0x1C, 0x21, 0x32, 0x32, 0x32, 0x32,
    0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32,
    0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32,
    0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0xFF, 0xC0,
    0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xFF, 0xC4, 0x00, 0x1F, 0x00, 0x00, 0x01, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
    0x0A, 0x0B, 0xFF, 0xC4, 0x00, 0xB5, 0x10, 0x00, 0x02, 0x01, 0x03, 0x03, 0x02, 0x04, 0x03, 0x05,
    0x05, 0x04, 0x04, 0x00, 0x00, 0x01, 0x7D, 0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21,
    0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23,
    0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17,
    0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A,
    0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A,
    0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A,
    0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
    0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5,
    0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1,
    0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFF, 0xC4, 0x00, 0x1F, 0x01, 0x00, 0x03,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0xFF, 0xC4, 0x00, 0xB5, 0x11, 0x00,
    0x02, 0x01, 0x02, 0x04, 0x04, 0x03, 0x04, 0x07, 0x05, 0x04, 0x04, 0x00, 0x01, 0x02, 0x77, 0x00,
    0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
    0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0, 0x15,
    0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26, 0x27,
    0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88,
    0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6,
    0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4,
    0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9,
    0xFA, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, 0x28,
    0xA2, 0x8A, 0x00, 0xFF, 0xD9,
};

const TemplateLayout kFirst = {
    173000, 3360, 2460, "ZQC-N512", 0, 0x5EED0A01u,
    8, 194, 226, 231, 240, 248, 256, 276, 145794, 146070, 146456, 146707, 146737, 146925, 4391,
    151316, 151394, 9068, 160462, 172750,
};
const TemplateLayout kSecond = {
    174736, 3168, 2324, "ZQC-M7", 1, 0x5EED0B02u,
    8, 194, 226, 231, 238, 246, 254, 274, 147848, 148122, 148508, 148759, 148789, 148975, 4077,
    153052, 153130, 9068, 162198, 174486,
};

// Little-endian image with directory writing; offsets are absolute.
class Image {
public:
    explicit Image(uint32_t size) : m_bytes(size, 0) {}
    void U8(uint32_t at, uint8_t v) { m_bytes.at(at) = v; }
    void U16(uint32_t at, uint32_t v) {
        U8(at, static_cast<uint8_t>(v));
        U8(at + 1, static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t at, uint32_t v) {
        U16(at, v & 0xFFFF);
        U16(at + 2, v >> 16);
    }
    void Text(uint32_t at, const char* s, uint32_t room) {
        for (uint32_t i = 0; i < room; ++i) U8(at + i, i < std::strlen(s) ? static_cast<uint8_t>(s[i]) : 0);
    }
    void Bytes(uint32_t at, const uint8_t* b, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) U8(at + i, b[i]);
    }
    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

struct Field {
    uint16_t tag, type;
    uint32_t count, value;
};

// Writes count, entries and next offset; returns the first byte behind.
uint32_t Directory(Image& img, uint32_t at, const std::vector<Field>& fields, uint32_t next) {
    img.U16(at, static_cast<uint32_t>(fields.size()));
    uint32_t p = at + 2;
    for (const Field& f : fields) {
        img.U16(p, f.tag);
        img.U16(p + 2, f.type);
        img.U32(p + 4, f.count);
        img.U32(p + 8, f.value);
        p += 12;
    }
    img.U32(p, next);
    return p + 4;
}

uint32_t DirectorySize(size_t entries) { return 2 + 12 * static_cast<uint32_t>(entries) + 4; }

// Tag runs of the block and colour-mode directories: `values` per tag.
struct Run { uint16_t first, last; uint16_t values; };
const Run kBlockRuns[] = {
    {0x7300, 0x7300, 4}, {0x7301, 0x7301, 1}, {0x7303, 0x7303, 4}, {0x7305, 0x7305, 3},
    {0x7307, 0x7307, 4}, {0x7308, 0x7308, 8}, {0x7321, 0x7323, 1}, {0x7340, 0x7341, 1},
    {0x7360, 0x7372, 1}, {0x7390, 0x7397, 1}, {0x73b0, 0x73b6, 1}, {0x73d0, 0x73d4, 1},
    {0x73f0, 0x73f3, 1}, {0x7430, 0x7430, 3}, {0x7431, 0x743f, 1}, {0x7461, 0x7466, 1},
    {0x7480, 0x7484, 3}, {0x7486, 0x7486, 3},
};
const Run kModeRuns[] = {
    {0x7600, 0x7600, 12}, {0x7601, 0x7608, 1}, {0x7609, 0x760d, 8}, {0x7630, 0x7632, 96},
    {0x7633, 0x7633, 80}, {0x7650, 0x7656, 1}, {0x7657, 0x7657, 3}, {0x7658, 0x7660, 1},
    {0x7661, 0x7661, 4},  {0x7662, 0x7665, 1}, {0x7680, 0x768d, 1}, {0x768e, 0x768e, 8},
    {0x76c0, 0x76c4, 1},  {0x76c5, 0x76c8, 4}, {0x76c9, 0x76c9, 4}, {0x76ca, 0x76ca, 1},
    {0x76d0, 0x76e0, 1},  {0x7700, 0x7705, 1}, {0x7706, 0x7709, 8}, {0x770a, 0x770b, 1},
    {0x7720, 0x772c, 1},  {0x7740, 0x774b, 1}, {0x774d, 0x7755, 1},
};

// Template values of entries that are not registers written from a file.
std::vector<uint16_t> InitialValues(uint16_t tag, uint16_t n) {
    std::vector<uint16_t> v(n, 0);
    static const uint16_t kPresets[7][3] = {
        {512, 256, 400}, {560, 256, 360}, {330, 256, 700}, {600, 256, 330}, {440, 256, 480}, {0, 0, 0},
        {480, 256, 420},
    };
    if (tag >= 0x7480 && tag <= 0x7486) {
        for (int c = 0; c < 3; ++c) v[c] = kPresets[tag - 0x7480][c];
    } else if (tag == 0x7307) {
        v = {8192, 4096, 2048, 1024};
    } else if (tag >= 0x7609 && tag <= 0x760d) {
        // g = 128 for the first four values, small signed terms otherwise.
        for (int i = 0; i < 8; ++i) v[i] = static_cast<uint16_t>(tag == 0x7609 ? (i < 4 ? 128 : 0) : (i * 5 + (tag - 0x7609)) & 0x3F);
    } else if (tag == 0x7466) {
        v[0] = 16;
    }
    return v;
}

// Lays out a directory of the given runs at `at`, values behind it; returns
// the first free byte. `extra` fields are merged in tag order.
uint32_t RunDirectory(Image& img, uint32_t at, const Run* runs, size_t runCount, std::vector<Field> extra,
                      const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& extraData) {
    std::vector<Field> fields;
    size_t entries = extra.size();
    for (size_t r = 0; r < runCount; ++r) entries += runs[r].last - runs[r].first + 1u;
    uint32_t data = at + DirectorySize(entries);
    for (const auto& d : extraData) {
        for (Field& f : extra)
            if (f.tag == d.first) f.value = data;
        img.Bytes(data, d.second.data(), static_cast<uint32_t>(d.second.size()));
        data += (static_cast<uint32_t>(d.second.size()) + 3) & ~3u;
    }
    for (size_t r = 0; r < runCount; ++r)
        for (uint32_t tag = runs[r].first; tag <= runs[r].last; ++tag) {
            std::vector<uint16_t> v = InitialValues(static_cast<uint16_t>(tag), runs[r].values);
            if (v.size() == 1) {
                fields.push_back({static_cast<uint16_t>(tag), 3, 1, v[0]});
            } else {
                fields.push_back({static_cast<uint16_t>(tag), 3, static_cast<uint32_t>(v.size()), data});
                for (size_t i = 0; i < v.size(); ++i) img.U16(data + 2 * static_cast<uint32_t>(i), v[i]);
                data += (2 * static_cast<uint32_t>(v.size()) + 3) & ~3u;
            }
        }
    for (const Field& f : extra) fields.push_back(f);
    std::stable_sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    Directory(img, at, fields, 0);
    return data;
}

std::vector<uint8_t> Generate(const TemplateLayout& L) {
    Image img(L.size);
    const uint32_t modelRoom = static_cast<uint32_t>(std::strlen(L.model)) + 1;
    const char* blankDate = "                   ";  // 19 blanks and a zero

    // Header and IFD0.
    img.U8(0, 'I');
    img.U8(1, 'I');
    img.U16(2, 42);
    img.U32(4, L.ifd0);
    Directory(img, L.ifd0,
              {{254, 4, 1, 1}, {259, 3, 1, 6}, {270, 2, 32, L.description}, {271, 2, 5, L.make},
               {272, 2, modelRoom, L.modelText}, {274, 3, 1, 1}, {282, 5, 1, L.xResolution},
               {283, 5, 1, L.yResolution}, {296, 3, 1, 2}, {306, 2, 20, L.dateTime}, {330, 4, 1, L.rawDir},
               {513, 4, 1, L.jpeg}, {514, 4, 1, L.jpegLength}, {34665, 4, 1, L.exif},
               {50740, 1, 4, L.privateDir}},
              L.ifd1);
    img.Text(L.make, "VOXA", 5);
    img.Text(L.modelText, L.model, modelRoom);
    img.U32(L.xResolution, 72);
    img.U32(L.xResolution + 4, 1);
    img.U32(L.yResolution, 72);
    img.U32(L.yResolution + 4, 1);
    img.Text(L.dateTime, blankDate, 20);
    img.Bytes(L.jpeg, kGreyJpeg, sizeof(kGreyJpeg));

    // Exif, its values, the maker note and the interoperability directory.
    const uint32_t ev = L.exif + DirectorySize(25);
    Directory(img, L.exif,
              {{33434, 5, 1, ev}, {33437, 5, 1, ev + 8}, {34850, 3, 1, 2}, {34855, 3, 1, 100},
               {36864, 7, 4, 0x31323230u}, {36867, 2, 20, ev + 40}, {36868, 2, 20, ev + 60},
               {37380, 10, 1, ev + 16}, {37381, 5, 1, ev + 24}, {37383, 3, 1, 5}, {37384, 3, 1, 0},
               {37385, 3, 1, 0}, {37386, 5, 1, ev + 32}, {37500, 7, 251, L.makerNote}, {40961, 3, 1, 1},
               {40965, 4, 1, L.interop}, {41728, 7, 1, 3}, {41729, 7, 1, 1}, {41985, 3, 1, 0},
               {41986, 3, 1, 0}, {41987, 3, 1, 0}, {41990, 3, 1, 0}, {41992, 3, 1, 0}, {41993, 3, 1, 0},
               {41994, 3, 1, 0}},
              0);
    const uint32_t rationals[5][2] = {{1, 60}, {40, 10}, {0, 10}, {3, 1}, {50, 1}};
    for (int r = 0; r < 5; ++r) {
        img.U32(ev + 8 * r, rationals[r][0]);
        img.U32(ev + 8 * r + 4, rationals[r][1]);
    }
    img.Text(ev + 40, blankDate, 20);
    img.Text(ev + 60, blankDate, 20);

    std::vector<Field> maker = {{0x2000, 7, 1, 0}, {0xB000, 1, 4, 1}, {0xB001, 3, 1, L.modelIndex},
                                {0xB020, 2, 9, L.makerNote + DirectorySize(19)}};
    for (uint16_t tag = 0xB040; tag <= 0xB04E; ++tag) maker.push_back({tag, 4, 1, 0});
    Directory(img, L.makerNote, maker, 0);
    img.Text(L.makerNote + DirectorySize(19), "Standard", 9);
    Directory(img, L.interop, {{1, 2, 4, 0x00383952u}, {2, 7, 4, 0x30303130u}}, 0);

    // IFD1: the thumbnail, with its own texts behind its rationals.
    const uint32_t t1 = L.ifd1 + DirectorySize(11);
    const uint32_t make1 = t1 + 16, model1 = make1 + 5, date1 = model1 + modelRoom;
    Directory(img, L.ifd1,
              {{254, 4, 1, 1}, {259, 3, 1, 6}, {271, 2, 5, make1}, {272, 2, modelRoom, model1}, {274, 3, 1, 1},
               {282, 5, 1, t1}, {283, 5, 1, t1 + 8}, {296, 3, 1, 2}, {306, 2, 20, date1},
               {513, 4, 1, L.thumbnail}, {514, 4, 1, L.thumbnailLength}},
              0);
    img.U32(t1, 72);
    img.U32(t1 + 4, 1);
    img.U32(t1 + 8, 72);
    img.U32(t1 + 12, 1);
    img.Text(make1, "VOXA", 5);
    img.Text(model1, L.model, modelRoom);
    img.Text(date1, blankDate, 20);
    img.Bytes(L.thumbnail, kGreyJpeg, sizeof(kGreyJpeg));

    // Private directory, the block and the empty user directory.
    Directory(img, L.privateDir,
              {{0x7200, 4, 1, L.block}, {0x7201, 4, 1, L.blockLength}, {0x7220, 3, 1, 1}, {0x7221, 7, 4, L.key},
               {0x7240, 4, 1, L.userDir}, {0x7241, 4, 1, 0}},
              0);
    // The colour-mode directory goes behind the block directory's data; its
    // offset is known once that data is laid out, so lay out twice.
    Image scratch(L.size);
    uint32_t modeDir = RunDirectory(scratch, L.block, kBlockRuns, sizeof(kBlockRuns) / sizeof(kBlockRuns[0]),
                                    {{0x74C0, 4, 1, 0}}, {});
    RunDirectory(img, L.block, kBlockRuns, sizeof(kBlockRuns) / sizeof(kBlockRuns[0]), {{0x74C0, 4, 1, modeDir}}, {});
    std::vector<uint8_t> name(9, 0);
    std::memcpy(name.data(), "Standard", 8);
    const uint32_t blockEnd = RunDirectory(img, modeDir, kModeRuns, sizeof(kModeRuns) / sizeof(kModeRuns[0]),
                                           {{0x7770, 2, 9, 0}, {0x7771, 3, 1, 0}}, {{0x7770, name}});
    if (blockEnd > L.block + L.blockLength) return {};
    Directory(img, L.userDir, {}, 0);

    // Raw directory and its rationals; the mosaic follows the template.
    const uint32_t rv = L.rawDir + DirectorySize(19);
    Directory(img, L.rawDir,
              {{254, 4, 1, 0}, {256, 4, 1, static_cast<uint32_t>(L.width)}, {257, 4, 1, static_cast<uint32_t>(L.height)},
               {258, 3, 1, 14}, {259, 3, 1, 1}, {262, 3, 1, 32803}, {273, 4, 1, L.size}, {274, 3, 1, 1},
               {277, 3, 1, 1}, {278, 4, 1, static_cast<uint32_t>(L.height)},
               {279, 4, 1, 2u * static_cast<uint32_t>(L.width) * static_cast<uint32_t>(L.height)},
               {282, 5, 1, rv}, {283, 5, 1, rv + 8}, {284, 3, 1, 1}, {296, 3, 1, 2}, {0x7000, 3, 1, 0},
               {0x7001, 3, 1, 0}, {33421, 3, 2, 0x00020002u}, {33422, 1, 4, 0x02010100u}},
              0);
    img.U32(rv, 72);
    img.U32(rv + 4, 1);
    img.U32(rv + 8, 72);
    img.U32(rv + 12, 1);

    std::vector<uint8_t>& bytes = img.bytes();
    WJXBase::Descramble(bytes.data() + L.block, bytes.data() + L.block + L.blockLength, L.key);
    return bytes;
}

} // namespace

const TemplateLayout& TemplateLayoutFor(int32_t modelNumber) { return modelNumber == 0 ? kFirst : kSecond; }

const uint8_t* TemplateBytes(int32_t modelNumber, uint32_t* size) {
    static const std::vector<uint8_t> first = Generate(kFirst);
    static const std::vector<uint8_t> second = Generate(kSecond);
    const std::vector<uint8_t>& t = modelNumber == 0 ? first : second;
    if (size) *size = static_cast<uint32_t>(t.size());
    return t.empty() ? nullptr : t.data();
}

} // namespace wj2
} // namespace voxa_tavik
