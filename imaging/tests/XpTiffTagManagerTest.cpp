// Tag manager: reading chains and sub-IFDs in both byte orders, the maker
// note in its three modes, the depth-first written layout (checked with an
// independent parser and with tiffdump and exiftool), malformed files, clones
// and the exposure-time and date texts.
#include "XpTiffTagManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "TiffFixtures.h"
#include "XpMemoryFile.h"
#include "XpTestSupport.h"

using tifffix::Bytes;
using tifffix::TiffBuilder;

namespace {

// Read starts at the current file position, not at the beginning, so the Seek decides where the
// TIFF header is expected.
bool ReadBytes(XpTiffTagManager* m, Bytes& bytes, int mode = XP_MAKERNOTE_WITH_HEADER, long long at = 0) {
    XpMemoryFile file(bytes.data(), static_cast<long long>(bytes.size()));
    file.Seek(at, 0);
    return m->Read(&file, mode);
}

// Write returns the number of bytes it produced, which must equal the size of the new file. The
// bytes are copied out because the memory file ends with this function.
Bytes WriteBytes(XpTiffTagManager* m) {
    XpMemoryFile file;
    int n = m->Write(&file);
    EXPECT_EQ(file.GetSize(), n);
    return Bytes(file.GetData(), file.GetData() + file.GetSize());
}

// Structural equality: same tags, types, counts and value bytes, same IFDs.
void ExpectSameIFD(const XpTiffTagIFD* a, const XpTiffTagIFD* b, const std::string& where) {
    // A failed ASSERT leaves only the current call. In the recursion below the caller goes on with
    // its next entry, so one difference may be reported along with others.
    ASSERT_EQ(a->GetCount(), b->GetCount()) << where;
    for (unsigned i = 0; i < a->GetCount(); ++i) {
        XpTiffTagDataBase* x = a->GetAt(i);
        XpTiffTagDataBase* y = b->GetAt(i);
        std::string here = where + "/" + std::to_string(x->GetTag());
        ASSERT_EQ(x->GetTag(), y->GetTag()) << here;
        ASSERT_EQ(x->GetType(), y->GetType()) << here;
        // For a pointer entry the child IFDs are compared and not the offsets, because a rewritten
        // file may place the same IFDs elsewhere. An entry with no children equals another one
        // with none.
        if (x->GetType() == XP_TIFF_IFD_POINTER) {
            auto* px = static_cast<XpTiffTagDataIFD*>(x);
            auto* py = static_cast<XpTiffTagDataIFD*>(y);
            ASSERT_EQ(px->GetIFDCount(), py->GetIFDCount()) << here;
            for (unsigned k = 0; k < px->GetIFDCount(); ++k) ExpectSameIFD(px->GetIFD(k), py->GetIFD(k), here);
            continue;
        }
        ASSERT_EQ(x->GetCount(), y->GetCount()) << here;
        EXPECT_EQ(0, std::memcmp(x->GetValues(), y->GetValues(), static_cast<size_t>(x->GetByteSize()))) << here;
    }
}

// Compares the IFD chain and the byte order. The maker note colour mode and text are left out, as
// they are not part of the tags.
void ExpectSameTags(const XpTiffTagManager& a, const XpTiffTagManager& b) {
    ASSERT_EQ(a.GetIFDCount(), b.GetIFDCount());
    EXPECT_EQ(a.IsBigEndian(), b.IsBigEndian());
    for (unsigned i = 0; i < a.GetIFDCount(); ++i) ExpectSameIFD(a.GetIFD(i), b.GetIFD(i), "IFD" + std::to_string(i));
}

// IFD0 -> IFD1 with a handful of types.
Bytes TwoIFDs(bool big) {
    TiffBuilder b(big);
    // IFD1 is added first so that its offset can be handed to AddIFD as the next link of IFD0. The
    // header must then be pointed at IFD0 explicitly.
    uint32_t ifd1 = b.AddIFD({b.Long(513, {1234}), b.Long(514, {99})});
    uint32_t ifd0 = b.AddIFD({b.Long(256, {640}), b.Short(274, {6}), b.Ascii(271, "Voxa"),
                              b.Rational(282, {{1, 3}}), b.SRational(37380, {{-2, 3}}), b.Undefined(36864, {'0', '2', '2', '1'})},
                             ifd1);
    b.SetIFD0(ifd0);
    return b.bytes();
}

// IFD0 {271, Exif -> {33434, 271, Interop -> {1, 2}}, GPS -> {0, 2}}.
Bytes ExifTree(bool big) {
    TiffBuilder b(big);
    // The tree is built from the innermost IFD outwards, because each pointer entry needs the
    // offset of its child. Tag 271 occurs in both IFD0 and the Exif IFD, and tag 2 in both the
    // Interoperability and the GPS IFD, so that a search through the tree shows its order.
    uint32_t interop = b.AddIFD({b.AsciiRaw(1, std::string("R98\0", 4)), b.Undefined(2, {'0', '1', '0', '0'})});
    uint32_t exif = b.AddIFD({b.Rational(33434, {{1, 250}}), b.Ascii(271, "exif maker"), b.Long(40965, {interop})});
    uint32_t gps = b.AddIFD({b.Byte(0, {2, 2, 0, 0}), b.Ascii(2, "N"), b.Rational(3, {{35, 1}, {0, 1}, {0, 1}})});
    uint32_t ifd0 = b.AddIFD({b.Ascii(271, "Voxa"), b.Long(34665, {exif}), b.Long(34853, {gps})});
    b.SetIFD0(ifd0);
    return b.bytes();
}

} // namespace

