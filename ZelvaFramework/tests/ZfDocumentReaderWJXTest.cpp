// The raw reader through the controller's open: the mosaic kept as read
// (in ranges on the application's helper threads, or whole), the reduced
// previews with their margins and picture areas (on the application's
// helper threads or on the reader's own), the settings of every colour
// mode, curves, rotation, and bad or short files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <vector>

#include "ReduceMosaic.h"
#include "TiffEmitter.h"
#include "Wj2Builder.h"
#include "WjxBuilder.h"
#include "XpHelperThreads.h"
#include "XpTestSupport.h"
#include "XpToneCurve.h"
#include "ZfApplication.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfDocumentReaderWJX.h"
#include "ZfFrameworkTestKit.h"
#include "ZfImage.h"

namespace {

class ZfDocumentReaderWJXTest : public zftest::FrameworkTest {
protected:
    void TearDown() override {
        zftest::RemoveAllDocuments();
        zftest::FrameworkTest::TearDown();
    }

    XpSharedPtr<ZfDocument> Open(const std::string& path, int* error) {
        return ZfGetDocumentController()->OpenDocument(path.c_str(), error);
    }

    // A small sensor file of a camera model without a picture-area entry
    // (and without a size check).
    static rawtest::WjxPlan Small(int width = 40, int height = 30) {
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.modelIndex = 7;
        plan.width = width;
        plan.height = height;
        return plan;
    }

    static XpSharedPtr<ZfPixmap> Level(const XpSharedPtr<ZfDocument>& d, int level) {
        return d->GetImage(0)->GetPixmap(ZF_PIXMAP_WJX, level);
    }

    static void ExpectRect(const XpRect& expected, const XpRect& actual) {
        EXPECT_EQ(expected.left, actual.left);
        EXPECT_EQ(expected.top, actual.top);
        EXPECT_EQ(expected.right, actual.right);
        EXPECT_EQ(expected.bottom, actual.bottom);
    }

