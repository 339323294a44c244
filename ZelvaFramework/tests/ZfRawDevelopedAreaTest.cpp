// Raw files of every geometry the engine develops whole open with a picture
// area that lies inside what the engine develops, so the window, the saved
// files and the prints show no black (never developed) row or column at
// any edge; a mosaic the engine develops only in part (larger than its
// lines and rows reach, or too small to leave anything developed) is
// refused at open with a code and a message that say so.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Wj2Builder.h"
#include "WjxBuilder.h"
#include "XpFile.h"
#include "XpImageIo.h"
#include "XpImageIoJpeg.h"
#include "XpImageIoTiff.h"
#include "XpPixmap.h"
#include "XpTestSupport.h"
#include "ZfDevelopTestKit.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfDocumentWriter.h"
#include "ZfFrameworkTestKit.h"
#include "ZfImage.h"
#include "ZfPixmap.h"

namespace {

constexpr uint16_t kGreySample = 1200;
constexpr int kWriterDone = 20003;

class ZfRawDevelopedAreaTest : public zftest::FrameworkTest {
protected:
    void TearDown() override {
        zftest::RemoveAllDocuments();
        zftest::FrameworkTest::TearDown();
    }

    // A ".wjx" of the model and size whose every photosite holds one grey.
    std::string GreyWjx(int model, int width, int height) {
        rawtest::WjxPlan plan = rawtest::WjxPlan::Pattern();
        plan.modelIndex = model;
        plan.width = width;
        plan.height = height;
        plan.mosaic = [](int32_t, int32_t) { return kGreySample; };
        const std::string path = m_dir.file("m" + std::to_string(model) + "-" + std::to_string(width) + "x" +
                                            std::to_string(height) + ".wjx");
        EXPECT_TRUE(rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes));
        return path;
    }

    xptest::TempDir m_dir;
};

std::string Str(const XpRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

TEST_F(ZfRawDevelopedAreaTest, EveryAcceptedGeometryIsDevelopedToTheEdgesOfItsPicture) {
    // The engine develops a mosaic's columns 8 .. W - 9 and rows 6 .. H - 7.
    // A model no camera has shows that part of its mosaic; a camera's file
    // smaller than its sensor shows the camera's area cut to it.
    struct Layout {
        int model, width, height;
        XpRect area;
    } const layouts[] = {
        {7, 40, 30, XpRect(8, 6, 32, 24)},           // the fixture builder's size
        {7, 641, 327, XpRect(8, 6, 633, 321)},       // odd, across tile bounds
        {200, 18, 13, XpRect(8, 6, 10, 7)},          // the smallest developed at all
        {7, 4016, 2640, XpRect(8, 6, 4008, 2634)},   // the largest the engine develops
        {7, 4000, 2640, XpRect(8, 6, 3992, 2634)},
        {0, 120, 80, XpRect(16, 6, 112, 74)},        // a camera's, smaller than its sensor
        {2, 3920, 2616, XpRect(16, 8, 3904, 2600)},  // a camera's own size: its area
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(testing::Message() << "model " << l.model << ", " << l.width << " x " << l.height);
        zftest::OpenedRaw opened;
        ASSERT_NO_FATAL_FAILURE(zftest::OpenRaw(GreyWjx(l.model, l.width, l.height), &opened));
        const XpRect area = opened.image->GetImageRect(ZF_PIXMAP_CRCBY444_16, 3);
        EXPECT_TRUE(l.area == area) << Str(area);

        // Develop every tile that holds a row or column of the area's edges,
        // as the window at 100 %, a writer and a print do.
        size_t developed = 0;
        ASSERT_NO_FATAL_FAILURE(zftest::DevelopEdgeTiles(opened, area, &developed));
        EXPECT_GT(developed, 0u);

        // Every pixel of the area's outermost rows and columns shows the
        // grey of the pixels inside them (an undeveloped pixel is black).
        const int inset = std::min(20, std::min(area.right - area.left, area.bottom - area.top) / 2);
        const uint16_t grey = zftest::WorkingLuma(*opened.working, area.left + inset, area.top + inset);
        ASSERT_GT(grey, 0x1000);
        const int dark = zftest::DarkEdgePixels(*opened.working, area, grey);
        EXPECT_EQ(0, dark);
        (void)ZfGetDocumentManager()->RemoveDocument(opened.document);
    }
}

TEST_F(ZfRawDevelopedAreaTest, AGeometryTheEngineCannotDevelopWholeIsRefusedAtOpen) {
    // Wider than the engine's lines, taller than its rows (the mosaic of
    // the report: it developed down to row 2633 only), and too small for
    // any photosite to be developed; in both raw formats.
    struct Case {
        const char* extension;
        int width, height;
    } const cases[] = {
        {".wjx", 4000, 3000}, {".wjx", 4017, 2640}, {".wjx", 4016, 2641}, {".wjx", 17, 30},
        {".wjx", 40, 12},     {".wj2", 4000, 3000}, {".wj2", 4017, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extension << ", " << c.width << " x " << c.height);
        const std::string path = m_dir.file(std::to_string(c.width) + "x" + std::to_string(c.height) + c.extension);
        if (std::string(c.extension) == ".wjx") {
            rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
            plan.modelIndex = 7;
            plan.width = c.width;
            plan.height = c.height;
            ASSERT_TRUE(rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes));
        } else {
            rawtest::Wj2Plan plan = rawtest::Wj2Plan::Full({"Standard"});
            plan.modelIndex = 7;
            plan.width = c.width;
            plan.height = c.height;
            ASSERT_TRUE(rawtest::SaveWj2(plan, path, nullptr));
        }
        m_recorder.Clear();
        const int before = ZfGetDocumentManager()->GetDocumentCount();
        int error = -1;
        XpSharedPtr<ZfDocument> document = ZfGetDocumentController()->OpenDocument(path.c_str(), &error);
        EXPECT_EQ(XP_E_IMAGEIO_RAW_SIZE, error);
        EXPECT_EQ(nullptr, document.get());
        EXPECT_EQ(before, ZfGetDocumentManager()->GetDocumentCount());
        // One error, with the text of its own code (the echo strings name
        // the key they were looked up by).
        ASSERT_TRUE(zftest::Drain(m_recorder, true));
        ASSERT_TRUE(zftest::Drain(m_recorder));
        const std::vector<zftest::Record> errors = m_recorder.Of(zfKindError, 10002);
        ASSERT_EQ(1u, errors.size());
        EXPECT_EQ("Errors/DocumentRead/10", errors[0].message);
    }
}