TEST(XpTiffTagManager, ReadsChainsInEitherOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Bytes bytes = TwoIFDs(big);
        XpTiffTagManager m;
        ASSERT_TRUE(ReadBytes(&m, bytes));
        EXPECT_EQ(big, m.IsBigEndian());
        ASSERT_EQ(2u, m.GetIFDCount());
        EXPECT_TRUE(m.HasIFD());
        XpTiffTagIFD* ifd0 = m.GetIFD(0);
        EXPECT_EQ(6u, ifd0->GetCount());
        // The second argument says whether the search goes down into sub-IFDs; false keeps it to
        // this IFD.
        EXPECT_EQ(640u, ifd0->GetLong(256, false));
        EXPECT_EQ(6, ifd0->GetShort(274, false));
        EXPECT_STREQ("Voxa", ifd0->GetAscii(271, false).c_str());
        auto* r = static_cast<XpTiffTagDataRational*>(ifd0->FindTag(282, false));
        EXPECT_EQ(1u, r->GetElements()[0].numerator);
        EXPECT_EQ(3u, r->GetElements()[0].denominator);
        EXPECT_DOUBLE_EQ(-2.0 / 3, ifd0->GetSRational(37380, false));
        EXPECT_STREQ("0221", ifd0->FindTag(36864, false)->GetValueText(0).c_str());
        EXPECT_EQ(1234u, m.GetIFD(1)->GetLong(513, false));
        // An index past the end of the chain gives null and is not an error.
        EXPECT_EQ(nullptr, m.GetIFD(2));
        // Tag 514 exists only in IFD1, so the search of the manager covers the whole chain, not
        // just IFD0.
        EXPECT_EQ(99u, static_cast<XpTiffTagDataLong*>(m.FindTag(514, false))->GetElements()[0]);
    }
}

TEST(XpTiffTagManager, OffsetsCountFromTheHeaderPosition) {
    Bytes tiff = ExifTree(true);
    // Six bytes stand before the TIFF header. The offsets inside the TIFF do not count them, so
    // the reader must add the start position to each one.
    Bytes bytes = {'E', 'x', 'i', 'f', 0, 0};
    bytes.insert(bytes.end(), tiff.begin(), tiff.end());
    XpTiffTagManager m;
    ASSERT_TRUE(ReadBytes(&m, bytes, XP_MAKERNOTE_WITH_HEADER, 6));
    // Tag 1 lies two pointers below IFD0, so this value is found only if the start position is
    // applied at each level.
    EXPECT_STREQ("R98", m.GetIFD(0)->GetAscii(1, true).c_str());
}

TEST(XpTiffTagManager, WriteLaysOutDepthFirst) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        Bytes source = ExifTree(big);
        XpTiffTagManager m;
        ASSERT_TRUE(ReadBytes(&m, source));
        // A search into sub-IFDs stops at the first entry with the tag, whatever its type. Tag 2
        // is first met in the Interoperability IFD as UNDEFINED, so the text getter returns an
        // empty string and does not go on to the "N" in the GPS IFD.
        EXPECT_STREQ("Voxa", m.GetIFD(0)->GetAscii(271, true).c_str());     // IFD0's own first
        EXPECT_DOUBLE_EQ(1.0 / 250, m.GetIFD(0)->GetRational(33434, true));  // then the Exif IFD
        // Tag 2 of the Interoperability IFD comes before GPS tag 2.
        EXPECT_STREQ("", m.GetIFD(0)->GetAscii(2, true).c_str());
        EXPECT_DOUBLE_EQ(35.0, m.GetIFD(0)->GetRational(3, true));          // GPS after Exif

        Bytes out = WriteBytes(&m);
        ASSERT_GE(out.size(), 8u);
        EXPECT_EQ(big ? 'M' : 'I', out[0]);
        EXPECT_EQ(out[0], out[1]);
        EXPECT_EQ(42, tifffix::Get16(out, 2, big));
        // IFD0 is written directly after the 8-byte header.
        EXPECT_EQ(8u, tifffix::Get32(out, 4, big));

        // Walk the written structure with the test's own parser.
        auto entryField = [&](uint32_t ifd, uint16_t tag) -> uint32_t {
            // Scans the 12-byte entries for the tag and returns its value field, which starts 2 +
            // 8 bytes after the start of the IFD for entry 0. For a pointer with a single child
            // that field is the child's offset.
            uint16_t n = tifffix::Get16(out, ifd, big);
            for (uint16_t i = 0; i < n; ++i) {
                if (tifffix::Get16(out, ifd + 2 + 12 * i, big) == tag) return tifffix::Get32(out, ifd + 10 + 12 * i, big);
            }
            ADD_FAILURE() << "tag " << tag << " missing";
            return 0;
        };
        // An IFD takes 2 bytes for the count, 12 for each entry and 4 for the next link. IFD0 with
        // 3 entries ends at 8 + 42 = 50, so with 6 bytes of values the Exif IFD starts at 56. By
        // the same sum the Interoperability IFD starts at 118, the GPS IFD at 148, and the file
        // ends at 214.
        auto ifdEnd = [&](uint32_t ifd) { return ifd + 6 + 12 * tifffix::Get16(out, ifd, big); };
        const uint32_t ifd0 = 8;
        EXPECT_EQ(3, tifffix::Get16(out, ifd0, big));
        const uint32_t exif = entryField(ifd0, 34665);
        const uint32_t gps = entryField(ifd0, 34853);
        const uint32_t interop = entryField(exif, 40965);
        // IFD0, its 6 bytes of values ("Voxa\0" padded), Exif IFD, its values
        // (rational 8, text 12), Interop IFD, GPS IFD, GPS values.
        EXPECT_EQ(ifdEnd(ifd0) + 6, exif);
        EXPECT_EQ(ifdEnd(exif) + 8 + 12, interop);
        EXPECT_EQ(ifdEnd(interop), gps);
        EXPECT_EQ(ifdEnd(gps) + 24, out.size());
        EXPECT_EQ(0u, tifffix::Get32(out, ifdEnd(ifd0) - 4, big));  // no IFD1
        // Each IFD must start at an even offset. The 5-byte "Voxa" and the 11-byte "exif maker"
        // values are padded by one byte each to keep it so.
        for (uint32_t at : {exif, gps, interop}) EXPECT_EQ(0u, at % 2);

        // Reading the output back shows that the reader and the writer agree, after the checks
        // above have tested the layout without relying on the reader.
        XpTiffTagManager again;
        ASSERT_TRUE(ReadBytes(&again, out));
        ExpectSameTags(m, again);
    }
}