    xptest::TempDir m_dir;
};

TEST_F(ZfDocumentReaderWJXTest, MosaicPreviewsAndAreasOfAnUnknownModel) {
    const rawtest::WjxFile file = rawtest::BuildWjx(Small());
    ASSERT_TRUE(rawtest::WriteBytes(m_dir.file("s.wjx"), file.bytes));
    int error = -1;
    XpSharedPtr<ZfDocument> d = Open(m_dir.file("s.wjx"), &error);
    ASSERT_EQ(0, error);
    ASSERT_NE(nullptr, d.get());
    EXPECT_EQ(zfDocumentTypeRaw, d->GetType());

    XpSharedPtr<ZfPixmap> full = Level(d, 3);
    ASSERT_NE(nullptr, full.get());
    ASSERT_EQ(40, full->GetWidth());
    ASSERT_EQ(30, full->GetHeight());
    ASSERT_EQ(file.mosaic.size(), size_t(40 * 30 * 2));
    EXPECT_EQ(0, std::memcmp(file.mosaic.data(), full->GetBuffer(), file.mosaic.size()));

    // w1 = 8, h1 = 6, w0 = h0 = 2, each inside a margin of 8; the pixels
    // are the engine's reductions of the mosaic (factor, x phase, y phase).
    // The areas are the developed part's (8, 6, 32, 24), scaled.
    struct Case {
        int level, width, height;
        XpRect area;
        int factor, phaseX, phaseY;
    } const cases[] = {{1, 24, 22, XpRect(9, 9, 14, 12), 5, 0, -4}, {0, 18, 18, XpRect(8, 8, 9, 9), 15, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        XpSharedPtr<ZfPixmap> p = Level(d, c.level);
        ASSERT_NE(nullptr, p.get());
        EXPECT_EQ(c.width, p->GetWidth());
        EXPECT_EQ(c.height, p->GetHeight());
        EXPECT_EQ(8, d->GetImage(0)->GetLevelMargin(c.level));
        ExpectRect(c.area, d->GetImage(0)->GetImageRect(ZF_PIXMAP_WJX, c.level));
        EXPECT_EQ(d->GetImageInformation()->GetImageColorSpace(), p->GetColorSpace());
        std::vector<uint8_t> reduced(size_t(c.width) * size_t(c.height) * 2);
        voxa_tavik::ReduceMosaic(c.factor, nullptr, file.mosaic.data(), reduced.data(), 40, 30, c.phaseX, c.phaseY, 8, 1);
        EXPECT_EQ(0, std::memcmp(reduced.data(), p->GetBuffer(), reduced.size()));
    }
    // The mosaic less the border the engine leaves undeveloped.
    ExpectRect(XpRect(8, 6, 32, 24), d->GetImage(0)->GetImageRect(ZF_PIXMAP_WJX, 3));
    EXPECT_NE(nullptr, d->GetImageInformation()->GetTagData().get());
    EXPECT_EQ(d->GetImageInformation()->GetImageColorSpace(), full->GetColorSpace());
}

TEST_F(ZfDocumentReaderWJXTest, ModelZeroFileOfFullSize) {
    rawtest::WjxPlan plan = Small(3296, 2472);
    plan.modelIndex = 0;
    const rawtest::WjxFile file = rawtest::BuildWjx(plan);
    ASSERT_TRUE(rawtest::WriteBytes(m_dir.file("big.WJX"), file.bytes));
    ASSERT_EQ(file.mosaic.size(), size_t(3296) * 2472 * 2);
    // Both previews are reduced in row bands on several threads; each holds
    // the bytes of one whole reduction (model 0's preview with its own
    // colour phase).
    struct Preview {
        int level, width, height, factor, phaseX, phaseY;
    } const previews[] = {{1, 674, 510, 5, 2, -4}, {0, 234, 180, 15, 0, 0}};
    std::vector<uint8_t> expected[2];
    for (int i = 0; i < 2; ++i) {
        const Preview& p = previews[i];
        expected[i].resize(size_t(p.width) * p.height * 2);
        voxa_tavik::ReduceMosaic(p.factor, nullptr, file.mosaic.data(), expected[i].data(), 3296, 2472, p.phaseX,
                                 p.phaseY, 8, 1);
    }

    // The mosaic's ranges and the bands go to the application's waiting
    // helpers; while those are busy with other work the mosaic is read whole
    // and the bands go to threads of the reader's own.
    XpHelperThreads* helpers = ZfGetApplication()->GetHelperThreads();
    for (bool helpersBusy : {false, true}) {
        SCOPED_TRACE(helpersBusy ? "helpers busy" : "helpers free");
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        const bool borrowed = helpersBusy && helpers->Start([released] { released.wait(); });
        if (helpersBusy) {
            EXPECT_TRUE(borrowed || helpers->GetCount() == 0);
        }

        int error = -1;
        XpSharedPtr<ZfDocument> d = Open(m_dir.file("big.WJX"), &error);
        release.set_value();
        if (borrowed) helpers->Finish();
        ASSERT_EQ(0, error);
        ZfImage* image = d->GetImage(0);
        EXPECT_EQ(674, Level(d, 1)->GetWidth());
        EXPECT_EQ(510, Level(d, 1)->GetHeight());
        EXPECT_EQ(234, Level(d, 0)->GetWidth());
        EXPECT_EQ(180, Level(d, 0)->GetHeight());
        ExpectRect(XpRect(16, 6, 3280, 2454), image->GetImageRect(ZF_PIXMAP_WJX, 3));
        ExpectRect(XpRect(11, 9, 662, 498), image->GetImageRect(ZF_PIXMAP_WJX, 1));
        // Read in ranges, or whole while helpers fault its pages in: every
        // byte is the file's.
        XpSharedPtr<ZfPixmap> full = Level(d, 3);
        ASSERT_NE(nullptr, full.get());
        EXPECT_EQ(0, std::memcmp(file.mosaic.data(), full->GetBuffer(), file.mosaic.size()));
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(previews[i].level);
            EXPECT_EQ(0, std::memcmp(expected[i].data(), Level(d, previews[i].level)->GetBuffer(), expected[i].size()));
        }
        (void)ZfGetDocumentManager()->RemoveDocument(d);
    }
}

TEST_F(ZfDocumentReaderWJXTest, CurvesWithPointsOnlyAndRotation) {
    struct Case {
        uint32_t orientation;  // as the file stores it
        int rotation;
    } const cases[] = {{1, 0}, {6, 3}, {8, 1}, {3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        rawtest::WjxPlan plan = Small();
        plan.orientation = c.orientation;
        plan.toneCurves[0] = {0, 0, 200, 300, 511, 511};  // Y: three points
        plan.toneCurves[1].clear();                        // R: no curve stored
        const std::string path = m_dir.file("c" + std::to_string(c.orientation) + ".wjx");
        ASSERT_TRUE(rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes));
        int error = -1;
        XpSharedPtr<ZfDocument> d = Open(path, &error);
        ASSERT_EQ(0, error);
        EXPECT_EQ(c.rotation, d->GetImageInformation()->GetRotation());
        ZfDevelopmentParameters& parameters = d->GetImage(0)->GetDevelopmentParameters();
        EXPECT_EQ(3, parameters.GetToneCurve(3)->GetControlPointCount());  // record 0 -> Y
        EXPECT_EQ(2, parameters.GetToneCurve(0)->GetControlPointCount());  // R left as it was
        // What the file holds keeps no curves.
        EXPECT_EQ(2, d->GetImageInformation()->GetDevelopmentParameters()->GetToneCurve(3)->GetControlPointCount());
        ASSERT_EQ(1, ZfGetDocumentManager()->RemoveDocument(d));
    }
}

TEST_F(ZfDocumentReaderWJXTest, Wj2SettingsOfEveryModeAndTheirColorSpace) {
    struct Case {
        uint32_t colorSpace;  // of the current mode, as the engine codes it
        int imageColorSpace;
    } const cases[] = {{1, 2}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colorSpace);
        rawtest::Wj2Plan plan = rawtest::Wj2Plan::Full({"Standard", "Vivid"});
        plan.modelIndex = 7;
        plan.colorModeText = "Standard";
        plan.modes[0].colorSpace = c.colorSpace;
        const std::string path = m_dir.file("m" + std::to_string(c.colorSpace) + ".wj2");
        ASSERT_TRUE(rawtest::SaveWj2(plan, path));
        int error = -1;
        XpSharedPtr<ZfDocument> d = Open(path, &error);
        ASSERT_EQ(0, error);
        ZfImageInformation* information = d->GetImageInformation();
        EXPECT_EQ(c.imageColorSpace, information->GetImageColorSpace());
        EXPECT_EQ(c.imageColorSpace, Level(d, 3)->GetColorSpace());
        EXPECT_EQ(c.imageColorSpace, Level(d, 0)->GetColorSpace());
        ZfDevelopmentParameters& parameters = d->GetImage(0)->GetDevelopmentParameters();
        EXPECT_EQ(2u, parameters.GetColorModes().size());
        EXPECT_EQ(2u, information->GetDevelopmentParameters()->GetColorModes().size());
        ASSERT_NE(nullptr, parameters.GetCurrentAdjuster());
        EXPECT_EQ(parameters.GetCurrentColorMode(), information->GetDevelopmentParameters()->GetCurrentColorMode());
        EXPECT_EQ(parameters.GetCurrentColorMode(), parameters.GetCurrentAdjuster()->GetColorMode());
        EXPECT_EQ(40, Level(d, 3)->GetWidth());
        ASSERT_EQ(1, ZfGetDocumentManager()->RemoveDocument(d));
    }
}

