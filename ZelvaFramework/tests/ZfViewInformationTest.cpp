// The information palette's rows: labels and file types, the pixel size from
// the file's own tags or from the original pixmap, a TIFF without Exif data,
// the table without the pixel-size rows, the colour mode of raw and other
// documents, the tag rows of an IFD, and the notifications that rebuild or
// empty the table. The echo strings make each looked-up text show its key.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "TiffFixtures.h"
#include "XpMemoryFile.h"
#include "XpTiffTagIFD.h"
#include "XpTiffTagManager.h"
#include "ZfDocumentBuilders.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfDocumentManager.h"
#include "ZfFakePlug.h"
#include "ZfFrameworkTestKit.h"
#include "ZfImageInformation.h"
#include "ZfViewInformation.h"

namespace {

using zftest::FakePlug;

// A tag set with IFD0 and, when asked, an Exif IFD.
struct TagSet {
    // The checks are EXPECT, not ASSERT: a constructor cannot return a value, and ASSERT needs a
    // void function to leave.
    explicit TagSet(bool exif) : manager(new XpTiffTagManager) {
        EXPECT_TRUE(manager->Create());
        ifd0 = new XpTiffTagIFD;
        EXPECT_TRUE(manager->GetIFDList()->AddIFD(ifd0));
        if (exif) {
            // 34665 is the standard TIFF tag that leads from IFD0 to the Exif IFD, so the new IFD
            // hangs below IFD0 and not beside it in the manager's list.
            XpTiffTagDataIFD* pointer = new XpTiffTagDataIFD(34665);
            exifIfd = new XpTiffTagIFD;
            EXPECT_TRUE(pointer->AddIFD(exifIfd));
            EXPECT_GE(ifd0->Add(pointer), 0);
        }
    }
    XpSharedPtr<XpTiffTagManager> manager;
    XpTiffTagIFD* ifd0 = nullptr;
    // Stays null for TagSet(false); a test that adds camera tags through it must ask for the Exif
    // IFD.
    XpTiffTagIFD* exifIfd = nullptr;
};

class ZfViewInformationTest : public zftest::FrameworkTest {
protected:
    // The order matters: clearing m_views disposes each view while the plug it was attached to
    // still exists. Only then do the plugs go, then the documents leave the manager, and the base
    // class tears down last.
    void TearDown() override {
        m_views.clear();
        m_plugs.clear();
        for (const XpSharedPtr<ZfDocument>& document : m_documents) ZfGetDocumentManager()->RemoveDocument(document);
        m_documents.clear();
        zftest::FrameworkTest::TearDown();
    }

    // A loaded document of `type` at the front of the list, its tag set, and
    // with `original` a 32 x 24 full-size original of image 0.
    XpSharedPtr<ZfDocument> Make(int type, const char* path, const XpSharedPtr<XpTiffTagManager>& tags,
                                 bool original) {
        XpSharedPtr<ZfDocument> document = ZfGetDocumentManager()->CreateDocumentOfType(type, true);
        EXPECT_NE(nullptr, document.get());
        {
            // The write guard covers only the setup. It is released at the end of the block,
            // before any notification makes a view look at the document.
            ZfDocumentWriteGuard write(document);
            document->SetPath(path);
            document->SetName("photo");
            document->GetImageInformation()->SetTagData(tags);
            if (original)
                zftest::AddPixmap(document->GetImage(0), ZF_PIXMAP_CRCBY444_16, 3, 32, 24, XpSize(32, 24),
                                  XpSharedPtr<ZfPixmap>());
        }
        document->SetLoaded(true);
        m_documents.push_back(document);
        return document;
    }
    // The rows after an attach notification for `document`.
    std::vector<ZfViewInformation::TagDataPair> Rows(const XpSharedPtr<ZfDocument>& document) {
        // Each call makes its own plug and view, held by pointer so that their addresses stay the
        // same when the vectors grow. The view of the latest call is m_views.back().
        m_plugs.emplace_back(new FakePlug);
        m_views.emplace_back(new ZfViewInformation);
        m_plugs.back()->Attach(*m_views.back());
        XpSharedPtr<ZfNotification> n(
            new ZfNotificationInternal(document, zfNotifyDocumentOpened, XpSharedPtr<ZfObject>(), false, true));
        m_views.back()->OnNotification(n);
        // The view takes in the notification but leaves it unmarked as handled.
        EXPECT_EQ(0, n->IsHandled());
        return m_views.back()->GetRows();
    }

