// In-place tag edits: the orientation table over IFD0, IFD1 and SubIFDs
// (loops included), DateTime and Software room rules, the Exif dates and
// ColorSpace, values lying outside the file, a header at a non-zero offset,
// and files made by ImageMagick and edited by exiftool, read back by exiftool.
// Every edit is checked byte for byte: only the edited bytes change.
#include "XpTiffTagManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "TiffFixtures.h"
#include "XpFile.h"
#include "XpImageIo.h"
#include "XpMemoryFile.h"
#include "XpTestSupport.h"

using tifffix::Bytes;
using tifffix::TiffBuilder;

namespace {

const XpDateTime kDate(2024, 5, 17, 13, 45, 9);
// This is kDate as the tag stores it: 19 characters, or 20 bytes with the terminating NUL. Checks
// that build a string of length 20 from it therefore cover the terminator too.
const char kDateText[] = "2024:05:17 13:45:09";

// Runs an edit on a copy held in a memory file; the copy's bytes after it.
template <class Edit>
int RunEdit(const Bytes& in, Bytes* out, Edit edit) {
    *out = in;
    // The memory file works directly on the buffer of out, so the edit changes out itself and in
    // stays as the reference for comparison. The size check after the edit catches a write past
    // the end that would lengthen the file.
    XpMemoryFile file(out->data(), static_cast<long long>(out->size()));
    int rc = edit(&file);
    EXPECT_EQ(file.GetSize(), static_cast<long long>(in.size()));
    return rc;
}

// Gives the positions where the two buffers differ. A byte rewritten with the value it already had
// does not show up, so callers check that the positions lie in an allowed range, or set an upper
// limit, rather than expect each written byte to appear.
std::set<size_t> Diff(const Bytes& a, const Bytes& b) {
    std::set<size_t> d;
    EXPECT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) d.insert(i);
    return d;
}

// Value-field position of entry `i` of the IFD at `ifd`.
size_t Field(uint32_t ifd, unsigned i) { return ifd + 2 + 12 * i + 8; }

// IFD0 (Orientation o0 at entry 1) -> IFD1 (Orientation o1 at entry 0).
struct TwoIFDs {
    // The builder is kept in the fixture because tests take the unedited bytes from it again, both
    // as the input of an edit and as the reference afterwards.
    TiffBuilder b;
    uint32_t ifd0 = 0, ifd1 = 0;
    TwoIFDs(bool big, uint16_t o0, uint16_t o1) : b(big) {
        // The entry order matters, since tests address entries by index: Orientation is entry 1
        // and DateTime entry 2 here, but entries 0 and 1 in IFD1. A new entry put before them
        // would shift each Field() call.
        ifd0 = b.AddIFD({b.Long(256, {640}), b.Short(274, {o0}), b.Ascii(306, "2001:01:01 00:00:00")});
        ifd1 = b.AddIFD({b.Short(274, {o1}), b.Ascii(306, "2002:02:02 00:00:00")});
        // The link can only be set once both IFDs have been added, because the offset of IFD1 is
        // not known when IFD0 is built.
        b.SetNext(ifd0, ifd1);
    }
};