TEST_F(ZfDocumentReaderWJXTest, BadAndShortFilesLeaveNoDocument) {
    ASSERT_TRUE(xptest::WriteFile(m_dir.file("garbage.wjx"), std::vector<unsigned char>(4096, 0x5A)));
    // A model-0 camera file six bytes shorter than the camera writes.
    rawtest::WjxPlan plan = Small(3296, 2472);
    plan.modelIndex = 0;
    plan.modelName = "ZQC-N512";
    const uint32_t plain = uint32_t(rawtest::BuildWjx(plan).bytes.size());
    plan.block2Padding = 17393344u - 6u - plain;
    const std::vector<uint8_t> shortBytes = rawtest::BuildWjx(plan).bytes;
    ASSERT_EQ(17393338u, shortBytes.size());
    ASSERT_TRUE(rawtest::WriteBytes(m_dir.file("short.wjx"), shortBytes));
    m_responder.Answer("TryCorrect", zfPromptNo);

    struct Case {
        const char* name;
        int error;
        const char* message;
    } const cases[] = {
        {"missing.wjx", 0x8110, "Errors/File/16"},
        {"garbage.wjx", 0x8602, "Errors/DocumentRead/2"},
        {"short.wjx", 0x8602, "Errors/DocumentRead/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder.Clear();
        int error = 0;
        EXPECT_EQ(nullptr, Open(m_dir.file(c.name), &error).get());
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(0, ZfGetDocumentManager()->GetDocumentCount());
        ASSERT_TRUE(zftest::Drain(m_recorder, true));
        const std::vector<zftest::Record> errors = m_recorder.Of(zfKindError, 10002);
        ASSERT_EQ(1u, errors.size());
        EXPECT_EQ(c.message, errors[0].message);
    }
    EXPECT_EQ(shortBytes, xptest::ReadFile(m_dir.file("short.wjx")));
    const std::vector<std::string> asked = m_responder.Asked();
    EXPECT_EQ(1, std::count(asked.begin(), asked.end(), "Warnings/DocumentRead/TryCorrect[short.wjx]"));
}

TEST(ZfDocumentReaderWJX, StatusesAndAreas) {
    const int statuses[][2] = {{0, 0}, {3, 0x8110}, {4, 0x8401}, {5, 0x8602}, {6, 0x8608}, {2, 0x8000}, {7, 0x8000}};
    for (const auto& s : statuses) EXPECT_EQ(s[1], ZfDocumentReaderWJX::StatusToCode(s[0])) << s[0];
    // The model's area, cut to what the engine develops of a mosaic smaller
    // than that camera's (all but 8 columns and 6 rows on each side); that
    // developed part where the area misses it or the model has none; none
    // where the engine does not develop the mosaic whole.
    struct Area {
        int model, width, height;
        XpRect expected;
    } const areas[] = {
        {0, 3296, 2472, XpRect(16, 6, 3280, 2454)},
        {1, 3200, 2320, XpRect(64, 6, 3136, 2310)},
        {2, 3920, 2616, XpRect(16, 8, 3904, 2600)},
        {0, 640, 480, XpRect(16, 6, 632, 474)},
        {2, 3920, 100, XpRect(16, 8, 3904, 94)},
        {1, 60, 40, XpRect(8, 6, 52, 34)},
        {3, 50, 40, XpRect(8, 6, 42, 34)},
        {1, 10, 10, XpRect()},
        {3, 4000, 3000, XpRect()},
    };
    for (const Area& a : areas) {
        SCOPED_TRACE(testing::Message() << "model " << a.model << ", " << a.width << " x " << a.height);
        const XpRect area = ZfDocumentReaderWJX::PictureArea(a.model, a.width, a.height);
        EXPECT_TRUE(a.expected == area) << area.left << ", " << area.top << ", " << area.right << ", " << area.bottom;
    }
}

} // namespace