TEST(XpTiffTagManager, WrittenChainAndSharedOffsets) {
    Bytes source = TwoIFDs(true);
    XpTiffTagManager m;
    ASSERT_TRUE(ReadBytes(&m, source));
    // A second Exif IFD under the same pointer: offsets go to the value area.
    XpTiffTagIFD* extra = new XpTiffTagIFD;
    extra->AddShort(1, 7);
    XpTiffTagDataIFD* pointer = new XpTiffTagDataIFD(34665);
    XpTiffTagIFD* first = new XpTiffTagIFD;
    first->AddLong(2, 8);
    // The order of these two calls is the order in the file: the IFD with tag 1 becomes child 1,
    // which is checked at the end. The new objects are handed on as raw pointers and are not
    // deleted by the test.
    pointer->AddIFD(first);
    pointer->AddIFD(extra);
    m.GetIFD(0)->Add(pointer);

    Bytes out = WriteBytes(&m);
    const uint32_t ifd0 = 8;
    uint16_t n = tifffix::Get16(out, ifd0, true);
    // The six entries of the source plus the added Exif pointer, which was appended last and must
    // still be written in tag order.
    ASSERT_EQ(7, n);
    // Sorted entries.
    for (uint16_t i = 1; i < n; ++i) {
        // The comparison is strict, so a tag written twice would fail as well as one out of order.
        EXPECT_LT(tifffix::Get16(out, ifd0 + 2 + 12 * (i - 1), true), tifffix::Get16(out, ifd0 + 2 + 12 * i, true));
    }
    const uint32_t next = tifffix::Get32(out, ifd0 + 2 + 12 * n, true);
    // GetWrittenSize(true) takes in the values and the sub-IFDs below IFD0, so IFD1 starts right
    // after all of them and not right after the entries.
    EXPECT_EQ(ifd0 + static_cast<uint32_t>(m.GetIFD(0)->GetWrittenSize(true)), next);
    EXPECT_EQ(2, tifffix::Get16(out, next, true));           // IFD1's entry count
    EXPECT_EQ(513, tifffix::Get16(out, next + 2, true));

    XpTiffTagManager again;
    ASSERT_TRUE(ReadBytes(&again, out));
    ExpectSameTags(m, again);
    auto* p = static_cast<XpTiffTagDataIFD*>(again.GetIFD(0)->FindTag(34665, false));
    // Two offsets need 8 bytes and do not fit the value field, so this also checks that the reader
    // follows the field to the list.
    ASSERT_EQ(2u, p->GetIFDCount());
    EXPECT_EQ(7, p->GetIFD(1)->GetShort(1, false));
}

namespace {

// Returns what the command prints and ignores its exit status. Most callers add 2>&1, so that
// complaints of a tool end up in the text that is searched.
std::string Tool(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

} // namespace

TEST(XpTiffTagManager, WrittenStructurePassesReferenceTools) {
    xptest::TempDir dir;
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        XpTiffTagManager m;
        // Create makes the empty IFD list; without it GetIFDList returns null and there is nothing
        // to add IFD0 to.
        ASSERT_TRUE(m.Create());
        m.SetByteOrder(big ? XP_TIFF_MM : XP_TIFF_II);
        XpTiffTagIFD* ifd0 = new XpTiffTagIFD;
        // Together these tags describe an image of one 8-bit grey pixel, enough for the tools to
        // accept the file as a real picture and not just as a set of tags.
        ifd0->AddLong(256, 1);
        ifd0->AddLong(257, 1);
        ifd0->AddShort(258, 8);
        ifd0->AddShort(262, 1);
        ifd0->AddAscii(271, "Voxa");
        ifd0->AddAscii(272, "ZQ 1");
        ifd0->AddShort(277, 1);
        ifd0->AddLong(278, 1);
        ifd0->AddRational(282, 72, 1);
        ifd0->AddRational(283, 72, 1);
        ifd0->AddShort(296, 2);
        ifd0->AddAscii(306, XpTiffTagManager::FormatExifDate(XpDateTime(2024, 5, 6, 7, 8, 9)).c_str());
        XpTiffTagIFD* exif = new XpTiffTagIFD;
        exif->AddRational(33434, 1, 250);
        exif->AddUndefined(36864, "0230", 4);
        exif->AddSRational(37380, -1, 3);
        exif->AddAscii(36867, "2024:05:06 07:08:09");
        XpTiffTagDataIFD* exifPointer = new XpTiffTagDataIFD(34665);
        exifPointer->AddIFD(exif);
        ifd0->Add(exifPointer);
        // The pixel strip: one byte after everything else.
        ifd0->AddLong(273, 0);
        ifd0->AddLong(279, 1);
        m.GetIFDList()->AddIFD(ifd0);
        Bytes out = WriteBytes(&m);
        // The first write gives the position just behind the structure, which is where the pixel
        // goes. This call must replace the entry set above and not add another; the size then
        // stays the same, and the second write leaves the offset correct.
        ifd0->AddLong(273, static_cast<uint32_t>(out.size()));
        out = WriteBytes(&m);
        // The single pixel byte, appended at exactly the offset stored in tag 273.
        out.push_back(0x80);
        std::string path = dir.file(big ? "mm.tif" : "ii.tif");
        ASSERT_TRUE(xptest::WriteFile(path, out));

        std::string dump = Tool("tiffdump '" + path + "' 2>&1");
        EXPECT_NE(std::string::npos, dump.find("Directory 0:")) << dump;
        EXPECT_NE(std::string::npos, dump.find("Make (271) ASCII (2) 5<Voxa\\0>")) << dump;
        // Searching for "rror" finds both "Error" and "error"; "nvalid" in the list further down
        // works the same way.
        EXPECT_EQ(std::string::npos, dump.find("rror")) << dump;
        std::string info = Tool("tiffinfo '" + path + "' 2>&1");
        EXPECT_NE(std::string::npos, info.find("Image Width: 1 Image Length: 1")) << info;
        EXPECT_EQ(std::string::npos, info.find("rror")) << info;
        std::string valid = Tool("exiftool -validate -warning -a -s '" + path + "' 2>&1");
        EXPECT_NE(std::string::npos, valid.find("Validate")) << valid;
        for (const char* bad : {"out of sequence", "Odd offset", "overlap", "Bad", "format error", "nvalid"}) {
            EXPECT_EQ(std::string::npos, valid.find(bad)) << bad << "\n" << valid;
        }
        // With -s three times exiftool prints bare values in the order asked for. 1/250 gives
        // 0.004, and -1/3 shows that the sign of an SRATIONAL survives.
        std::string values = Tool("exiftool -s -s -s -n -ExposureTime -ExposureCompensation -Make '" + path + "'");
        EXPECT_EQ("0.004\n-0.3333333333\nVoxa\n", values);
    }
}