std::unique_ptr<XpPixmapBase> DecodeSaved(const std::string& path, bool tiff) {
    XpFile file(path.c_str());
    if (file.Open(XP_FILE_READ) != 0) return nullptr;
    if (tiff) {
        XpImageIoTiff io;
        return std::unique_ptr<XpPixmapBase>(io.ReadImage(&file, 0, 1));
    }
    XpImageIoJpeg io;
    return std::unique_ptr<XpPixmapBase>(io.ReadImage(&file, 0, 1));
}

TEST_F(ZfRawDevelopedAreaTest, SavedFilesHoldThePictureAndNoUndevelopedEdge) {
    struct Layout {
        int model, width, height;
        int savedWidth, savedHeight;
    } const layouts[] = {{7, 120, 80, 104, 68}, {0, 120, 80, 96, 68}};
    for (const Layout& l : layouts) {
        const std::string path = GreyWjx(l.model, l.width, l.height);
        int error = -1;
        XpSharedPtr<ZfDocument> document = ZfGetDocumentController()->OpenDocument(path.c_str(), &error);
        ASSERT_EQ(0, error);
        ASSERT_NE(nullptr, document.get());
        for (const bool tiff : {false, true}) {
            SCOPED_TRACE(testing::Message() << "model " << l.model << ", " << (tiff ? "TIFF" : "JPEG"));
            const std::string target = path + (tiff ? ".tif" : ".jpg");
            m_recorder.Clear();
            ASSERT_EQ(0, tiff ? ZfGetDocumentController()->SaveTIFF(0, document, target.c_str(), ZF_COLORSPACE_SRGB, 8)
                              : ZfGetDocumentController()->SaveJPEG(0, document, target.c_str(), ZF_COLORSPACE_SRGB, 2));
            ASSERT_TRUE(m_recorder.WaitFor(zfKindInternal, kWriterDone, document.get()));
            XpSharedPtr<ZfDocumentWriter> writer = document->GetWriter();
            ASSERT_NE(nullptr, writer.get());
            writer->WaitForResult();
            ASSERT_EQ(0, writer->GetResult());

            std::unique_ptr<XpPixmapBase> saved = DecodeSaved(target, tiff);
            ASSERT_NE(nullptr, saved.get());
            ASSERT_EQ(l.savedWidth, saved->GetWidth());
            ASSERT_EQ(l.savedHeight, saved->GetHeight());
            // The first and last rows and columns are as light as the middle.
            const int w = saved->GetWidth(), h = saved->GetHeight();
            const XpPlaneBase* plane = saved->GetPlane(0);
            ASSERT_NE(nullptr, plane);
            const int rowBytes = plane->GetRowBytes(), bytesPerPixel = rowBytes / w;
            ASSERT_GE(bytesPerPixel, 3);
            auto green = [&](int x, int y) {
                return int(saved->GetBuffer()[size_t(y) * size_t(rowBytes) + size_t(x) * size_t(bytesPerPixel) + 1]);
            };
            const int middle = green(w / 2, h / 2);
            ASSERT_GT(middle, 20);
            int dark = 0;
            for (int x = 0; x < w; ++x) dark += (green(x, 0) < middle / 2) + (green(x, h - 1) < middle / 2);
            for (int y = 0; y < h; ++y) dark += (green(0, y) < middle / 2) + (green(w - 1, y) < middle / 2);
            EXPECT_EQ(0, dark);
        }
        (void)ZfGetDocumentManager()->RemoveDocument(document);
    }
}

} // namespace
