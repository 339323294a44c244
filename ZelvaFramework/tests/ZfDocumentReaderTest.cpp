// JPEG and TIFF readers through their thread: preview levels, rotation and
// colour space from the tags and the embedded profile, bad files reported
// with their code, short files padded only when the user agrees, and the
// write lock held while the user is asked.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "TiffFixtures.h"
#include "XpFile.h"
#include "XpImageIoJpeg.h"
#include "XpPathUtil.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfConfiguration.h"
#include "ZfDocument.h"
#include "ZfDocumentReader.h"
#include "ZfFrameworkTestKit.h"
#include "ZfImage.h"

namespace {

// Runs the JPEG and TIFF readers on files made for each test and checks the levels, image
// information, messages and result codes they leave. Begin ties a document to a reader, puts the
// reader into a transaction and starts it; Finish waits for that transaction and returns the
// reader's result; Read does both in turn. Tests that hold a prompt call Begin and Finish
// themselves, to act while the reader waits for its answer. There is one m_transaction, so a
// document has to be finished before the next is begun.
class ZfDocumentReaderTest : public zftest::FrameworkTest {
protected:
    void TearDown() override {
        // Readers and documents hold each other until the reader is dropped.
        for (XpSharedPtr<ZfDocument>& d : m_documents) d->SetReader(XpSharedPtr<ZfDocumentReader>());
        m_documents.clear();
        zftest::FrameworkTest::TearDown();
    }

    // A document of the type for the path, its reader started; the caller
    // waits with Finish.
    XpSharedPtr<ZfDocument> Begin(const std::string& path) {
        // A case-sensitive search of the whole path: TIFF test files need a lower-case .tif, and
        // any other name is read as a JPEG.
        const bool tiff = path.find(".tif") != std::string::npos;
        XpSharedPtr<ZfDocument> document(new ZfDocument(tiff ? zfDocumentTypeTiff : zfDocumentTypeJpeg));
        document->SetPath(path.c_str());
        document->SetName(XpPathGetHFSName(path.c_str()));
        // The casts give both branches one pointer type, which the conditional operator needs for
        // two unrelated derived classes.
        XpSharedPtr<ZfDocumentReader> reader(tiff ? static_cast<ZfDocumentReader*>(new ZfDocumentReaderTIFF)
                                                  : static_cast<ZfDocumentReader*>(new ZfDocumentReaderJPEG));
        document->SetReader(reader);
        // Kept before the start, so that TearDown can part the document from its reader even when
        // a failed check ends the test early.
        m_documents.push_back(document);
        m_transaction = ZfGetApplication()->GetTransactionManager()->CreateTransaction(document);
        (void)m_transaction->AddObject(XpStaticPtrCast<ZfTransactionObject>(reader));
        // Started last: Finish waits on the transaction and not on the thread, so the reader has
        // to be in it by now.
        EXPECT_EQ(0, reader->Start(document));
        return document;
    }

    // The result is fetched after the wait, since the reader's thread may still be working until
    // then. The wait has no time limit, so a reader that never ends would stop the test here.
    int Finish(const XpSharedPtr<ZfDocument>& document) {
        EXPECT_EQ(0, m_transaction->Wait(ZfTransaction::kWaitForever));
        ZfGetApplication()->GetTransactionManager()->RemoveTransaction(m_transaction);
        return document->GetReader()->GetResult();
    }

    // Reads the file; the reader's result in `result`.
    XpSharedPtr<ZfDocument> Read(const std::string& path, int* result) {
        XpSharedPtr<ZfDocument> document = Begin(path);
        *result = Finish(document);
        return document;
    }

    // A level without a pixmap gives -1 by -1, which no pixmap has. A missing level thus fails a
    // size check instead of crashing, and a test can ask for its absence.
    static XpSize LevelSize(const XpSharedPtr<ZfDocument>& document, int level) {
        XpSharedPtr<ZfPixmap> p = document->GetImage(0)->GetPixmap(ZF_PIXMAP_CRCBY444_16, level);
        return p.get() ? XpSize(p->GetWidth(), p->GetHeight()) : XpSize(-1, -1);
    }