namespace {

// A maker-note IFD: entries (tag, type, count, 4 field bytes in file order).
Bytes NoteIFD(const TiffBuilder& b, const std::vector<std::vector<uint32_t>>& entries) {
    Bytes note = b.U16(static_cast<uint32_t>(entries.size()));
    for (const auto& e : entries) {
        for (unsigned char c : b.U16(e[0])) note.push_back(c);
        for (unsigned char c : b.U16(e[1])) note.push_back(c);
        for (unsigned char c : b.U32(e[2])) note.push_back(c);
        // The field bytes go out highest first in both byte orders, so a case spells out the exact
        // bytes: 0x03000000 is 03 00 00 00 in either file. The tag, type and count do follow the
        // byte order of the builder.
        for (int k = 0; k < 4; ++k) note.push_back(static_cast<unsigned char>(e[3] >> (24 - 8 * k)));
    }
    for (unsigned char c : b.U32(0)) note.push_back(c);
    return note;
}

// Puts the 12-byte maker note header before a bare IFD, which is the form mode 1 expects.
Bytes WithHeader(const Bytes& ifd) {
    Bytes note = tifffix::MakerNoteHeader();
    note.insert(note.end(), ifd.begin(), ifd.end());
    return note;
}

} // namespace

TEST(XpTiffTagManager, MakerNoteModes) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        TiffBuilder b(big);
        // The text is stored in the builder before it is copied for each case, so it has the same
        // offset in each file. That offset counts from the TIFF header and not from the start of
        // the maker note.
        const uint32_t textAt = b.AddBytes({'Z', 'Q', '-', '7', ' ', 'X', 0});
        // Entry 0x2000 third, after an out-of-line text and another entry.
        const Bytes third = NoteIFD(b, {{0xB020, 2, 7, 0}, {0x1000, 3, 1, 0x00050000}, {0x2000, 7, 1, 0xFE000000}});
        Bytes thirdWithText = third;
        // Patches the value field of entry 0, which begins after the 2-byte count and 8 bytes of
        // tag, type and count. Unlike the other fields this one is a real offset, so it must be in
        // the byte order of the file.
        for (int k = 0; k < 4; ++k) thirdWithText[2 + 8 + k] = b.U32(textAt)[k];
        // The colour byte is 3, and the text "AB" with its NUL makes 3 bytes and sits in the value
        // field.
        const Bytes inlineText = NoteIFD(b, {{0x2000, 7, 1, 0x03000000}, {0xB020, 2, 3, 0x41420000}});
        // The field is read as 0xFFFFFF7F in MM and as 0x7FFFFFFF in II, so the text lies beyond
        // the end in both byte orders. The colour must still be taken from the note.
        const Bytes textTooFar = NoteIFD(b, {{0x2000, 7, 1, 0x01000000}, {0xB020, 2, 50, 0xFFFFFF7F}});
        // The count of 2 covers "AB" alone. The NUL bytes that follow in the field are outside the
        // value and must not be taken as its end.
        const Bytes unterminated = NoteIFD(b, {{0x2000, 7, 1, 0x01000000}, {0xB020, 2, 2, 0x41420000}});
        const Bytes noColour = NoteIFD(b, {{0x1000, 7, 1, 0x01000000}, {0x1001, 7, 1, 0x01000000}});
        Bytes negativeCount = inlineText;
        // Sets the top bit of the entry count, which is in byte 0 for MM and byte 1 for II. The
        // count 2 becomes 0x8002, negative as a signed 16-bit number.
        negativeCount[big ? 0 : 1] = 0x80;
        const Bytes withHeader = WithHeader(inlineText);
        // The smallest note that is accepted has the 12-byte header and an IFD with one entry, 12
        // + 2 + 12 + 4 = 30 bytes. This one has 29.
        const Bytes cut(withHeader.begin(), withHeader.begin() + 29);
        Bytes zeroCount = inlineText;
        zeroCount[0] = zeroCount[1] = 0;
        Bytes wrongHeader = WithHeader(thirdWithText);
        wrongHeader[5] = 'X';

        struct Case {
            const char* what;
            Bytes note;
            int mode;
            // Whether tag 37500 is still there after reading. In each case that drops it the
            // colour is -1 and the text empty, so a partly understood note leaves no facts behind.
            bool kept;
            // The colour byte is read as signed, so 0xFE gives -2.
            short colour;
            const char* text;
        } cases[] = {
            {"mode 1, entry third, text out of line", WithHeader(thirdWithText), 1, true, -2, "ZQ-7 X"},
            {"mode 1, inline text", WithHeader(inlineText), 1, true, 3, "AB"},
            {"mode 1, text beyond the file ignored", WithHeader(textTooFar), 1, true, 1, ""},
            {"mode 1, text without terminator ignored", WithHeader(unterminated), 1, true, 1, ""},
            {"mode 1, other header", wrongHeader, 1, false, -1, ""},
            {"mode 1, no colour entry", WithHeader(noColour), 1, false, -1, ""},
            {"mode 1, negative count", WithHeader(negativeCount), 1, false, -1, ""},
            {"mode 1, shorter than 30 bytes", cut, 1, false, -1, ""},
            {"mode 2, bare IFD", thirdWithText, 2, true, -2, "ZQ-7 X"},
            {"mode 2, entry count 0", zeroCount, 2, false, -1, ""},
            {"mode 0 drops", WithHeader(thirdWithText), 0, false, -1, ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Each case starts from a copy, so the notes do not pile up in one file while the
            // shared text keeps its place.
            TiffBuilder file = b;
            uint32_t ifd0 = file.AddIFD({file.Ascii(271, "Voxa"), file.Undefined(37500, c.note)});
            file.SetIFD0(ifd0);
            Bytes bytes = file.bytes();
            XpTiffTagManager m;
            ASSERT_TRUE(ReadBytes(&m, bytes, c.mode));
            EXPECT_EQ(c.colour, m.GetMakerNoteColorMode());
            EXPECT_STREQ(c.text, m.GetMakerNoteText().c_str());
            XpTiffTagDataBase* kept = m.FindTag(37500, false);
            ASSERT_EQ(c.kept, kept != nullptr);
            if (!kept) continue;
            ASSERT_EQ(XP_TIFF_UNDEFINED, kept->GetType());
            // A kept note is rebuilt and not copied: whatever its old length, it has 30 bytes with
            // only entry 0x2000 in it. Mode 2 gets the header as well, though its input had none.
            ASSERT_EQ(30u, kept->GetCount());
            const unsigned char* v = static_cast<const unsigned char*>(kept->GetValues());
            Bytes expected = tifffix::MakerNoteHeader();
            for (unsigned char x : b.U16(1)) expected.push_back(x);
            for (unsigned char x : b.U16(0x2000)) expected.push_back(x);
            for (unsigned char x : b.U16(7)) expected.push_back(x);
            for (unsigned char x : b.U32(1)) expected.push_back(x);
            expected.push_back(static_cast<unsigned char>(c.colour));
            // Three zero bytes fill the value field behind the colour byte, and four more are the
            // empty next link.
            expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0});
            EXPECT_EQ(expected, Bytes(v, v + 30));
        }
    }
}