// Collects the standard output of a shell command. The exit status is dropped and a failed popen
// gives an empty string, so a missing tool shows up later as absent values and not here.
std::string Run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// exiftool's numeric values of the four edited tags ("Tag: value" lines).
std::map<std::string, std::string> ExifTool(const std::string& path) {
    std::map<std::string, std::string> m;
    std::istringstream lines(
        Run("exiftool -n -S -Orientation -IFD0:ModifyDate -Software -ColorSpace -DateTimeOriginal '" + path + "' 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first colon followed by a space. Date values such as 2024:05:17 13:45:09
        // contain colons without a space after them, so they stay whole. A tag that exiftool does
        // not print gets no map entry and reads as an empty string through operator[].
        size_t colon = line.find(": ");
        if (colon != std::string::npos) m[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return m;
}

} // namespace

TEST(XpTiffTagEdit, OrientationTableInBothByteOrders) {
    struct Case {
        uint16_t old;
        // Quarter turns, positive or negative, taken modulo 4. One turn moves a plain value along
        // 1, 8, 3, 6 and back to 1, and a mirrored one along 2, 5, 4, 7 and back to 2. For example
        // 8 with 5 turns is one step, giving 3, and 6 with -1 steps back to 3.
        int turns;
        uint16_t expected;
    } cases[] = {
        {1, 1, 8}, {8, 3, 1}, {6, 1, 1}, {3, 3, 8}, {1, 0, 1}, {1, 2, 3}, {3, 1, 6}, {6, -1, 3}, {8, 5, 3},
        // Mirrored values stay mirrored; values outside 1 to 8 count as 1.
        {2, 1, 5}, {5, 2, 7}, {4, 1, 7}, {7, 1, 2}, {2, -1, 7}, {0, 1, 8}, {9, 2, 3},
    };
    for (bool big : {false, true}) {
        for (const Case& c : cases) {
            // Both IFDs start with the same value, so one expected result serves for both.
            TwoIFDs f(big, c.old, c.old);
            Bytes out;
            int rc = RunEdit(f.b.bytes(), &out, [&](XpAbstractFile* file) {
                return XpTiffTagManager::UpdateOrientation(file, 0, c.turns, false);
            });
            std::string what = "old " + std::to_string(c.old) + " turns " + std::to_string(c.turns) + (big ? " MM" : " II");
            EXPECT_EQ(rc, 0) << what;
            EXPECT_EQ(tifffix::Get16(out, Field(f.ifd0, 1), big), c.expected) << what;
            EXPECT_EQ(tifffix::Get16(out, Field(f.ifd1, 0), big), c.expected) << what;
            // Orientation is a SHORT, so only the two bytes at the start of each value field may
            // change. With 0 turns the set is empty and the loop checks nothing.
            for (size_t at : Diff(f.b.bytes(), out)) {
                bool inIfd0 = at >= Field(f.ifd0, 1) && at < Field(f.ifd0, 1) + 2;
                bool inIfd1 = at >= Field(f.ifd1, 0) && at < Field(f.ifd1, 0) + 2;
                EXPECT_TRUE(inIfd0 || inIfd1) << what << " byte " << at;
            }
        }
    }
}

// With the reset flag set, the old values do not matter: 6 in IFD0 and 3 in IFD1 both become 1,
// although no turn is asked for.
TEST(XpTiffTagEdit, ResetMakesBothIFDsUpright) {
    TwoIFDs f(false, 6, 3);
    Bytes out;
    EXPECT_EQ(0, RunEdit(f.b.bytes(), &out,
                         [](XpAbstractFile* file) { return XpTiffTagManager::UpdateOrientation(file, 0, 0, true); }));
    EXPECT_EQ(tifffix::Get16(out, Field(f.ifd0, 1), false), 1);
    EXPECT_EQ(tifffix::Get16(out, Field(f.ifd1, 0), false), 1);
}

TEST(XpTiffTagEdit, MissingOrientationInIFD0LeavesIFD1Alone) {
    TiffBuilder b(false);
    uint32_t ifd0 = b.AddIFD({b.Long(256, {640})});
    uint32_t ifd1 = b.AddIFD({b.Short(274, {1})});
    b.SetNext(ifd0, ifd1);
    Bytes out;
    // IFD0 decides whether the edit goes ahead. IFD1 does have an Orientation, but it must not be
    // turned on its own, since the two would then disagree with what the caller is told.
    EXPECT_EQ(XP_E_IMAGEIO_NOT_FOUND, RunEdit(b.bytes(), &out, [](XpAbstractFile* file) {
                  return XpTiffTagManager::UpdateOrientation(file, 0, 1, false);
              }));
    EXPECT_EQ(out, b.bytes());
}

TEST(XpTiffTagEdit, SubIFDsGetTheTurnToo) {
    // One sub-IFD in the value field, and a list of two read from the array
    // (only the first is edited).
    for (int subCount : {1, 2}) {
        // The sub-IFDs are added before IFD0 because their offsets go into its tag 330. IFD0 is
        // then not the first IFD in the file, so the header has to be pointed at it with SetIFD0.
        TiffBuilder b(true);
        uint32_t sub1 = b.AddIFD({b.Short(274, {1})});
        uint32_t sub2 = b.AddIFD({b.Short(274, {1})});
        std::vector<uint32_t> subs = {sub1};
        // One LONG offset fills the 4-byte value field, while two need 8 bytes and are stored
        // elsewhere, with the field holding the position of that array. The editor has to tell the
        // two layouts apart by the count.
        if (subCount == 2) subs.push_back(sub2);
        uint32_t ifd0 = b.AddIFD({b.Short(274, {1}), b.Long(330, subs)});
        b.SetIFD0(ifd0);
        Bytes out;
        EXPECT_EQ(0, RunEdit(b.bytes(), &out, [](XpAbstractFile* file) {
                      return XpTiffTagManager::UpdateOrientation(file, 0, 3, false);
                  }));
        // Three turns from 1 go through 8 and 3 to 6.
        EXPECT_EQ(tifffix::Get16(out, Field(ifd0, 0), true), 6) << subCount;
        EXPECT_EQ(tifffix::Get16(out, Field(sub1, 0), true), 6) << subCount;
        EXPECT_EQ(tifffix::Get16(out, Field(sub2, 0), true), 1) << subCount;
        EXPECT_EQ(Diff(b.bytes(), out).size(), 2u) << subCount;  // one byte each in big-endian
    }
}

TEST(XpTiffTagEdit, LoopsTurnEachIFDOnce) {
    // A SubIFDs pointer back to IFD0, and IFD1 being IFD0 itself.
    TiffBuilder b(false);
    uint32_t ifd0 = b.AddIFD({b.Short(274, {1}), b.Long(330, {8})});
    // The SubIFDs entry above has the offset 8 written in as a constant, so the loop exists only
    // if IFD0 really starts there, right after the 8-byte header.
    ASSERT_EQ(ifd0, 8u);
    b.SetNext(ifd0, ifd0);
    Bytes out;
    // IFD0 can be reached three ways here: from the header, through its own SubIFDs entry and
    // through its next-IFD link. Only the first may turn it.
    EXPECT_EQ(0, RunEdit(b.bytes(), &out,
                         [](XpAbstractFile* file) { return XpTiffTagManager::UpdateOrientation(file, 0, 1, false); }));
    EXPECT_EQ(tifffix::Get16(out, Field(ifd0, 0), false), 8);  // turned once, not 3 or back to 1
}

TEST(XpTiffTagEdit, DateTimeCountAndRoomRules) {
    for (bool big : {false, true}) {
        TwoIFDs f(big, 1, 1);
        Bytes out;
        EXPECT_EQ(0, RunEdit(f.b.bytes(), &out, [](XpAbstractFile* file) {
                      return XpTiffTagManager::UpdateDateTime(file, 0, kDate);
                  }));
        // A date takes 20 bytes and cannot sit in the 4-byte value field, so the field holds the
        // offset of the text.
        uint32_t at0 = tifffix::Get32(out, Field(f.ifd0, 2), big);
        uint32_t at1 = tifffix::Get32(out, Field(f.ifd1, 1), big);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[at0]), 20), std::string(kDateText, 20));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[at1]), 20), std::string(kDateText, 20));
        for (size_t at : Diff(f.b.bytes(), out))
            EXPECT_TRUE((at >= at0 && at < at0 + 19) || (at >= at1 && at < at1 + 19)) << at;
    }
    // Count 19: no room, nothing written.
    TiffBuilder b(false);
    // The literal holds 18 characters and one NUL, which makes a count of 19. The new date needs
    // 20 bytes, and an edit in place cannot enlarge a value.
    b.AddIFD({b.AsciiRaw(306, std::string("2001:01:01 00:00:0\0", 19))});
    Bytes out;
    EXPECT_EQ(XP_E_IMAGEIO_NO_ROOM, RunEdit(b.bytes(), &out, [](XpAbstractFile* file) {
                  return XpTiffTagManager::UpdateDateTime(file, 0, kDate);
              }));
    EXPECT_EQ(out, b.bytes());
    // No DateTime at all.
    TiffBuilder c(false);
    c.AddIFD({c.Short(274, {1})});
    // An absent tag is reported differently from one that is too small, so callers can tell the
    // two cases apart.
    EXPECT_EQ(XP_E_IMAGEIO_NOT_FOUND, RunEdit(c.bytes(), &out, [](XpAbstractFile* file) {
                  return XpTiffTagManager::UpdateDateTime(file, 0, kDate);
              }));
}

