// A raw file of every camera model at the mosaic size its camera writes,
// opened as a document and developed through the raw converter tile by
// tile as the application lays it out: the picture area the reader marks
// lies inside what the engine develops, so the picture has no black (never
// developed) row or column at any edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WjxBuilder.h"
#include "XpTestSupport.h"
#include "ZfDevelopTestKit.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfFrameworkTestKit.h"
#include "ZfImage.h"
#include "ZfPixmap.h"

namespace {

class ZfRawPictureEdgesTest : public zftest::FrameworkTest {
protected:
    void TearDown() override {
        zftest::RemoveAllDocuments();
        zftest::FrameworkTest::TearDown();
    }

    xptest::TempDir m_dir;
};

TEST_F(ZfRawPictureEdgesTest, EveryCameraModelsPictureIsDevelopedToItsEdges) {
    // The sensors of models 0 and 1 (the sizes their ".wj2" templates and
    // the size check of their files give); model 2's sensor size is not
    // recorded anywhere, so its picture area is tried in the smallest and
    // the largest mosaic that hold it with the border the engine needs.
    struct Layout {
        int model, width, height;
    } const layouts[] = {{0, 3360, 2460}, {1, 3168, 2324}, {2, 3920, 2616}, {2, 3912, 2606}, {2, 4016, 2640}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(testing::Message() << "model " << l.model << ", " << l.width << " x " << l.height);
        // Every photosite holds the same grey.
        rawtest::WjxPlan plan = rawtest::WjxPlan::Pattern();
        plan.modelIndex = l.model;
        plan.width = l.width;
        plan.height = l.height;
        plan.mosaic = [](int32_t, int32_t) { return uint16_t(1200); };
        const std::string path = m_dir.file("model" + std::to_string(l.model) + ".wjx");
        ASSERT_TRUE(rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes));
        zftest::OpenedRaw opened;
        ASSERT_NO_FATAL_FAILURE(zftest::OpenRaw(path, &opened));
        ASSERT_EQ(l.width, opened.working->GetWidth());
        ASSERT_EQ(l.height, opened.working->GetHeight());
        const XpRect area = opened.image->GetImageRect(ZF_PIXMAP_CRCBY444_16, 3);
        ASSERT_FALSE(area.IsEmpty());
        // The area is the camera's, not cut by the mosaic.
        EXPECT_LT(area.right, l.width);
        EXPECT_LT(area.bottom, l.height);

        // Develop the tiles that hold the area's outermost rows and columns.
        size_t developed = 0;
        ASSERT_NO_FATAL_FAILURE(zftest::DevelopEdgeTiles(opened, area, &developed));
        EXPECT_GT(developed, 0u);

        // The middle of the picture shows the grey; every pixel of the
        // area's outermost rows and columns shows it too (no black, which
        // is what an undeveloped pixel is written as).
        const uint16_t grey = zftest::WorkingLuma(*opened.working, area.left + 20, area.top + 20);
        ASSERT_GT(grey, 0x1000);
        const int black = zftest::DarkEdgePixels(*opened.working, area, grey);
        EXPECT_EQ(0, black);
        (void)ZfGetDocumentManager()->RemoveDocument(opened.document);
    }
}

} // namespace