TEST(XpTiffTagManager, MakerNoteFactsSurviveLaterReads) {
    TiffBuilder b(false);
    Bytes note = WithHeader(NoteIFD(b, {{0x2000, 7, 1, 0x05000000}}));
    uint32_t ifd0 = b.AddIFD({b.Undefined(37500, note)});
    b.SetIFD0(ifd0);
    Bytes bytes = b.bytes();
    XpTiffTagManager m;
    ASSERT_TRUE(ReadBytes(&m, bytes));
    EXPECT_EQ(5, m.GetMakerNoteColorMode());
    Bytes plain = TwoIFDs(false);
    ASSERT_TRUE(ReadBytes(&m, plain));
    // The facts of a note stay when a later file has none, and even after Clear. A colour mode
    // other than -1 therefore does not prove that the tags now loaded came with a maker note.
    EXPECT_EQ(5, m.GetMakerNoteColorMode());
    m.Clear();
    EXPECT_EQ(5, m.GetMakerNoteColorMode());
    EXPECT_FALSE(m.HasIFD());
}

TEST(XpTiffTagManager, MalformedFiles) {
    struct Case {
        const char* guards;
        // The files are built by functions so that only the case being run is built, inside its
        // own trace.
        std::function<Bytes()> build;
        // True as soon as IFD0 itself can be entered. Damage further in only shortens what is read
        // and does not make the read fail.
        bool result;
        // The length of the chain that was read. The SBYTE case has a good IFD1 behind the bad
        // entry and still expects 1, since a bad entry ends the chain as well.
        unsigned ifds;
        // Entries before the bad one are kept, and the bad one and those after it are not. In the
        // huge count case 0x40000000 values of 8 bytes are 2^33 bytes, which would wrap to 0 in 32
        // bits and pass a size check made there.
        unsigned ifd0Tags;
    } cases[] = {
        {"shorter than the header", [] { return Bytes{'I', 'I', 42, 0, 8, 0, 0}; }, false, 0, 0},
        {"wrong signature", [] { Bytes b = TwoIFDs(false); b[1] = 'M'; return b; }, false, 0, 0},
        {"not 42", [] { Bytes b = TwoIFDs(false); b[2] = 43; return b; }, false, 0, 0},
        {"IFD0 at the end of the file",
         [] { TiffBuilder b(false); b.AddIFD({b.Short(1, {1})}); b.SetIFD0(b.Size()); return b.bytes(); }, false, 0, 0},
        {"IFD0 far beyond the file",
         [] { TiffBuilder b(true); b.AddIFD({b.Short(1, {1})}); b.SetIFD0(0xFFFFFFF0u); return b.bytes(); }, false, 0, 0},
        {"fifth of ten entries is SBYTE: four tags, chain ends",
         [] {
             TiffBuilder b(false);
             uint32_t ifd1 = b.AddIFD({b.Short(1, {1})});
             std::vector<tifffix::Entry> e;
             // Tag 5 has type 6, which the reader does not accept, so tags 1 to 4 remain.
             for (uint16_t t = 1; t <= 10; ++t) e.push_back(t == 5 ? b.Raw(t, 6, 1, 0) : b.Short(t, {t}));
             b.SetIFD0(b.AddIFD(e, ifd1));
             return b.bytes();
         },
         true, 1, 4},
        {"SSHORT entry", [] { TiffBuilder b(true); b.SetIFD0(b.AddIFD({b.Short(1, {1}), b.Raw(2, 8, 1, 0)})); return b.bytes(); },
         true, 1, 1},
        {"type 13", [] { TiffBuilder b(true); b.SetIFD0(b.AddIFD({b.Short(1, {1}), b.Raw(2, 13, 1, 0)})); return b.bytes(); },
         true, 1, 1},
        {"value past the end",
         [] { TiffBuilder b(false); b.SetIFD0(b.AddIFD({b.Short(1, {1}), b.Short(2, {2}), b.Raw(3, 2, 100, 0x100)})); return b.bytes(); },
         true, 1, 2},
        {"huge count", [] { TiffBuilder b(false); b.SetIFD0(b.AddIFD({b.Short(1, {1}), b.Raw(2, 12, 0x40000000u, 8)})); return b.bytes(); },
         true, 1, 1},
        {"entry count beyond the file",
         [] { TiffBuilder b(true); uint32_t at = b.AddIFD({b.Short(1, {1}), b.Short(2, {2})}); b.Put16(at, 60000); b.SetIFD0(at); return b.bytes(); },
         true, 1, 2},
        {"chain back to IFD0",
         [] {
             TiffBuilder b(false);
             uint32_t ifd0 = b.AddIFD({b.Short(1, {1})});
             uint32_t ifd1 = b.AddIFD({b.Short(2, {2})}, ifd0);
             // Closes the ring, as IFD1 already links to IFD0. Each IFD is read once and the
             // second visit to IFD0 ends the chain, leaving two.
             b.SetNext(ifd0, ifd1);
             b.SetIFD0(ifd0);
             return b.bytes();
         },
         true, 2, 1},
        {"IFD0 pointing at itself",
         [] { TiffBuilder b(true); uint32_t at = b.AddIFD({b.Short(1, {1})}); b.SetNext(at, at); b.SetIFD0(at); return b.bytes(); },
         true, 1, 1},
        {"Exif pointer back to IFD0",
         [] {
             TiffBuilder b(false);
             uint32_t at = b.AddIFD({b.Short(1, {1}), b.Raw(34665, 4, 1, 0)});
             // Points the second entry at its own IFD. The pointer tag is kept without a child, so
             // IFD0 still counts two tags.
             b.Put32(at + 2 + 12 + 8, at);
             b.SetIFD0(at);
             return b.bytes();
         },
         true, 1, 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.guards);
        Bytes bytes = c.build();
        XpTiffTagManager m;
        EXPECT_EQ(c.result, ReadBytes(&m, bytes));
        EXPECT_EQ(c.ifds, m.GetIFDCount());
        // The list exists exactly when the read succeeded, so a failed read leaves null and not an
        // empty list.
        EXPECT_EQ(c.result, m.GetIFDList() != nullptr);
        if (c.ifds > 0) {
            EXPECT_EQ(c.ifd0Tags, m.GetIFD(0)->GetCount());
        }
        // Whatever was read writes out and reads back the same.
        if (m.HasIFD()) {
            // Cut-off structures must still be writable, including pointer tags that have lost
            // their child.
            Bytes out = WriteBytes(&m);
            XpTiffTagManager again;
            ASSERT_TRUE(ReadBytes(&again, out));
            ExpectSameTags(m, again);
        }
    }
}