TEST(XpTiffTagEdit, SoftwareInlineOutOfLineAndNoRoom) {
    struct Case {
        std::string text;
        int rc;
        uint32_t count;
        // Says where the new text must end up. A text of up to 4 bytes with its NUL moves into the
        // value field, even though the old one was stored out of line. A longer one reuses the old
        // place if it is no larger than the old count.
        bool inlineValue;
    } cases[] = {
        {"abc", 0, 4, true},             // fits the value field
        {"Tervalon", 0, 9, false},       // fits the old 10 bytes
        {"Tervalon 1.0", XP_E_IMAGEIO_NO_ROOM, 10, false},  // 13 bytes > 10
        {"", 0, 1, true},
    };
    for (bool big : {false, true}) {
        for (const Case& c : cases) {
            TiffBuilder b(big);
            uint32_t ifd0 = b.AddIFD({b.Short(274, {1}), b.Ascii(305, "Old soft!")});
            // Read before the edit, because a short text overwrites this offset with its own
            // characters.
            uint32_t oldOffset = tifffix::Get32(b.bytes(), Field(ifd0, 1), big);
            Bytes out;
            int rc = RunEdit(b.bytes(), &out, [&](XpAbstractFile* file) {
                return XpTiffTagManager::UpdateSoftware(file, 0, XpString(c.text.c_str()));
            });
            EXPECT_EQ(rc, c.rc) << c.text;
            // This is the count field of entry 1: 2 bytes of entry count, one 12-byte entry, then
            // 2 bytes of tag and 2 of type. On success it becomes the text length plus the NUL, so
            // "Tervalon" gives 9; after a refusal it is still 10.
            EXPECT_EQ(tifffix::Get32(out, ifd0 + 2 + 12 + 4, big), c.count) << c.text;
            if (c.rc != 0) {
                EXPECT_EQ(out, b.bytes());
                continue;
            }
            size_t at = c.inlineValue ? Field(ifd0, 1) : oldOffset;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[at])), c.text);
            // Only the empty text has bytes left to check: its NUL takes byte 0, leaving bytes 1
            // to 3. "abc" and its NUL fill all four.
            if (c.inlineValue) {
                // The field's remaining bytes keep the old offset's bytes.
                for (size_t i = c.text.size() + 1; i < 4; ++i) EXPECT_EQ(out[at + i], b.bytes()[at + i]);
            }
        }
    }
}