    std::vector<XpSharedPtr<ZfDocument>> m_documents;
    std::vector<std::unique_ptr<FakePlug>> m_plugs;
    // Makes unique_ptr end a view through Dispose() instead of delete.
    struct Disposer {
        void operator()(ZfViewInformation* view) const { view->Dispose(); }
    };
    std::vector<std::unique_ptr<ZfViewInformation, Disposer>> m_views;
};

// An index past the end gives "<missing>" instead of reading outside the vector, so an absent row
// cannot pass for one with empty text.
std::string Value(const std::vector<ZfViewInformation::TagDataPair>& rows, size_t index) {
    return index < rows.size() ? rows[index].valueText.c_str() : "<missing>";
}

TEST_F(ZfViewInformationTest, JpegWithAShortPixelDimensionShowsThePixmapSize) {
    TagSet tags(true);
    // The width is SHORT and the height LONG. One SHORT is enough for both stated numbers to be
    // dropped: rows 4 and 5 show 32 and 24, not 100 and 80.
    tags.exifIfd->AddShort(40962, 100);
    tags.exifIfd->AddLong(40963, 80);
    tags.ifd0->AddAscii(271, "Maker");
    // 0x41 has bits 0 and 6 set, which in Exif mean that the flash fired and that red-eye
    // reduction was on. Rows 19 to 21 split the value into Used, 0 and On.
    tags.exifIfd->AddShort(37385, 0x41);
    const auto rows = Rows(Make(zfDocumentTypeJpeg, "/x/photo.jpg", tags.manager, true));
    ASSERT_EQ(28u, rows.size());
    // In the full table the row index and the number in the label key are the same; this no longer
    // holds once rows are left out.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ("InformationPanel/" + std::to_string(i), std::string(rows[i].labelText.c_str()));
    EXPECT_EQ("photo", Value(rows, 0));
    EXPECT_EQ("Strings/FileFilter/Jpeg/Type", Value(rows, 1));
    EXPECT_EQ("32", Value(rows, 4));
    EXPECT_EQ("24", Value(rows, 5));
    EXPECT_EQ("Maker", Value(rows, 7));
    EXPECT_EQ("InformationPanel/Flash/Used", Value(rows, 19));
    EXPECT_EQ("InformationPanel/Flash/0", Value(rows, 20));
    EXPECT_EQ("InformationPanel/Flash/On", Value(rows, 21));
    // The tag set has no maker-note colour mode: no text.
    EXPECT_EQ("", Value(rows, 27));

    // LONG dimensions are believed.
    TagSet stated(true);
    stated.exifIfd->AddLong(40962, 100);
    stated.exifIfd->AddLong(40963, 80);
    const auto statedRows = Rows(Make(zfDocumentTypeJpeg, "/x/b.jpg", stated.manager, true));
    EXPECT_EQ("100", Value(statedRows, 4));
    EXPECT_EQ("80", Value(statedRows, 5));
}

TEST_F(ZfViewInformationTest, TiffWithoutExifHasEmptyCameraRows) {
    TagSet tags(false);
    // The size tags of IFD0 differ from the 32 x 24 pixmap on purpose: 640 and 480 in rows 4 and 5
    // can only have come from the tags.
    tags.ifd0->AddLong(256, 640);
    tags.ifd0->AddLong(257, 480);
    tags.ifd0->AddShort(274, 1);
    const auto rows = Rows(Make(zfDocumentTypeTiff, "/x/photo.tif", tags.manager, true));
    ASSERT_EQ(28u, rows.size());
    EXPECT_EQ("Strings/FileFilter/Tiff/Type", Value(rows, 1));
    EXPECT_EQ("640", Value(rows, 4));
    EXPECT_EQ("480", Value(rows, 5));
    EXPECT_EQ("TiffTag/274/1", Value(rows, 6));
    // Rows 0, 3, 7, 8, 11 and 27 are not checked here.
    for (size_t row : {2u, 9u, 10u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 24u, 25u, 26u})
        EXPECT_EQ("", Value(rows, row)) << row;
}

TEST_F(ZfViewInformationTest, WithoutAnOriginalThePixelSizeRowsAreLeftOut) {
    const auto rows = Rows(Make(zfDocumentTypeJpeg, "/x/photo.jpg", XpSharedPtr<XpTiffTagManager>(), false));
    // 28 rows less the two for the pixel size. Rows 4 and 5 vanish and the rest move up by two, so
    // label 6 stands at index 4 and label 27 at index 25.
    ASSERT_EQ(26u, rows.size());
    EXPECT_EQ("InformationPanel/3", std::string(rows[3].labelText.c_str()));
    EXPECT_EQ("InformationPanel/6", std::string(rows[4].labelText.c_str()));
    EXPECT_EQ("InformationPanel/27", std::string(rows[25].labelText.c_str()));
    // No tag set: mode 0, which the colour-mode section has no name for.
    EXPECT_EQ("ColorMode/Other", Value(rows, 25));
}

TEST_F(ZfViewInformationTest, RawDocumentsShowTheirFileTypeAndColourMode) {
    XpSharedPtr<ZfDocument> raw = Make(zfDocumentTypeRaw, "/x/photo.WJ2", XpSharedPtr<XpTiffTagManager>(), true);
    {
        ZfDocumentWriteGuard write(raw);
        voxa_tavik::AsicReg registers;
        ZfDevelopmentParameters* parameters = raw->GetImageInformation()->GetDevelopmentParameters();
        // The adjuster is stored under 3 and the same 3 is then selected; row 27 shows that number
        // in its key.
        parameters->SetAdjuster(3, voxa_tavik::Adjuster(nullptr, registers, 3, 3, 0));
        parameters->SelectColorMode(3);
    }
    auto rows = Rows(raw);
    ASSERT_EQ(28u, rows.size());
    // Both documents have the type raw, so the file type text follows the path's extension. The
    // capitals in .WJ2 do not matter.
    EXPECT_EQ("Strings/FileFilter/Wj2/Type", Value(rows, 1));
    EXPECT_EQ("ColorMode/3", Value(rows, 27));
    rows = Rows(Make(zfDocumentTypeRaw, "/x/photo.wjx", XpSharedPtr<XpTiffTagManager>(), true));
    EXPECT_EQ("Strings/FileFilter/Wjx/Type", Value(rows, 1));
}

// A tag set read from a file whose IFD0 holds a maker note with colour-mode
// byte `mode` (entry 0x2000).
XpSharedPtr<XpTiffTagManager> ReadWithMakerNoteColourMode(uint8_t mode) {
    // The note is a header followed by a small IFD: a two-byte count, one twelve-byte entry (tag,
    // type, count, value) and a four-byte offset of zero, meaning that no IFD follows.
    tifffix::TiffBuilder b(false);
    tifffix::Bytes note = tifffix::MakerNoteHeader();
    const auto append = [&note](const tifffix::Bytes& bytes) { note.insert(note.end(), bytes.begin(), bytes.end()); };
    append(b.U16(1));       // one entry
    append(b.U16(0x2000));  // colour mode
    append(b.U16(7));       // UNDEFINED
    append(b.U32(1));       // one byte, kept inline
    // A value of up to four bytes sits in the entry itself, first byte first, padded to four.
    append({mode, 0, 0, 0});
    append(b.U32(0));
    // 37500 is the standard maker-note tag. Here it lies directly in IFD0, without an Exif IFD.
    b.SetIFD0(b.AddIFD({b.Undefined(37500, note)}));
    // Declared before the file that is given its pointer, so it is destroyed after it.
    tifffix::Bytes bytes = b.bytes();
    XpMemoryFile file(bytes.data(), static_cast<long long>(bytes.size()));
    XpSharedPtr<XpTiffTagManager> manager(new XpTiffTagManager);
    EXPECT_TRUE(manager->Read(&file, XP_MAKERNOTE_WITH_HEADER));
    // Checks the fixture itself: if this fails, the fault lies in building or reading the note and
    // not in the view.
    EXPECT_EQ(mode, manager->GetMakerNoteColorMode());
    return manager;
}

TEST_F(ZfViewInformationTest, JpegColourModeComesFromTheMakerNote) {
    // Byte 1 is the colour mode that a raw document calls 3.
    const auto rows = Rows(Make(zfDocumentTypeJpeg, "/x/photo.jpg", ReadWithMakerNoteColourMode(1), true));
    ASSERT_EQ(28u, rows.size());
    EXPECT_EQ("ColorMode/3", Value(rows, 27));
}

TEST_F(ZfViewInformationTest, RedrawRebuildsAndCloseEmpties) {
    TagSet tags(true);
    XpSharedPtr<ZfDocument> document = Make(zfDocumentTypeJpeg, "/x/photo.jpg", tags.manager, true);
    // This call also creates and attaches the view that the rest of the test uses.
    ASSERT_EQ(28u, Rows(document).size());
    ZfViewInformation* view = m_views.back().get();
    {
        ZfDocumentWriteGuard write(document);
        document->SetName("renamed");
    }
    view->OnNotification(XpSharedPtr<ZfNotification>(
        new ZfNotificationInternal(document, zfNotifyRedrawImage, XpSharedPtr<ZfObject>(), false, true)));
    // The rename shows only if the rows were read from the document again; the view still held
    // "photo" from the attach.
    EXPECT_EQ("renamed", Value(view->GetRows(), 0));
    view->OnNotification(XpSharedPtr<ZfNotification>(
        new ZfNotificationInternal(document, zfNotifyDocumentClosed, XpSharedPtr<ZfObject>(), false, true)));
    EXPECT_TRUE(view->GetRows().empty());
    EXPECT_EQ(nullptr, view->GetDocument().get());
}

TEST_F(ZfViewInformationTest, TagRowsOfAnIfdWithKeys) {
    TagSet tags(true);
    tags.exifIfd->AddShort(34850, 2);
    tags.exifIfd->AddShort(1234, 5);  // no key: skipped
    std::vector<ZfViewInformation::TagDataPair> rows;
    // The result counts the IFD's entries, not the rows added: two tags are gone through, but only
    // 34850 has a key and gives a row.
    EXPECT_EQ(2u, ZfViewInformation::AppendTagRows(rows, tags.exifIfd, "ExifTag"));
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("ExifTag/34850/2", std::string(rows[0].valueText.c_str()));
    // A null IFD is allowed and counts as zero entries.
    EXPECT_EQ(0u, ZfViewInformation::AppendTagRows(rows, nullptr, "ExifTag"));
}

}  // namespace