TEST(XpTiffTagManager, SubIFDLoopsAndDepthAreCut) {
    // Exif IFD pointing at itself.
    {
        TiffBuilder b(false);
        uint32_t exif = b.AddIFD({b.Short(1, {1}), b.Raw(34665, 4, 1, 0)});
        b.Put32(exif + 2 + 12 + 8, exif);
        b.SetIFD0(b.AddIFD({b.Long(34665, {exif})}));
        Bytes bytes = b.bytes();
        XpTiffTagManager m;
        ASSERT_TRUE(ReadBytes(&m, bytes));
        auto* p = static_cast<XpTiffTagDataIFD*>(m.GetIFD(0)->FindTag(34665, false));
        ASSERT_EQ(1u, p->GetIFDCount());
        auto* inner = static_cast<XpTiffTagDataIFD*>(p->GetIFD(0)->FindTag(34665, false));
        // The IFD is read once through IFD0. Its pointer to itself stays as an entry with no
        // children, which ends the recursion.
        EXPECT_EQ(0u, inner->GetIFDCount());
        Bytes out = WriteBytes(&m);
        XpTiffTagManager again;
        ASSERT_TRUE(ReadBytes(&again, out));
        ExpectSameTags(m, again);
    }
    // 40 nested sub-IFDs: at most 16 levels below IFD0 are read.
    {
        TiffBuilder b(true);
        uint32_t inner = b.AddIFD({b.Short(7, {7})});
        // Each pass wraps the previous IFD in a new one, so the last one added is the outermost
        // and becomes IFD0.
        for (int i = 0; i < 40; ++i) inner = b.AddIFD({b.Short(7, {7}), b.Long(330, {inner})});
        b.SetIFD0(inner);
        Bytes bytes = b.bytes();
        XpTiffTagManager m;
        ASSERT_TRUE(ReadBytes(&m, bytes));
        int depth = 0;
        const XpTiffTagIFD* ifd = m.GetIFD(0);
        while (true) {
            auto* p = static_cast<XpTiffTagDataIFD*>(ifd->FindTag(330, false));
            // At the depth limit the pointer entry is still present but has no child, so both
            // conditions are needed to end the walk.
            if (!p || p->GetIFDCount() == 0) break;
            ifd = p->GetIFD(0);
            ++depth;
        }
        EXPECT_EQ(16, depth);
    }
    // Two sub-IFDs under one pointer, one of them listed twice.
    {
        TiffBuilder b(false);
        uint32_t a = b.AddIFD({b.Short(1, {1})});
        uint32_t c = b.AddIFD({b.Short(2, {2})});
        // The second mention of the first sub-IFD is dropped because that IFD has already been
        // read. Two children remain, in the order of their first mention.
        b.SetIFD0(b.AddIFD({b.Long(330, {a, c, a})}));
        Bytes bytes = b.bytes();
        XpTiffTagManager m;
        ASSERT_TRUE(ReadBytes(&m, bytes));
        auto* p = static_cast<XpTiffTagDataIFD*>(m.GetIFD(0)->FindTag(330, false));
        ASSERT_EQ(2u, p->GetIFDCount());
        EXPECT_EQ(2, p->GetIFD(1)->GetShort(2, false));
        Bytes out = WriteBytes(&m);
        XpTiffTagManager again;
        ASSERT_TRUE(ReadBytes(&again, out));
        ExpectSameTags(m, again);
    }
}