TEST(XpTiffTagEdit, ExifDatesAndColorSpace) {
    TiffBuilder b(true);
    uint32_t exif = b.AddIFD({b.Ascii(36867, "2001:01:01 00:00:00"), b.Ascii(36868, "2001:01:01 00:00:00"),
                              b.Short(40961, {1})});
    uint32_t ifd0 = b.AddIFD({b.Short(274, {1}), b.Long(34665, {exif})});
    b.SetIFD0(ifd0);
    Bytes out;
    EXPECT_EQ(0, RunEdit(b.bytes(), &out, [](XpAbstractFile* file) {
                  // The result codes are joined with OR, so a single non-zero code from any of the
                  // three edits makes the expected 0 fail.
                  int rc = XpTiffTagManager::UpdateDateTimeOriginal(file, 0, kDate);
                  // A date other than kDate is used so that a mix-up between tags 36867 and 36868
                  // would be noticed.
                  rc |= XpTiffTagManager::UpdateDateTimeDigitized(file, 0, XpDateTime(1999, 12, 31, 23, 59, 58));
                  rc |= XpTiffTagManager::UpdateColorSpace(file, 0, 0xFFFF);
                  return rc;
              }));
    uint32_t original = tifffix::Get32(out, Field(exif, 0), true);
    uint32_t digitized = tifffix::Get32(out, Field(exif, 1), true);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[original])), kDateText);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[digitized])), "1999:12:31 23:59:58");
    EXPECT_EQ(tifffix::Get16(out, Field(exif, 2), true), 0xFFFF);

    // Without an Exif IFD: 0 and nothing written.
    TiffBuilder c(false);
    c.AddIFD({c.Short(274, {1})});
    // A missing Exif IFD counts as success with nothing to do, unlike a missing DateTime in IFD0,
    // which is reported as not found.
    EXPECT_EQ(0, RunEdit(c.bytes(), &out, [](XpAbstractFile* file) {
                  return XpTiffTagManager::UpdateDateTimeOriginal(file, 0, kDate) |
                         XpTiffTagManager::UpdateColorSpace(file, 0, 2);
              }));
    EXPECT_EQ(out, c.bytes());
}

