// The image input/output interface's shared behaviour, through a minimal
// subclass: path forms (open failures, edits that replace the file and never
// change it in place), TIFF tag and ICC reading, the orientation turn, the
// Adobe RGB conversion, the tag look-ups and the progress rule.
#include "XpImageIo.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "IccFixtures.h"
#include "TiffFixtures.h"
#include "XpFile.h"
#include "XpMemoryFile.h"
#include "XpTiffTagManager.h"
#include "XpTestSupport.h"

using tifffix::Bytes;
using tifffix::TiffBuilder;

namespace {

// The abstract file forms give fixed results; SetOrientation edits the TIFF
// structure at the offset so that its path form can be watched.
class TestIo : public XpImageIo {
public:
    using XpImageIo::ReadImage;
    using XpImageIo::ReadImageFitted;
    using XpImageIo::ReadThumbnail;
    using XpImageIo::SetOrientation;

    // Overriding these names hides the base class's path forms, so the using-declarations above
    // are needed to call them on a TestIo. The file argument is ignored, so a test may pass bytes
    // that are no image.
    XpPixmapBase* ReadImage(XpAbstractFile*, long long, int) override { return Fixed(); }
    XpPixmapBase* ReadImageFitted(XpAbstractFile*, long long, XpSize) override { return Fixed(); }
    XpPixmapBase* ReadThumbnail(XpAbstractFile*, long long) override { return Fixed(); }
    XpPixmapBase* ReadImage16(XpAbstractFile*, long long, XpImageIoProgressCallback*) override { return Fixed(); }
    // Unlike the pixmap forms this one changes the bytes it is given, and it does not add to
    // fileFormCalls.
    int SetOrientation(XpAbstractFile* file, long long offset, int quarterTurns) override {
        return XpTiffTagManager::UpdateOrientation(file, offset, quarterTurns, false);
    }
    // Counts calls that reached a pixmap-returning file form. It stays 0 when a path form gives up
    // before that, for example because the open failed.
    int fileFormCalls = 0;

private:
    // Each call creates a new pixmap that the caller must delete. Setting m_lastError to 0 mimics
    // a successful read, which clears the code of an earlier failure.
    XpPixmapBase* Fixed() {
        ++fileFormCalls;
        m_lastError = 0;
        XpPixmapRGBA8* p = new XpPixmapRGBA8;
        p->Create(2, 2);
        return p;
    }
};

// Pixel (x, y) holds 1000 + y * w + x, so a 4 by 2 pixmap runs from 1000 to 1007. As no value
// occurs twice, a pixel that lands in the wrong place shows up. The caller owns the result.
XpPixmapRGBA8* Numbered(int w, int h) {
    XpPixmapRGBA8* p = new XpPixmapRGBA8;
    EXPECT_EQ(p->Create(w, h), 0);
    uint32_t* px = reinterpret_cast<uint32_t*>(p->GetBuffer());
    for (int i = 0; i < w * h; ++i) px[i] = 1000u + uint32_t(i);
    return p;
}

// Indexes the buffer as packed 32-bit pixels without padding between rows. In a 4 wide pixmap (3,
// 1) is element 7, which Numbered set to 1007. There is no range check.
uint32_t At(const XpPixmapRGBA8* p, int x, int y) {
    return reinterpret_cast<const uint32_t*>(p->GetBuffer())[y * p->GetWidth() + x];
}

// A TIFF with Orientation, DateTime and Software in IFD0.
Bytes EditableTiff(uint32_t dateCount = 20) {
    TiffBuilder b(false);
    std::string date = "2001:01:01 00:00:00";
    // The text has 19 characters. A count of 20 adds the closing NUL, while 19 leaves the text
    // filling the tag with no terminator, which the failing edit below relies on.
    date.resize(dateCount, '\0');
    b.AddIFD({b.Short(274, {1}), b.AsciiRaw(306, date), b.Ascii(305, "Some software")});
    return b.bytes();
}

// Stands in for the file replacement step. A return of 0 means failure, and the reason goes out
// through lastError as an errno value; the target is not touched.
int FailingReplace(const char*, const uint8_t*, uint32_t, int32_t* lastError) {
    *lastError = ENOSPC;
    return 0;
}

} // namespace