TEST(XpTiffTagManager, CloneAndEmptyManagers) {
    XpTiffTagManager empty;
    EXPECT_FALSE(empty.HasIFD());
    EXPECT_EQ(0u, empty.GetIFDCount());
    EXPECT_EQ(nullptr, empty.GetIFD(0));
    EXPECT_EQ(nullptr, empty.FindTag(271, true));
    EXPECT_FALSE(empty.IsBigEndian());
    EXPECT_EQ(-1, empty.GetMakerNoteColorMode());
    EXPECT_STREQ("", empty.GetExposureTimeText().c_str());
    XpMemoryFile file;
    // Without any IFD nothing is written, not even the 8-byte header.
    EXPECT_EQ(0, empty.Write(&file));
    EXPECT_EQ(0, file.GetSize());
    std::unique_ptr<XpTiffTagManager> emptyCopy(empty.Clone());
    ASSERT_TRUE(emptyCopy);
    // A clone of a manager that was never created has no list either, so it does not turn into an
    // empty but created one.
    EXPECT_EQ(nullptr, emptyCopy->GetIFDList());
    ASSERT_TRUE(empty.Create());
    // Created and filled are two different states: the list exists now, but there is no IFD in it.
    EXPECT_FALSE(empty.HasIFD());
    EXPECT_NE(nullptr, empty.GetIFDList());
    EXPECT_EQ(0, empty.GetIFDList()->GetTag());

    TiffBuilder b(true);
    Bytes note = WithHeader(NoteIFD(b, {{0x2000, 7, 1, 0x04000000}, {0xB020, 2, 2, 0x51000000}}));
    uint32_t exif = b.AddIFD({b.Rational(33434, {{1, 60}})});
    b.SetIFD0(b.AddIFD({b.Ascii(271, "Voxa"), b.Long(34665, {exif}), b.Undefined(37500, note)}));
    Bytes bytes = b.bytes();
    XpTiffTagManager m;
    ASSERT_TRUE(ReadBytes(&m, bytes));
    EXPECT_EQ(4, m.GetMakerNoteColorMode());
    EXPECT_STREQ("Q", m.GetMakerNoteText().c_str());
    std::unique_ptr<XpTiffTagManager> copy(m.Clone());
    ASSERT_TRUE(copy);
    ExpectSameTags(m, *copy);
    EXPECT_TRUE(copy->IsBigEndian());
    // A clone takes over the tags and the byte order but not the maker note facts, which go back
    // to -1 and an empty text.
    EXPECT_EQ(-1, copy->GetMakerNoteColorMode());
    EXPECT_STREQ("", copy->GetMakerNoteText().c_str());
    // The IFDs are copies and not shared, so the clone can be changed or outlive the original
    // without touching it.
    EXPECT_NE(m.GetIFD(0), copy->GetIFD(0));
    EXPECT_STREQ("1/60", copy->GetExposureTimeText().c_str());

    // The manager was big-endian, so this is a real change: a value that is not known selects
    // little-endian.
    m.SetByteOrder(5);
    EXPECT_FALSE(m.IsBigEndian());
    m.SetByteOrder(1);
    EXPECT_TRUE(m.IsBigEndian());
}