TEST(XpTiffTagEdit, ValuesOutsideTheFileAreNeverWritten) {
    // DateTime / Software values whose offsets reach past the end: 0x8602 and
    // no byte written (a write there would lengthen the file). The Exif date
    // keeps its result 0 and writes nothing.
    TiffBuilder b(false);
    // The value offsets are left at 0 for now, since bad ones can only be worked out from the
    // final file size; they are patched in below.
    uint32_t exif = b.AddIFD({b.Raw(36867, 2, 20, 0)});
    uint32_t ifd0 = b.AddIFD({b.Raw(306, 2, 20, 0), b.Raw(305, 2, 10, 0), b.Long(34665, {exif})});
    b.SetIFD0(ifd0);
    Bytes base = b.bytes();
    uint32_t end = b.Size();
    b.Put32(Field(ifd0, 0), end - 10);  // the date would run 10 bytes past the end
    // Ten old bytes starting 4 before the end would run 6 past it. The offset itself is still
    // inside the file, so a check of the offset without the length would miss this.
    b.Put32(Field(ifd0, 1), end - 4);
    b.Put32(Field(exif, 0), end - 10);
    Bytes out;
    EXPECT_EQ(XP_E_IMAGEIO_BAD_FILE, RunEdit(b.bytes(), &out, [](XpAbstractFile* file) {
                  return XpTiffTagManager::UpdateDateTime(file, 0, kDate);
              }));
    EXPECT_EQ(out, b.bytes());
    EXPECT_EQ(XP_E_IMAGEIO_BAD_FILE, RunEdit(b.bytes(), &out, [](XpAbstractFile* file) {
                  return XpTiffTagManager::UpdateSoftware(file, 0, "Tervalon");
              }));
    EXPECT_EQ(out, b.bytes());
    EXPECT_EQ(0, RunEdit(b.bytes(), &out, [](XpAbstractFile* file) {
                  return XpTiffTagManager::UpdateDateTimeOriginal(file, 0, kDate);
              }));
    EXPECT_EQ(out, b.bytes());
}

TEST(XpTiffTagEdit, BadHeadersAndIFDs) {
    // The byte order mark is valid but the number after it is 43 instead of 42. The other two
    // inputs are a header cut after two bytes and an IFD0 offset equal to the file size.
    const Bytes notTiff = {'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0};
    TiffBuilder past(false);
    past.AddIFD({past.Short(274, {1})});
    past.SetIFD0(past.Size());  // IFD0 at the end of the file
    for (const Bytes& in : {notTiff, Bytes{'M', 'M'}, past.bytes()}) {
        Bytes out;
        EXPECT_EQ(XP_E_IMAGEIO_BAD_FILE, RunEdit(in, &out, [](XpAbstractFile* file) {
                      return XpTiffTagManager::UpdateOrientation(file, 0, 1, false);
                  }));
        // A broken header is an error for the Exif edits too; the lenient 0 applies only when the
        // structure is readable and just has no Exif IFD.
        EXPECT_EQ(XP_E_IMAGEIO_BAD_FILE, RunEdit(in, &out, [](XpAbstractFile* file) {
                      return XpTiffTagManager::UpdateColorSpace(file, 0, 1);
                  }));
        EXPECT_EQ(out, in);
    }
    // An IFD1 that starts in the last byte: IFD0's edit stays, the result is
    // IFD1's 0x8602.
    TiffBuilder b(false);
    uint32_t ifd0 = b.AddIFD({b.Short(274, {1})});
    // One byte is left at that position, too few for the 2-byte entry count.
    b.SetNext(ifd0, b.Size() - 1);
    Bytes out;
    // IFD0 is written before IFD1 is looked at and is not rolled back, so an error code does not
    // mean that the file is unchanged. Two turns take 1 through 8 to 3.
    EXPECT_EQ(XP_E_IMAGEIO_BAD_FILE, RunEdit(b.bytes(), &out, [](XpAbstractFile* file) {
                  return XpTiffTagManager::UpdateOrientation(file, 0, 2, false);
              }));
    EXPECT_EQ(tifffix::Get16(out, Field(ifd0, 0), false), 3);
}

TEST(XpTiffTagEdit, HeaderAtANonZeroPosition) {
    TwoIFDs f(false, 1, 1);
    Bytes file = f.b.bytes();
    // Filler before and after the TIFF stands for a surrounding container. The offsets stored in
    // the TIFF count from its header, so each position in the whole file is 100 plus the stored
    // offset.
    file.insert(file.begin(), 100, 0xAB);
    file.resize(file.size() + 50, 0xCD);
    Bytes out;
    EXPECT_EQ(0, RunEdit(file, &out, [](XpAbstractFile* fl) {
                  // A plain | is used rather than ||, so both edits run whatever the first one
                  // returns. They touch different tags, so their order does not matter.
                  return XpTiffTagManager::UpdateOrientation(fl, 100, 1, false) |
                         XpTiffTagManager::UpdateDateTime(fl, 100, kDate);
              }));
    EXPECT_EQ(tifffix::Get16(out, 100 + Field(f.ifd0, 1), false), 8);
    EXPECT_EQ(tifffix::Get16(out, 100 + Field(f.ifd1, 0), false), 8);
    uint32_t at = 100 + tifffix::Get32(out, 100 + Field(f.ifd0, 2), false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[at])), kDateText);
    uint32_t at1 = 100 + tifffix::Get32(out, 100 + Field(f.ifd1, 1), false);
    for (size_t d : Diff(file, out)) {
        // Little-endian 1 becomes 8 by changing the low byte alone, so just the first byte of each
        // field may differ.
        bool orientation = d == 100 + Field(f.ifd0, 1) || d == 100 + Field(f.ifd1, 0);
        bool date = (d >= at && d < at + 19) || (d >= at1 && d < at1 + 19);
        EXPECT_TRUE(orientation || date) << d;
    }
}