TEST(XpImageIo, PathThatCannotBeOpened) {
    xptest::TempDir dir;
    const std::string missing = dir.file("missing.tif");
    XpFile probe(missing.c_str());
    // The expected code comes from XpFile itself, so the reads below must pass on exactly what
    // opening the file reports, whatever that value is.
    const int openCode = probe.Open(XP_FILE_READ);
    ASSERT_NE(openCode, 0);

    TestIo io;
    EXPECT_EQ(io.ReadImage(XpString(missing.c_str()), 1), nullptr);
    EXPECT_EQ(io.GetLastError(), openCode);
    EXPECT_EQ(io.ReadThumbnail(XpString(missing.c_str())), nullptr);
    EXPECT_EQ(io.GetLastError(), openCode);
    EXPECT_TRUE(io.ReadTags(XpString(missing.c_str())) == nullptr);
    EXPECT_EQ(io.GetLastError(), openCode);
    EXPECT_EQ(io.ReadIccProfile(XpString(missing.c_str())), nullptr);
    EXPECT_EQ(io.GetLastError(), openCode);
    // The failed open must end the call: not one of the reads may go on to its file form.
    EXPECT_EQ(io.fileFormCalls, 0);

    // The edits return the code, leave m_lastError alone and create nothing.
    EXPECT_EQ(io.SetOrientation(XpString(missing.c_str()), 1), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(io.SetDateTime(XpString(missing.c_str()), XpDateTime(2020, 1, 1, 0, 0, 0)), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(io.SetSoftware(XpString(missing.c_str()), "x"), XP_E_FILE_NOT_FOUND);
    // The value still dates from ReadIccProfile above, which shows that the three edits report
    // only through their return value.
    EXPECT_EQ(io.GetLastError(), openCode);
    EXPECT_FALSE(xptest::FileExists(missing));
}

TEST(XpImageIo, PathFormsCallTheFileForms) {
    xptest::TempDir dir;
    const std::string path = dir.file("a.bin");
    // Three arbitrary bytes are enough, since the file only has to open; Fixed never reads it.
    ASSERT_TRUE(xptest::WriteFile(path, {1, 2, 3}));
    TestIo io;
    XpPixmapBase* p = io.ReadImageFitted(XpString(path.c_str()), XpSize(5, 5));
    ASSERT_NE(p, nullptr);
    delete p;
    p = io.ReadImage(XpString(path.c_str()), 2);
    ASSERT_NE(p, nullptr);
    delete p;
    EXPECT_EQ(io.fileFormCalls, 2);
}

TEST(XpImageIo, PathEditsReplaceTheFileWithItsPermissions) {
    xptest::TempDir dir;
    const std::string path = dir.file("e.tif");
    const Bytes before = EditableTiff();
    ASSERT_TRUE(xptest::WriteFile(path, before));
    // 0640 differs from the 0600 or 0644 that new files commonly get, so a replacement that did
    // not copy the mode would be noticed.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    struct stat old;
    // The inode number identifies the file itself rather than its name, so it tells a replaced
    // file from one rewritten in place.
    ASSERT_EQ(stat(path.c_str(), &old), 0);

    TestIo io;
    EXPECT_EQ(io.SetOrientation(XpString(path.c_str()), 1), 0);
    // A new file took the old one's place. Checked after the first edit only:
    // later edits may be given the freed inode number again.
    struct stat replaced;
    ASSERT_EQ(stat(path.c_str(), &replaced), 0);
    EXPECT_NE(replaced.st_ino, old.st_ino);
    EXPECT_EQ(io.SetDateTime(XpString(path.c_str()), XpDateTime(2024, 5, 17, 13, 45, 9)), 0);
    EXPECT_EQ(io.SetSoftware(XpString(path.c_str()), "Tervalon"), 0);

    const Bytes after = xptest::ReadFile(path);
    // The size holds because both new texts fit the space already there: the date needs 19
    // characters and a NUL in a count of 20, and the new software name is shorter than the old
    // one.
    ASSERT_EQ(after.size(), before.size());
    XpMemoryFile copy(const_cast<unsigned char*>(after.data()), static_cast<long long>(after.size()));
    XpTiffTagManager tags;
    ASSERT_TRUE(tags.Read(&copy, XP_MAKERNOTE_DROP));
    // One quarter turn applied to the stored value 1 gives 8. That this survives the two later
    // edits also shows that each edit starts from the result of the one before.
    EXPECT_EQ(tags.GetIFD(0)->GetShort(274, false), 8);
    EXPECT_STREQ(tags.GetIFD(0)->GetAscii(306, false).c_str(), "2024:05:17 13:45:09");
    EXPECT_STREQ(tags.GetIFD(0)->GetAscii(305, false).c_str(), "Tervalon");

    struct stat now;
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    // The mask drops the file type bits from st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    // The target must be the only name in the folder, so no working copy may be left behind after
    // a successful edit.
    EXPECT_EQ(xptest::ListFolder(dir.path()), std::vector<std::string>{"e.tif"});
}

TEST(XpImageIo, FailedEditOrReplacementLeavesTheFileAlone) {
    xptest::TempDir dir;
    const std::string path = dir.file("f.tif");
    TestIo io;

    // The edit fails (DateTime of count 19): the file is not replaced.
    const Bytes tight = EditableTiff(19);
    ASSERT_TRUE(xptest::WriteFile(path, tight));
    struct stat old;
    ASSERT_EQ(stat(path.c_str(), &old), 0);
    // The new date needs 20 bytes with its NUL and the tag offers 19, so the edit is refused
    // rather than cut short.
    EXPECT_EQ(io.SetDateTime(XpString(path.c_str()), XpDateTime(2024, 5, 17, 13, 45, 9)), XP_E_IMAGEIO_NO_ROOM);
    EXPECT_EQ(xptest::ReadFile(path), tight);
    struct stat now;
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    // Equal bytes alone would not rule out a replacement by an identical copy; the unchanged inode
    // does.
    EXPECT_EQ(now.st_ino, old.st_ino);

    // The replacement fails: its file code, the target byte-identical, no copy.
    const Bytes before = EditableTiff();
    ASSERT_TRUE(xptest::WriteFile(path, before));
    // The replacement function is set through a free function, not on io, so it stays in force
    // beyond this object until nullptr brings the standard one back.
    XpImageIoSetReplaceFunc(FailingReplace);
    // The result is kept and checked only after the standard function is restored, so that the
    // checks and the later edit do not run with the failing one in place.
    const int rc = io.SetOrientation(XpString(path.c_str()), 2);
    XpImageIoSetReplaceFunc(nullptr);
    // The ENOSPC set by FailingReplace must arrive as the matching file code, not as a general
    // image error.
    EXPECT_EQ(rc, XP_E_FILE_NO_SPACE);
    EXPECT_EQ(xptest::ReadFile(path), before);
    EXPECT_EQ(xptest::ListFolder(dir.path()), std::vector<std::string>{"f.tif"});

    // With the standard replacement back, the same edit goes through.
    EXPECT_EQ(io.SetOrientation(XpString(path.c_str()), 2), 0);
    // Two quarter turns change the stored orientation from 1 to 3, so the bytes have to differ.
    EXPECT_NE(xptest::ReadFile(path), before);
}

TEST(XpImageIo, ReadOnlyFileGivesItsOpenCode) {
    xptest::TempDir dir;
    const std::string path = dir.file("ro.tif");
    const Bytes before = EditableTiff();
    ASSERT_TRUE(xptest::WriteFile(path, before));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // Replacing a file by renaming needs write access to the folder, not to the file. With the
    // folder open to everyone, the refusal can only come from the mode of the file itself.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // the folder itself is writable for everyone
    // A privileged user is not held back by mode bits, so the edits must run without those rights.
    // The lambda reports by number: 1 means SetOrientation gave the wrong code, 2 means
    // SetSoftware did.
    const int rc = xptest::RunAsUnprivileged([&] {
        TestIo io;
        if (io.SetOrientation(XpString(path.c_str()), 1) != XP_E_FILE_ACCESS) return 1;
        if (io.SetSoftware(XpString(path.c_str()), "x") != XP_E_FILE_ACCESS) return 2;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(xptest::ReadFile(path), before);
    EXPECT_EQ(xptest::ListFolder(dir.path()), std::vector<std::string>{"ro.tif"});
}

TEST(XpImageIo, ReadTagsAtAnOffset) {
    TiffBuilder b(true);
    b.AddIFD({b.Short(274, {6}), b.Ascii(305, "Cam")});
    Bytes file = b.bytes();
    // Offsets inside a TIFF count from its own header, so after this shift each one is right only
    // if the reader adds 37 to it.
    file.insert(file.begin(), 37, 0x55);
    XpMemoryFile mem(file.data(), static_cast<long long>(file.size()));
    TestIo io;
    XpSharedPtr<XpTiffTagManager> tags = io.ReadTags(&mem, 37);
    ASSERT_TRUE(tags != nullptr);
    EXPECT_EQ(io.GetLastError(), 0);
    EXPECT_EQ(tags->GetIFD(0)->GetShort(274, false), 6);

    // At offset 0 the reader meets the 0x55 filler instead of a TIFF byte order mark. The call
    // must return null and overwrite the 0 left by the successful read.
    EXPECT_TRUE(io.ReadTags(&mem, 0) == nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_FAILED);
}

TEST(XpImageIo, ReadIccProfileFromIFD0Only) {
    const Bytes icc = iccfix::SrgbV2();
    TestIo io;
    {
        TiffBuilder b(false);
        b.AddIFD({b.Short(274, {1}), b.Undefined(34675, icc)});
        Bytes bytes = b.bytes();
        XpMemoryFile mem(bytes.data(), static_cast<long long>(bytes.size()));
        icc_profile* p = io.ReadIccProfile(&mem, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(io.GetLastError(), 0);
        // The size recorded in the profile's header must match the number of bytes embedded, so
        // the profile came through whole. The caller deletes it.
        EXPECT_EQ(p->GetHeader().GetProfileSize(), icc.size());
        delete p;
    }
    {
        // Only a sub-IFD holds the tag.
        TiffBuilder b(false);
        // The sub-IFD is added first because IFD0 has to store the value returned for it. SetIFD0
        // then makes the second directory the one the header points to.
        uint32_t exif = b.AddIFD({b.Undefined(34675, icc)});
        uint32_t ifd0 = b.AddIFD({b.Long(34665, {exif})});
        b.SetIFD0(ifd0);
        Bytes bytes = b.bytes();
        XpMemoryFile mem(bytes.data(), static_cast<long long>(bytes.size()));
        EXPECT_EQ(io.ReadIccProfile(&mem, 0), nullptr);
        EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_NOT_FOUND);
    }
    {
        // A broken profile: the profile's own code, nothing returned.
        TiffBuilder b(false);
        // An ICC header alone takes 128 bytes, so 60 bytes cannot hold even that. The tag is
        // present, which makes this a different case from the missing tag above.
        b.AddIFD({b.Undefined(34675, Bytes(icc.begin(), icc.begin() + 60))});
        Bytes bytes = b.bytes();
        XpMemoryFile mem(bytes.data(), static_cast<long long>(bytes.size()));
        EXPECT_EQ(io.ReadIccProfile(&mem, 0), nullptr);
        EXPECT_NE(io.GetLastError(), 0);
    }
    // Bytes of 7 form no TIFF header. ReadIccProfile reports this as a bad file, apart from the
    // not-found code for a readable TIFF without the tag in IFD0.
    Bytes junk(64, 7);
    XpMemoryFile mem(junk.data(), static_cast<long long>(junk.size()));
    EXPECT_EQ(io.ReadIccProfile(&mem, 0), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_FILE);
}

TEST(XpImageIo, ApplyOrientation) {
    TestIo io;
    // 1 means no turn, and 0, 9 and -3 lie outside the range 1 to 8. For all four the same pointer
    // comes back with its pixels unmoved, so there is just one pixmap to delete.
    for (int o : {0, 1, 9, -3}) {
        XpPixmapRGBA8* p = Numbered(4, 2);
        EXPECT_EQ(io.ApplyOrientation(p, o), p) << o;
        EXPECT_EQ(At(p, 3, 1), 1007u);
        delete p;
    }
    // As constants with known values, W and H can be used in the lambdas below without a capture;
    // a lambda with a capture would not convert to the plain function pointers in Case.
    const int W = 4, H = 2;
    struct Case {
        int orientation;
        // Size after the turn. Orientations 5 to 8 swap the axes, so 4 by 2 becomes 2 by 4.
        int w, h;
        // where source (x, y) lands
        int (*tx)(int x, int y);
        int (*ty)(int x, int y);
    } cases[] = {
        // Exif: where the stored 0th row and 0th column are seen.
        {2, W, H, [](int x, int) { return W - 1 - x; }, [](int, int y) { return y; }},          // top, right
        {3, W, H, [](int x, int) { return W - 1 - x; }, [](int, int y) { return H - 1 - y; }},  // bottom, right
        {4, W, H, [](int x, int) { return x; }, [](int, int y) { return H - 1 - y; }},          // bottom, left
        {5, H, W, [](int, int y) { return y; }, [](int x, int) { return x; }},                  // left, top
        {6, H, W, [](int, int y) { return H - 1 - y; }, [](int x, int) { return x; }},          // right, top
        {7, H, W, [](int, int y) { return H - 1 - y; }, [](int x, int) { return W - 1 - x; }},  // right, bottom
        {8, H, W, [](int, int y) { return y; }, [](int x, int) { return W - 1 - x; }},          // left, bottom
    };
    for (const Case& c : cases) {
        // The source pixmap is handed over to the call, and only the returned one is deleted here.
        XpPixmapRGBA8* turned = io.ApplyOrientation(Numbered(W, H), c.orientation);
        ASSERT_NE(turned, nullptr);
        ASSERT_EQ(turned->GetWidth(), c.w);
        ASSERT_EQ(turned->GetHeight(), c.h);
        // Walks the source and looks up where each pixel should be. For orientation 6, source (1,
        // 0) holds 1001 and must be found at x = 2 - 1 - 0 = 1, y = 1.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                EXPECT_EQ(At(turned, c.tx(x, y), c.ty(x, y)), 1000u + uint32_t(y * W + x)) << c.orientation;
        delete turned;
    }
    // 6: the source's top-left pixel ends at the top right.
    XpPixmapRGBA8* six = io.ApplyOrientation(Numbered(4, 2), 6);
    EXPECT_EQ(At(six, 1, 0), 1000u);
    delete six;

    // A null pixmap is treated as a failed allocation earlier on, so calls can be nested and the
    // error still shows at the end.
    EXPECT_EQ(io.ApplyOrientation(nullptr, 6), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_NO_MEMORY);
}

// A rotation command turns the picture as it is seen: the stored
// orientation, turned by the command, must show what the picture shown
// under the old value shows turned by as many quarter turns (anticlockwise,
// as the command counts them), mirrored pictures included.
TEST(XpImageIo, TurnsComposeWithTheStoredOrientation) {
    TestIo io;
    const int kTurned[4] = {1, 8, 3, 6};  // 0 to 3 anticlockwise quarter turns
    for (int old = 1; old <= 8; ++old) {
        // Covers negative counts and a full turn of 4, which must leave the picture as it was.
        for (int turns = -3; turns <= 4; ++turns) {
            SCOPED_TRACE("orientation " + std::to_string(old) + ", " + std::to_string(turns) + " turns");
            TiffBuilder b(false);
            b.AddIFD({b.Short(274, {static_cast<uint16_t>(old)})});
            Bytes bytes = b.bytes();
            XpMemoryFile file(bytes.data(), static_cast<long long>(bytes.size()));
            ASSERT_EQ(0, XpTiffTagManager::UpdateOrientation(&file, 0, turns, false));
            XpSharedPtr<XpTiffTagManager> tags = io.ReadTags(&file, 0);
            ASSERT_NE(tags.get(), nullptr);
            const int stored = tags->GetIFD(0)->GetShort(274, false);

            // The % operator keeps the sign, so the index is shifted into 0 to 3: -3 gives 1 and 4
            // gives 0. Order matters for mirrored pictures: old value 2 followed by one turn
            // matches orientation 5, whereas turning first and then mirroring would match 7.
            std::unique_ptr<XpPixmapRGBA8> seen(
                io.ApplyOrientation(io.ApplyOrientation(Numbered(4, 2), old), kTurned[((turns % 4) + 4) % 4]));
            std::unique_ptr<XpPixmapRGBA8> now(io.ApplyOrientation(Numbered(4, 2), stored));
            // 4 by 2 and 2 by 4 pixmaps have equally large buffers, so memcmp alone would not
            // notice a wrong shape.
            ASSERT_EQ(seen->GetWidth(), now->GetWidth()) << "stored " << stored;
            ASSERT_EQ(seen->GetHeight(), now->GetHeight()) << "stored " << stored;
            EXPECT_EQ(0, std::memcmp(seen->GetBuffer(), now->GetBuffer(), size_t(now->GetBufferSize())))
                << "stored " << stored;
        }
    }
}

TEST(XpImageIo, AdobeRgbToSrgbKeepsEndsAndAlpha) {
    // Each case has its own alpha value, so an alpha that was converted or taken from a
    // neighbouring pixel would be seen.
    struct Case {
        unsigned char in[4];
        unsigned char out[4];
    } cases[] = {
        {{0, 0, 0, 17}, {0, 0, 0, 17}},
        {{255, 255, 255, 200}, {255, 255, 255, 200}},
        {{255, 0, 0, 1}, {255, 0, 0, 1}},      // r' above 65535: clamped
        {{0, 255, 0, 2}, {0, 255, 0, 2}},      // r' and b' below 0: clamped
        {{0, 0, 255, 3}, {0, 0, 255, 3}},
    };
    XpPixmapRGBA8 p;
    ASSERT_EQ(p.Create(int(sizeof(cases) / sizeof(cases[0])), 1), 0);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) std::memcpy(p.GetBuffer() + 4 * i, cases[i].in, 4);
    XpConvertAdobeRgbToSrgb(&p);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(p.GetBuffer()[4 * i + k], cases[i].out[k]) << i << "/" << k;

    // A grey stays grey (each matrix row sums to 1024) and, the two curves
    // being close, within a few levels of its code value.
    XpPixmapRGBA8 g;
    ASSERT_EQ(g.Create(1, 1), 0);
    std::memset(g.GetBuffer(), 128, 4);
    XpConvertAdobeRgbToSrgb(&g);
    EXPECT_EQ(g.GetBuffer()[0], g.GetBuffer()[1]);
    EXPECT_EQ(g.GetBuffer()[2], g.GetBuffer()[1]);
    EXPECT_NEAR(g.GetBuffer()[1], 128, 6);
    // Alpha starts at the same 128 as the colours but must stay exact, with no tolerance, as it
    // does not go through the curves.
    EXPECT_EQ(g.GetBuffer()[3], 128);
    XpConvertAdobeRgbToSrgb(nullptr);  // harmless
}

TEST(XpImageIo, TagLookups) {
    XpTiffTagIFD exif;
    exif.AddShort(1, 7);
    XpTiffTagIFD ifd;
    ifd.AddShort(10, 300);
    ifd.AddLong(11, 70000);
    ifd.AddAscii(12, "x");
    XpTiffTagDataShort* list = XpTiffTagDataShort::New(13, 3);
    list->GetElements()[0] = 1;
    list->GetElements()[1] = 2;
    list->GetElements()[2] = 65535;
    ifd.Add(list);
    // Tag 20 is placed only in the directory behind this pointer tag, so finding it depends on the
    // last argument of the look-ups.
    XpTiffTagDataIFD* pointer = new XpTiffTagDataIFD(XP_TIFF_TAG_EXIF_IFD, 1);
    XpTiffTagIFD* sub = new XpTiffTagIFD;
    sub->AddShort(20, 5);
    pointer->AddIFD(sub);
    ifd.Add(pointer);

    uint16_t s = 0;
    uint32_t l = 0;
    EXPECT_EQ(XpImageIo::GetTagShort(&ifd, 10, &s, false), 0);
    EXPECT_EQ(s, 300);
    // GetTagShort and GetTagLong accept just their own type. 70000 would not fit in 16 bits
    // anyway, and below even the small SHORT value 300 is refused as a LONG.
    EXPECT_EQ(XpImageIo::GetTagShort(&ifd, 11, &s, false), XP_E_IMAGEIO_NOT_FOUND);  // LONG
    EXPECT_EQ(XpImageIo::GetTagLong(&ifd, 11, &l, false), 0);
    EXPECT_EQ(l, 70000u);
    EXPECT_EQ(XpImageIo::GetTagLong(&ifd, 10, &l, false), XP_E_IMAGEIO_NOT_FOUND);  // SHORT
    // GetTagUInt takes either integer type and widens a SHORT, for callers that do not care which
    // one the file uses.
    EXPECT_EQ(XpImageIo::GetTagUInt(&ifd, 10, &l, false), 0);
    EXPECT_EQ(l, 300u);
    EXPECT_EQ(XpImageIo::GetTagUInt(&ifd, 12, &l, false), XP_E_IMAGEIO_NOT_FOUND);  // ASCII
    EXPECT_EQ(XpImageIo::GetTagUInt(&ifd, 99, &l, false), XP_E_IMAGEIO_NOT_FOUND);
    EXPECT_EQ(XpImageIo::GetTagUInt(&ifd, 20, &l, false), XP_E_IMAGEIO_NOT_FOUND);
    EXPECT_EQ(XpImageIo::GetTagUInt(&ifd, 20, &l, true), 0);  // found in the sub-IFD
    EXPECT_EQ(l, 5u);
    EXPECT_EQ(XpImageIo::GetTagShort(nullptr, 10, &s, true), XP_E_IMAGEIO_NOT_FOUND);

    // The 9 already in the vector shows that values are appended, not replaced: tag 13 adds three,
    // then tag 11 adds its one.
    std::vector<uint32_t> values = {9};
    EXPECT_EQ(XpImageIo::GetTagUIntArray(&ifd, 13, &values, false), 0);
    EXPECT_EQ(XpImageIo::GetTagUIntArray(&ifd, 11, &values, false), 0);
    EXPECT_EQ(values, (std::vector<uint32_t>{9, 1, 2, 65535, 70000}));
    EXPECT_EQ(XpImageIo::GetTagUIntArray(&ifd, 12, &values, false), XP_E_IMAGEIO_NOT_FOUND);
}

namespace {

// Keeps each reported percentage in order and returns a fixed answer, so a test can check both
// when the callback was asked and what came back.
struct Recorder final : XpImageIoProgressCallback {
    std::vector<int> seen;
    int answer = 0;
    int OnProgress(int percent, int reserved) override {
        EXPECT_EQ(reserved, 0);
        seen.push_back(percent);
        return answer;
    }
};

// The end value is included when a step lands on it: Steps(10, 90, 10) gives nine values.
std::vector<int> Steps(int from, int to, int step) {
    std::vector<int> v;
    for (int i = from; i <= to; i += step) v.push_back(i);
    return v;
}

} // namespace

TEST(XpImageIo, ProgressReportsOnlyMovesAboveFour) {
    struct Case {
        int rows;
        std::vector<int> expected;
    } cases[] = {
        {1000, Steps(5, 95, 5)},
        {10, Steps(10, 90, 10)},
        {3, {33, 66}},
        {1, {}},
    };
    for (const Case& c : cases) {
        Recorder r;
        XpImageIoProgress progress(&r);
        // Rows count from 0, so 100 percent is never reached. With 1000 rows, row 50 is the first
        // to report 5; the last row is at 99, only 4 above the reported 95, and stays silent. With
        // 3 rows the values are 0, 33 and 66, and the 0 is not reported.
        for (int i = 0; i < c.rows; ++i) progress.Row(i, c.rows);
        EXPECT_EQ(r.seen, c.expected) << c.rows;
    }
    // The callback's answer is handed back when it was asked.
    Recorder stop;
    stop.answer = 1;
    XpImageIoProgress progress(&stop);
    // 4 percent is not a large enough move, so the callback is not asked and the result is 0 even
    // though its answer would be 1. Row 5 is the first to ask it.
    EXPECT_EQ(progress.Row(4, 100), 0);
    EXPECT_EQ(progress.Row(5, 100), 1);
    // Without a callback there is nobody to ask, so even a large move returns 0.
    XpImageIoProgress none(nullptr);
    EXPECT_EQ(none.Row(50, 100), 0);
}