namespace {

// Puts the entries into the Exif IFD of an otherwise bare file and returns the text. It uses
// EXPECT and not ASSERT because ASSERT cannot be used in a function that returns a value.
std::string ExposureText(const std::vector<tifffix::Entry>& exifEntries, bool big = false) {
    TiffBuilder b(big);
    uint32_t exif = b.AddIFD(exifEntries);
    b.SetIFD0(b.AddIFD({b.Long(34665, {exif})}));
    Bytes bytes = b.bytes();
    XpTiffTagManager m;
    EXPECT_TRUE(ReadBytes(&m, bytes));
    return m.GetExposureTimeText().c_str();
}

} // namespace

TEST(XpTiffTagManager, ExposureTimeText) {
    TiffBuilder b(false);
    struct Case {
        // The pair is signed although tag 33434 holds unsigned numbers; the cast stores its bit
        // pattern, so -1 is written as 0xFFFFFFFF. The result uses magnitudes, so -1/250 and
        // 1/-250 both give 1/250. INT32_MIN has no positive 32-bit counterpart, so its magnitude
        // 2147483648 needs a wider type.
        int32_t n, d;
        // From one second up the text is a number with one decimal, so 10/4 gives 2.5. Below that
        // it is 1 over the inverse, without decimals only when that is whole: 1/250 stays so,
        // while 100/299 has the inverse 2.99 and becomes 1/3.0.
        const char* text;
    } exposures[] = {
        {1, 250, "1/250"}, {10, 4, "2.5"}, {2, 3, "1/1.5"}, {1, 2, "1/2"}, {2, 5, "1/2.5"}, {30, 1, "30.0"},
        {1, 1, "1.0"},     {20, 21, "1/1.0"}, {10, 11, "1/1.1"}, {10, 29, "1/2.9"}, {100, 299, "1/3.0"}, {-1, 250, "1/250"},
        {1, -250, "1/250"}, {1, INT32_MIN, "1/2147483648"}, {INT32_MIN, 1, "2147483648.0"},
    };
    for (const Case& c : exposures) {
        EXPECT_EQ(c.text, ExposureText({b.Rational(33434, {{static_cast<uint32_t>(c.n), static_cast<uint32_t>(c.d)}})}))
            << c.n << "/" << c.d;
    }
    struct Shutter {
        // The value is a power of two: 8 means 1/256 second, shown as the usual speed 1/250.
        // Halves round away from zero, so 23/2 counts as 12 and gives 1/4000, while 25/2 counts as
        // 13 and is out of range. Out of range and a zero denominator both give an empty text.
        // INT32_MIN over -1 would overflow a 32-bit division.
        int32_t n, d;
        const char* text;
    } shutters[] = {
        {8, 1, "1/250"},   {-11, 2, "30"}, {-5, 1, "15"}, {13, 1, ""},   {12, 1, "1/4000"}, {0, 1, "1"},
        {-6, 1, "30"},     {-7, 1, ""},    {5, 0, ""},     {INT32_MAX, 1, ""}, {INT32_MIN, 1, ""}, {INT32_MIN, -1, ""},
        {25, 2, ""},       {23, 2, "1/4000"},
    };
    for (const Shutter& s : shutters) {
        EXPECT_EQ(s.text, ExposureText({b.SRational(37377, {{s.n, s.d}})})) << s.n << "/" << s.d;
    }
    // ExposureTime 0/1 falls back to the shutter speed; wrong types are ignored.
    EXPECT_EQ("1/125", ExposureText({b.Rational(33434, {{0, 1}}), b.SRational(37377, {{7, 1}})}));
    // The type has to match as well as the tag: a signed 33434 is passed over and the shutter
    // speed 7, or 1/128 second, gives 1/125.
    EXPECT_EQ("1/125", ExposureText({b.SRational(33434, {{1, 4}}), b.SRational(37377, {{7, 1}})}));
    // The shutter speed must be signed, so an unsigned one is ignored, and with nothing left to
    // fall back on the text is empty.
    EXPECT_EQ("", ExposureText({b.Rational(37377, {{7, 1}})}));
    // Only the Exif IFD counts.
    TiffBuilder top(false);
    top.SetIFD0(top.AddIFD({top.Rational(33434, {{1, 8}})}));
    Bytes bytes = top.bytes();
    XpTiffTagManager m;
    ASSERT_TRUE(ReadBytes(&m, bytes));
    EXPECT_STREQ("", m.GetExposureTimeText().c_str());
}

TEST(XpTiffTagManager, ExifDates) {
    // Month, day and time are padded to two digits, which keeps the text at the fixed length of 19
    // characters.
    EXPECT_STREQ("2024:03:09 07:05:01", XpTiffTagManager::FormatExifDate(XpDateTime(2024, 3, 9, 7, 5, 1)).c_str());
    EXPECT_STREQ("1999:12:31 23:59:59",
                 XpTiffTagManager::FormatExifDate(XpDateTime(1999, 12, 31, 23, 59, 59)).c_str());
    // The clock may tick during the call, so the time is taken before and after it, and a match
    // with any second in between is accepted.
    time_t before = time(nullptr);
    std::string now = XpTiffTagManager::FormatExifDateNow().c_str();
    time_t after = time(nullptr);
    ASSERT_EQ(19u, now.size()) << now;
    bool matches = false;
    for (time_t t = before; t <= after; ++t) {
        struct tm local;
        // The expected text is made from local time, so the function must use local time and not
        // UTC.
        localtime_r(&t, &local);
        char expected[32];
        strftime(expected, sizeof expected, "%Y:%m:%d %H:%M:%S", &local);
        matches = matches || now == expected;
    }
    EXPECT_TRUE(matches) << now;
}