TEST(XpTiffTagEdit, ImageMagickTiffEditedByExifToolThenByUs) {
    xptest::TempDir dir;
    const std::string path = dir.file("im.tif");
    // The test needs convert-im6.q16 and exiftool on the path; without them it stops at these
    // assertions.
    ASSERT_EQ(0, std::system(("convert-im6.q16 -size 12x8 xc:'#336699' -compress none '" + path + "'").c_str()));
    ASSERT_EQ(0, std::system(("exiftool -q -overwrite_original -n -IFD0:Orientation=6 "
                              "'-IFD0:ModifyDate=2001:02:03 04:05:06' '-IFD0:Software=Exif Tool Software' "
                              "-ExifIFD:ColorSpace=1 '-ExifIFD:DateTimeOriginal=2001:02:03 04:05:06' '" +
                              path + "'")
                                 .c_str()));
    // Confirms that exiftool really set the starting value, since otherwise the turn further down
    // would be judged against a wrong start.
    ASSERT_EQ(ExifTool(path)["Orientation"], "6");
    const Bytes before = xptest::ReadFile(path);

    XpFile file(path.c_str());
    ASSERT_EQ(file.Open(XP_FILE_READ | XP_FILE_WRITE), 0);
    EXPECT_EQ(0, XpTiffTagManager::UpdateOrientation(&file, 0, 1, false));
    EXPECT_EQ(0, XpTiffTagManager::UpdateDateTime(&file, 0, kDate));
    // The old text takes 19 bytes with its NUL, so the 9 bytes of the new one fit in place.
    EXPECT_EQ(0, XpTiffTagManager::UpdateSoftware(&file, 0, "Tervalon"));
    EXPECT_EQ(0, XpTiffTagManager::UpdateColorSpace(&file, 0, 0xFFFF));
    EXPECT_EQ(0, XpTiffTagManager::UpdateDateTimeOriginal(&file, 0, kDate));
    // The file has to be closed before it is read again by ReadFile and by exiftool, so that they
    // see the finished edits.
    ASSERT_EQ(file.Close(), 0);

    const Bytes after = xptest::ReadFile(path);
    ASSERT_EQ(after.size(), before.size());
    // Orientation 2 bytes at most, two dates 19 each, the Software count 4 and
    // its 9 bytes, ColorSpace 2.
    EXPECT_LE(Diff(before, after).size(), 2u + 19 + 19 + 4 + 9 + 2);
    auto tags = ExifTool(path);
    EXPECT_EQ(tags["Orientation"], "1");  // 6 is 3 quarter turns; one more is 0
    EXPECT_EQ(tags["ModifyDate"], kDateText);  // exiftool's name of DateTime
    EXPECT_EQ(tags["Software"], "Tervalon");
    EXPECT_EQ(tags["ColorSpace"], "65535");
    EXPECT_EQ(tags["DateTimeOriginal"], kDateText);
}