    xptest::TempDir m_dir;
    std::vector<XpSharedPtr<ZfDocument>> m_documents;
    XpSharedPtr<ZfTransaction> m_transaction;
};

// Level 3 keeps the full width, level 1 is reduced by 1, 2 or 4, and level 0 by twice as much. The
// widths sit on both sides of the steps at 1280 and 1920. For 1919 the reductions are 2 and 4:
// 959.5 and 479.75 round up to 960 and 480.
TEST_F(ZfDocumentReaderTest, JpegPreviewsAreDecodedAtAFractionOfTheWidth) {
    struct Case {
        int width, level1, level0;
    } const cases[] = {
        {600, 600, 300},    // below 640: no reduction step
        {639, 639, 320},
        {1279, 1279, 640},  // 1/1 and 1/2 (the JPEG library rounds up)
        {1280, 640, 320},   // 1/2 and 1/4
        {1919, 960, 480},
        {1920, 480, 240},   // 1/4 and 1/8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        zftest::JpegFixture fixture;
        fixture.width = c.width;
        // The height is the same in each case, so the width alone decides the reduction.
        fixture.height = 16;
        const std::string path = m_dir.file("w" + std::to_string(c.width) + ".jpg");
        ASSERT_TRUE(zftest::WriteJpeg(path, fixture));
        int result = -1;
        XpSharedPtr<ZfDocument> document = Read(path, &result);
        ASSERT_EQ(0, result);
        EXPECT_TRUE(document->IsLoaded());
        EXPECT_EQ(c.width, LevelSize(document, 3).w);
        EXPECT_EQ(c.level1, LevelSize(document, 1).w);
        EXPECT_EQ(c.level0, LevelSize(document, 0).w);
        // Notices from earlier turns stay in the recorder. Their documents stay in m_documents, so
        // no address is used twice and a match must come from this document.
        ASSERT_TRUE(m_recorder.WaitFor(zfKindInternal, zfNotifyDocumentOpened, document.get()));
    }
}

// Pixels of a level's type-3 pixmap against a decode of the file by the
// image input at the reduction.
void ExpectLevelIsTheDecode(const XpSharedPtr<ZfDocument>& document, int level, const std::string& path,
                            int reduction) {
    SCOPED_TRACE("level " + std::to_string(level));
    XpSharedPtr<ZfPixmap> pixmap = document->GetImage(0)->GetPixmap(ZF_PIXMAP_CRCBY444_16, level);
    // A fatal check here leaves just this helper; the calling test goes on with its next level.
    ASSERT_NE(nullptr, pixmap.get());
    XpFile file(path.c_str());
    ASSERT_EQ(0, file.Open(1));
    XpImageIoJpeg io;
    // The caller owns the pixmap that comes back, hence the unique_ptr. JPEG is lossy, so the
    // pixels are compared with a second decode of the file and not with the picture it was made
    // from.
    std::unique_ptr<XpPixmapBase> expected(io.ReadImage16(&file, 0, nullptr, reduction));
    ASSERT_NE(nullptr, expected);
    const XpPixmapBase* store = pixmap->GetPixelStore();
    // The sizes must match before memcmp, which takes its length from the expected pixmap and
    // would otherwise read past a smaller store.
    ASSERT_EQ(expected->GetWidth(), store->GetWidth());
    ASSERT_EQ(expected->GetHeight(), store->GetHeight());
    ASSERT_EQ(expected->GetBufferSize(), store->GetBufferSize());
    EXPECT_EQ(0, std::memcmp(expected->GetBuffer(), store->GetBuffer(), size_t(expected->GetBufferSize())));
}

TEST_F(ZfDocumentReaderTest, LargeJpegPreviewsEqualTheirOwnDecodes) {
    // From a million pixels on, the previews are decoded beside the full
    // image; each level must hold exactly what its decode alone gives.
    zftest::JpegFixture fixture;
    fixture.width = 2000;  // reductions 4 and 8
    // 2000 x 600 makes 1,200,000 pixels, past the million at which the previews are decoded beside
    // the full image.
    fixture.height = 600;
    const std::string path = m_dir.file("large.jpg");
    ASSERT_TRUE(zftest::WriteJpeg(path, fixture));
    int result = -1;
    XpSharedPtr<ZfDocument> document = Read(path, &result);
    ASSERT_EQ(0, result);
    EXPECT_TRUE(document->IsLoaded());
    ExpectLevelIsTheDecode(document, 3, path, 1);
    ExpectLevelIsTheDecode(document, 1, path, 4);
    ExpectLevelIsTheDecode(document, 0, path, 8);

    // Cut short after a hundred bytes of its scan: the header still reads
    // (so the previews start), the full decode refuses the file. The error
    // is the full decode's and no level is left behind.
    std::vector<unsigned char> bytes = xptest::ReadFile(path);
    // FF DA is the JPEG start-of-scan marker. A JPEG begins with FF D8, so the marker cannot be at
    // 0, and 0 can stand for not found.
    size_t scan = 0;
    for (size_t i = 0; i + 1 < bytes.size() && scan == 0; ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) scan = i;
    ASSERT_NE(0u, scan);
    // The hundred bytes count from the marker itself, so they include the scan's own header.
    bytes.resize(scan + 100);
    const std::string cut = m_dir.file("cut.jpg");
    ASSERT_TRUE(xptest::WriteFile(cut, bytes));
    XpSharedPtr<ZfDocument> broken = Read(cut, &result);
    // The same code that BadFilesAreReportedWithTheirCode expects for a text file named .jpg.
    EXPECT_EQ(0x8602, result);
    EXPECT_FALSE(broken->IsLoaded());
    for (int level = 0; level <= 3; ++level) EXPECT_EQ(-1, LevelSize(broken, level).w) << level;
}

// A greyscale JPEG (cjpeg -grayscale) opens like a colour one: every level
// is its decode, neutral grey (chroma at the centre) at each level, small
// files with the previews decoded one after the other, large ones beside
// the full image.
TEST_F(ZfDocumentReaderTest, GreyscaleJpegOpensWithEveryLevel) {
    // 64 x 48 is far below a million pixels and 1400 x 800 makes 1,120,000, so both ways of
    // decoding are taken. The width 1400 lies between 1280 and 1919, hence reduction 2 for level 1
    // and 4 for level 0.
    struct Case {
        int width, height, reduction;
    } const cases[] = {{64, 48, 1}, {1400, 800, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const std::string path = m_dir.file("grey" + std::to_string(c.width) + ".jpg");
        // The test needs ImageMagick and cjpeg on the machine. The fixed seed asks for the same
        // picture in each run, and the quotes let the path contain spaces. A pipeline's status is
        // that of its last command, so it is cjpeg's failure that the check below sees.
        const std::string make = "convert-im6.q16 -size " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 " -seed 7 plasma:fractal -colorspace Gray pgm:- | cjpeg -grayscale -quality 85 > '" +
                                 path + "'";
        ASSERT_EQ(0, std::system(make.c_str())) << make;
        int result = -1;
        XpSharedPtr<ZfDocument> document = Read(path, &result);
        ASSERT_EQ(0, result);
        EXPECT_TRUE(document->IsLoaded());
        ExpectLevelIsTheDecode(document, 3, path, 1);
        ExpectLevelIsTheDecode(document, 1, path, c.reduction);
        ExpectLevelIsTheDecode(document, 0, path, 2 * c.reduction);
        for (int level : {0, 1, 3}) {
            const XpPixmapBase* store = document->GetImage(0)->GetPixmap(ZF_PIXMAP_CRCBY444_16, level)->GetPixelStore();
            const uint16_t* px = reinterpret_cast<const uint16_t*>(store->GetBuffer());
            // Each pixel has three 16-bit values. The first two are chroma, whose centre is 32768,
            // and the third may be anything. A pixel off centre in one or both counts once.
            size_t tinted = 0;
            for (size_t i = 0; i < size_t(store->GetWidth()) * size_t(store->GetHeight()); ++i)
                tinted += px[3 * i] != 32768 || px[3 * i + 1] != 32768;
            EXPECT_EQ(0u, tinted) << "level " << level;
        }
        ASSERT_TRUE(m_recorder.WaitFor(zfKindInternal, zfNotifyDocumentOpened, document.get()));
    }
}

// The rotation counts quarter turns anticlockwise: orientation 6, shown upright after a quarter
// turn clockwise, gives 3, and 8 gives 1. Without a profile the tag decides the colour space, 1
// for sRGB and 2 for Adobe RGB. With a profile the answer decides, Yes giving 2 and No giving 1,
// whatever the tag says. An answer of 0 marks cases where no question is expected.
TEST_F(ZfDocumentReaderTest, RotationAndColorSpaceFromTagsAndProfile) {
    struct Case {
        int orientation, exifColorSpace;
        bool profile;
        int answer;
        int rotation, colorSpace;
        // An Adobe RGB (1998) profile in place of the sRGB one.
        bool adobeProfile = false;
        // The profile saved as version 4 (its description of type mluc, as
        // current tools write it).
        bool version4 = false;
    } const cases[] = {
        {1, 1, false, 0, 0, 1},
        {3, 1, false, 0, 2, 1},
        {5, 1, false, 0, 1, 1},             // mirrored, then a quarter turn
        {6, 0xFFFF, false, 0, 3, 2},        // Exif says Adobe RGB
        {8, 1, false, 0, 1, 1},
        {1, 0xFFFF, true, zfPromptNo, 0, 1},  // the user's answer wins over the tag
        {1, 1, true, zfPromptYes, 0, 2},
        {1, 1, true, zfPromptYes, 0, 2, true},
        {1, 0xFFFF, true, zfPromptNo, 0, 1, true},
        {1, 1, true, zfPromptYes, 0, 2, true, true},
        {1, 1, true, zfPromptNo, 0, 1, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        zftest::JpegFixture fixture;
        fixture.orientation = c.orientation;
        fixture.colorSpace = c.exifColorSpace;
        fixture.profile = c.profile;
        fixture.adobeProfile = c.adobeProfile;
        fixture.profileVersion4 = c.version4;
        const std::string name = "o" + std::to_string(n++) + ".jpg";
        ASSERT_TRUE(zftest::WriteJpeg(m_dir.file(name), fixture));
        m_responder.SetDefaultAnswer(c.answer);
        // Cleared for each case, because the number of warnings below must be this file's alone.
        m_recorder.Clear();
        int result = -1;
        XpSharedPtr<ZfDocument> document = Read(m_dir.file(name), &result);
        ASSERT_EQ(0, result);
        ZfImageInformation* information = document->GetImageInformation();
        EXPECT_EQ(c.rotation, information->GetRotation());
        EXPECT_EQ(c.colorSpace, information->GetImageColorSpace());
        // Nothing configured: the document works in the image's space.
        EXPECT_EQ(c.colorSpace, information->GetWorkingColorSpace());
        EXPECT_NE(nullptr, information->GetTagData().get());
        for (int level : {0, 1, 3})
            EXPECT_EQ(c.colorSpace, document->GetImage(0)->GetPixmap(ZF_PIXMAP_CRCBY444_16, level)->GetColorSpace());
        EXPECT_NE(nullptr, document->GetImage(0)->GetDevelopmentParameters().GetAdjuster(1));

        const std::vector<zftest::Record> warnings = m_recorder.Of(zfKindWarning, 10002);
        if (c.profile) {
            // Must be fatal: the checks below read the first record.
            ASSERT_EQ(1u, warnings.size());
            // The text is the message key with the file name and the profile's description in
            // brackets. The last case, for example, expects o10.jpg, a comma, the sRGB fixture's
            // description and v4.
            EXPECT_EQ("Warnings/DocumentRead/FoundEmbeddedColorProfile[" + name + "," +
                          (c.adobeProfile ? zftest::kFixtureAdobeProfileDescription
                                          : zftest::kFixtureProfileDescription) +
                          (c.version4 ? " v4" : "") + "]",
                      warnings[0].message);
            EXPECT_EQ(zfPromptKindWarning | zfPromptYes | zfPromptNo, warnings[0].promptType);
            // Return keeps the picture's colours: No for the sRGB profile,
            // Yes only for the profile that is Adobe RGB (1998).
            EXPECT_EQ(c.adobeProfile ? zfPromptYes : zfPromptNo, warnings[0].defaultButton);
            EXPECT_EQ(document.get(), warnings[0].document);
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
}

TEST_F(ZfDocumentReaderTest, ProgressRisesToAnAnsweredHundred) {
    zftest::JpegFixture fixture;
    ASSERT_TRUE(zftest::WriteJpeg(m_dir.file("p.jpg"), fixture));
    int result = -1;
    XpSharedPtr<ZfDocument> document = Read(m_dir.file("p.jpg"), &result);
    ASSERT_EQ(0, result);
    // Finish returns when the reader is done, which need not be when its notices have arrived. The
    // checks below rely on the opened notice coming after the last progress notice.
    ASSERT_TRUE(m_recorder.WaitFor(zfKindInternal, zfNotifyDocumentOpened, document.get()));
    const std::vector<zftest::Record> progress = m_recorder.Of(zfKindProgress, 10002);
    // One notification is posted again with each percentage, so a delivery
    // may already show a later one: only the order and the end are fixed.
    ASSERT_GE(progress.size(), 2u);
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1].percent, progress[i].percent);
    EXPECT_EQ(100, progress.back().percent);
    EXPECT_TRUE(progress.back().answered);
    for (const zftest::Record& r : progress) EXPECT_EQ(document.get(), r.document);
}

// Level 1 fits its longer side into 640: for 1500 x 1000 the height is 1000 * 640 / 1500 = 426.67,
// cut to 426. In these cases level 0 is a third of level 1, again cut: 640 x 426 gives 213 x 142
// and 300 x 200 gives 100 x 66. A side that would become 0 is kept at 1, as for 2 x 2.
TEST_F(ZfDocumentReaderTest, TiffPreviewsFitTheBoxAndNeverGrow) {
    struct Case {
        int width, height, bits;
        XpSize level1, level0;
    } const cases[] = {
        {1500, 1000, 8, {640, 426}, {213, 142}},
        {300, 200, 16, {300, 200}, {100, 66}},
        {2, 2, 8, {2, 2}, {1, 1}},
        {1300, 1, 8, {640, 1}, {213, 1}},  // fitted height 0: kept at one row
        {1, 1300, 16, {1, 640}, {1, 213}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        zftest::TiffFixture fixture;
        fixture.width = c.width;
        fixture.height = c.height;
        // 8 and 16 bit files must both end up in the one pixmap type that LevelSize asks for.
        fixture.bits = c.bits;
        const std::string path = m_dir.file(std::to_string(c.width) + "x" + std::to_string(c.height) + ".tif");
        ASSERT_TRUE(zftest::WriteTiff(path, fixture));
        int result = -1;
        XpSharedPtr<ZfDocument> document = Read(path, &result);
        ASSERT_EQ(0, result);
        EXPECT_EQ(c.width, LevelSize(document, 3).w);
        EXPECT_EQ(c.level1.w, LevelSize(document, 1).w);
        EXPECT_EQ(c.level1.h, LevelSize(document, 1).h);
        EXPECT_EQ(c.level0.w, LevelSize(document, 0).w);
        EXPECT_EQ(c.level0.h, LevelSize(document, 0).h);
        EXPECT_EQ(1, document->GetImageInformation()->GetImageColorSpace());
    }
}

// A TIFF whose pixels are LZW-compressed: a layout the reader does not take.
filefix::Bytes LzwTiff() {
    tifffix::TiffBuilder b(false);
    // Apart from tag 259 this describes a plain RGB picture of 4 x 3 pixels with 8 bits a sample,
    // whose strip takes 4 * 3 * 3 = 36 bytes (tag 279). Compression 5 means LZW, so that tag is
    // what the reader has to refuse. No pixel data is added, as the refusal must come from the
    // tags.
    b.AddIFD({b.Short(256, {4}), b.Short(257, {3}), b.Short(258, {8, 8, 8}), b.Short(259, {5}), b.Short(262, {2}),
              b.Long(273, {8}), b.Short(277, {3}), b.Long(279, {36})});
    return b.bytes();
}

TEST_F(ZfDocumentReaderTest, BadFilesAreReportedWithTheirCode) {
    ASSERT_TRUE(xptest::WriteFile(m_dir.file("text.jpg"), {'h', 'e', 'l', 'l', 'o', '\n'}));
    ASSERT_TRUE(xptest::WriteFile(m_dir.file("lzw.tif"), LzwTiff()));
    const std::string cmyk = "convert-im6.q16 -size 16x8 xc:'#336699' -colorspace CMYK '" + m_dir.file("cmyk.jpg") + "'";
    ASSERT_EQ(0, std::system(cmyk.c_str())) << cmyk;
    // The first file is never written, so opening it fails. The last digit of the code can match
    // the message number, as 0x8105 with File/5 and 0x8602 with DocumentRead/2, but 0x8603 is
    // shown as message 0.
    struct Case {
        const char* name;
        int result;
        const char* message;
    } const cases[] = {
        {"missing.jpg", 0x8105, "Errors/File/5"},
        {"text.jpg", 0x8602, "Errors/DocumentRead/2"},
        {"lzw.tif", 0x8603, "Errors/DocumentRead/0"},  // shown as a damaged image
        {"cmyk.jpg", 0x8603, "Errors/DocumentRead/0"},  // a sound file of a coding not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder.Clear();
        int result = -1;
        XpSharedPtr<ZfDocument> document = Read(m_dir.file(c.name), &result);
        EXPECT_EQ(c.result, result);
        EXPECT_FALSE(document->IsLoaded());
        ASSERT_TRUE(m_recorder.WaitFor(zfKindError, 10002, document.get()));
        // Waiting for the first error is not enough to prove there is just one. Draining lets a
        // second error, or a wrong opened notice, arrive before the counts are taken.
        ASSERT_TRUE(zftest::Drain(m_recorder));
        const std::vector<zftest::Record> errors = m_recorder.Of(zfKindError, 10002);
        ASSERT_EQ(1u, errors.size());
        EXPECT_EQ(c.message, errors[0].message);
        EXPECT_EQ(0, m_recorder.Count(zfKindInternal, zfNotifyDocumentOpened));
    }
}

TEST_F(ZfDocumentReaderTest, ShortTiffIsPaddedOnlyWithTheUsersConsent) {
    zftest::TiffFixture fixture;
    // Leaves the file ten bytes short, the number the repaired file must gain below.
    fixture.missing = 10;
    for (int answer : {zfPromptNo, zfPromptYes}) {
        SCOPED_TRACE(answer);
        const std::string path = m_dir.file(answer == zfPromptYes ? "yes.tif" : "no.tif");
        ASSERT_TRUE(zftest::WriteTiff(path, fixture));
        // Read before the reader starts, because a repair changes the file in place.
        const filefix::Bytes before = xptest::ReadFile(path);
        // The answer is tied to the question's text with the file name, so each turn is answered
        // by its own entry.
        m_responder.Answer(answer == zfPromptYes ? "TryCorrect[yes.tif]" : "TryCorrect[no.tif]", answer);
        m_recorder.Clear();
        int result = -1;
        XpSharedPtr<ZfDocument> document = Read(path, &result);
        // The error prompt travels on the waiting queue: drain both.
        ASSERT_TRUE(zftest::Drain(m_recorder));
        ASSERT_TRUE(zftest::Drain(m_recorder, true));
        const filefix::Bytes after = xptest::ReadFile(path);
        const std::vector<std::string> asked = m_responder.Asked();
        // The notice is looked up by its whole text, with the file name taken after the last
        // slash. The name differs between the turns, so a notice for one file cannot pass for the
        // other's.
        const bool told = std::find(asked.begin(), asked.end(),
                                    "Warnings/DocumentRead/NotifyCorrected[" + path.substr(path.rfind('/') + 1) +
                                        "]") != asked.end();
        if (answer == zfPromptNo) {
            // Any failure code will do here; what matters is that the file is unchanged and one
            // error is shown.
            EXPECT_NE(0, result);
            EXPECT_FALSE(document->IsLoaded());
            EXPECT_EQ(before, after);
            EXPECT_FALSE(told);
            EXPECT_EQ(1, m_recorder.Count(zfKindError, 10002));
        } else {
            EXPECT_EQ(0, result);
            EXPECT_TRUE(document->IsLoaded());
            // The padding goes to the end: ten bytes more, with all the old bytes still in front.
            EXPECT_EQ(before.size() + 10, after.size());
            EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
            EXPECT_TRUE(told);
            EXPECT_EQ(0, m_recorder.Count(zfKindError, 10002));
        }
    }
}

TEST_F(ZfDocumentReaderTest, OtherThreadsReadOnlyAfterThePromptWasAnswered) {
    zftest::JpegFixture fixture;
    fixture.profile = true;
    ASSERT_TRUE(zftest::WriteJpeg(m_dir.file("held.jpg"), fixture));
    // Set before Begin, since the reader might otherwise get its answer before the hold is in
    // place.
    m_responder.Hold("FoundEmbeddedColorProfile");
    XpSharedPtr<ZfDocument> document = Begin(m_dir.file("held.jpg"));
    ASSERT_TRUE(m_responder.WaitForHeld());

    std::atomic<bool> answered{false}, sawAnswered{false};
    // The reader keeps the write lock while its question is open, so LockRead blocks until that
    // lock is released. The flag is read under the lock and tells whether the answer had been
    // given by then.
    std::thread viewer([&] {
        ASSERT_EQ(0, document->LockRead());
        sawAnswered = answered.load();
        document->UnlockRead();
    });
    // The flag must be set before the answer goes out. The other way round, the reader could
    // release its lock and the viewer read false although nothing was wrong.
    answered = true;
    m_responder.AnswerHeld(zfPromptYes);
    viewer.join();
    EXPECT_TRUE(sawAnswered);
    EXPECT_EQ(0, Finish(document));
    // A reader reads once.
    EXPECT_EQ(ZfDocumentReader::kResultNoThread, document->GetReader()->Start(document));
    // The reader is already used up here too, so a missing document is reported ahead of a spent
    // thread.
    EXPECT_EQ(ZfDocumentReader::kResultNoDocument, document->GetReader()->Start(XpSharedPtr<ZfDocument>()));
    // Yes to the profile question gives space 2, as in the table of the rotation and colour space
    // test.
    EXPECT_EQ(2, document->GetImageInformation()->GetImageColorSpace());
}

} // namespace

namespace {

// The configured working colour space for one test.
class ConfiguredSpace {
public:
    // The initializer saves the old value before the body overwrites it. The setting belongs to
    // the application, so it would otherwise reach the tests that run later.
    explicit ConfiguredSpace(int space) : m_old(Configuration()->GetWorkingColorSpace()) {
        Configuration()->SetWorkingColorSpace(space);
    }
    // Being a destructor, this also runs when a failed ASSERT leaves the test early.
    ~ConfiguredSpace() { Configuration()->SetWorkingColorSpace(m_old); }

private:
    static ZfConfiguration* Configuration() { return ZfGetApplication()->GetConfiguration(); }
    int m_old;
};

TEST_F(ZfDocumentReaderTest, WorkingSpaceIsAskedOnlyWhenTheConfiguredOneDiffers) {
    zftest::JpegFixture srgb;  // image colour space 1
    ASSERT_TRUE(zftest::WriteJpeg(m_dir.file("s.jpg"), srgb));
    struct Case {
        int configured, answer;
        bool asked;
        int working;
    } const cases[] = {
        {0, 0, false, 1},              // nothing configured: the image's
        {1, 0, false, 1},              // the same: nothing to ask
        {2, zfPromptYes, true, 2},     // Yes: the configured one
        {2, zfPromptNo, true, 1},      // No: the image's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.configured) + "/" + std::to_string(c.answer));
        // Lives for one turn of the loop and is set before Read, so the reader sees this case's
        // value and the next case starts from the old one.
        ConfiguredSpace configured(c.configured);
        m_responder.SetDefaultAnswer(c.answer);
        m_recorder.Clear();
        int result = -1;
        XpSharedPtr<ZfDocument> document = Read(m_dir.file("s.jpg"), &result);
        ASSERT_EQ(0, result);
        EXPECT_EQ(c.working, document->GetImageInformation()->GetWorkingColorSpace());
        // The answer changes just the working space; the image's own stays 1.
        EXPECT_EQ(1, document->GetImageInformation()->GetImageColorSpace());
        const std::vector<zftest::Record> warnings = m_recorder.Of(zfKindWarning, 10002);
        // Fatal for the same reason as in the profile test: the first record is read below.
        ASSERT_EQ(c.asked ? 1u : 0u, warnings.size());
        if (c.asked) {
            // Unlike the profile question, this text carries no file name, and its signature is
            // the bare name of the question.
            EXPECT_EQ("Warnings/DocumentRead/IncompatibleColorSpace", warnings[0].message);
            EXPECT_EQ("Messages/NotDisplayedAgain", warnings[0].checkMessage);
            EXPECT_EQ("IncompatibleColorSpace", warnings[0].signature);
            EXPECT_EQ(zfPromptKindWarning | zfPromptYes | zfPromptNo, warnings[0].promptType);
        }
    }
}

TEST_F(ZfDocumentReaderTest, OtherThreadsReadOnlyAfterTheWorkingSpaceWasSettled) {
    zftest::JpegFixture fixture;
    ASSERT_TRUE(zftest::WriteJpeg(m_dir.file("ws.jpg"), fixture));
    // The fixture's image is in space 1, so a configured 2 is what makes the reader ask. With 0 or
    // 1 there would be no prompt to hold.
    ConfiguredSpace configured(2);
    m_responder.Hold("IncompatibleColorSpace");
    XpSharedPtr<ZfDocument> document = Begin(m_dir.file("ws.jpg"));
    ASSERT_TRUE(m_responder.WaitForHeld());

    std::atomic<bool> answered{false};
    // A plain int is enough: the viewer writes it before it ends, and it is read after join.
    int seenWorking = -1;
    std::thread viewer([&] {
        ASSERT_EQ(0, document->LockRead());
        EXPECT_TRUE(answered.load());
        seenWorking = document->GetImageInformation()->GetWorkingColorSpace();
        document->UnlockRead();
    });
    // Set ahead of the answer for the same reason as in the profile prompt test.
    answered = true;
    m_responder.AnswerHeld(zfPromptNo);
    viewer.join();
    // No keeps the image's space. Seeing 1 here shows that the working space was settled before
    // the write lock was released.
    EXPECT_EQ(1, seenWorking);
    EXPECT_EQ(0, Finish(document));
}

} // namespace
