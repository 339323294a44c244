// Tiles carried through their chain in row bands: where the bands lie, and
// that a raw document's previews developed in bands on 1, 2 and 8 workers
// have every byte (working pixmap, display, whole-image histograms) of the
// same tiles run whole, one after the other, on one thread.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "WjxBuilder.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfConvertManager.h"
#include "ZfConvertTask.h"
#include "ZfConvertTestKit.h"
#include "ZfConverterTemplFactory.h"
#include "ZfDerivedPixmaps.h"
#include "ZfDocument.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfFrameworkTestKit.h"
#include "ZfImage.h"

using namespace zftest;

namespace {

constexpr int kDone = 20022;
constexpr int kMinimumRows = 32;
// What the pixmaps hold before each run: what a run leaves unwritten (the
// margins) keeps it.
constexpr unsigned char kFill = 0x5A;

// The rectangle of each band's steps, step by step: source, destination.
std::vector<std::vector<XpRect>> BandRects(const ZfConvertTaskBanded& banded) {
    std::vector<std::vector<XpRect>> rects;
    for (unsigned b = 0; b < banded.GetBandCount(); ++b) {
        std::vector<XpRect> band;
        for (const XpSharedPtr<ZfConvertTask>& task : banded.GetBand(b)) {
            band.push_back(task->GetSourceTile()->GetRect());
            band.push_back(task->GetDestinationTile()->GetRect());
        }
        rects.push_back(band);
    }
    return rects;
}

TEST(ZfCutIntoBands, EvenBoundariesTheTilesEdgesKeptAndTurnedStepsFollow) {
    // A 200 x 120 frame; the display is turned a quarter (120 x 200).
    TiledPixmap working(ZF_PIXMAP_CRCBY444_16, 200, 120, {{8, 9, 108, 111}});
    TiledPixmap display(ZF_PIXMAP_DISPLAY, 120, 200, {{8, 9, 108, 111}});
    display.pixmap->SetRotateDirection(1);
    ZfRotateTileArray(display.pixmap->GetTileArray(), 200, 120, 1);
    Fake develop, show;
    ZfConvertTaskComposite whole{XpSharedPtr<ZfDocument>()};
    whole.AddTask(XpSharedPtr<ZfConvertTask>(
        new ZfConvertTask(XpSharedPtr<ZfDocument>(), develop.shared, working.Tile(0), working.Tile(0))));
    whole.AddTask(XpSharedPtr<ZfConvertTask>(
        new ZfConvertTask(XpSharedPtr<ZfDocument>(), show.shared, working.Tile(0), display.Tile(0))));

    struct Case {
        unsigned asked;
        std::vector<int> cuts;  // rows of the unturned frame; empty: no bands
    } const cases[] = {
        {3, {9, 42, 76, 111}},  // counted from row 8: 8 + (103 * k / 3 rounded down to even)
        {2, {9, 58, 111}},
        {5, {9, 42, 76, 111}},  // 102 rows hold three bands of 32 at most; fewer are made
        {1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const XpSharedPtr<ZfConvertTaskBanded> banded = ZfCutIntoBands(whole, c.asked, kMinimumRows);
        if (c.cuts.empty()) {
            EXPECT_EQ(nullptr, banded.get());
            continue;
        }
        ASSERT_NE(nullptr, banded.get());
        ASSERT_EQ(c.cuts.size() - 1, banded->GetBandCount());
        EXPECT_EQ(banded->GetShareCount(), banded->GetBandCount());
        EXPECT_EQ(2u, banded->GetTaskCount());  // the whole tile's steps stay
        const std::vector<std::vector<XpRect>> rects = BandRects(*banded);
        for (size_t b = 0; b < rects.size(); ++b) {
            const XpRect rows(8, c.cuts[b], 108, c.cuts[b + 1]);
            XpRect turned = rows;
            turned.Rotate(1, 200, 120);
            const std::vector<XpRect> expected = {rows, rows, rows, turned};
            ASSERT_EQ(expected.size(), rects[b].size());
            for (size_t k = 0; k < expected.size(); ++k) {
                EXPECT_TRUE(expected[k].IsEqual(rects[b][k])) << b << " " << k;
            }
            if (b > 0) {
                EXPECT_EQ(0, c.cuts[b] % 2);
            }
        }
        // The steps of a band hand each other one tile, as the whole chain
        // does.
        EXPECT_EQ(banded->GetBand(0)[0]->GetDestinationTile().get(), banded->GetBand(0)[1]->GetSourceTile().get());
    }

    // A tile too low for two bands, and a chain whose steps cover different
    // areas, are not cut.
    TiledPixmap low(ZF_PIXMAP_CRCBY444_16, 200, 120, {{8, 8, 108, 60}});
    ZfConvertTaskComposite lowWhole{XpSharedPtr<ZfDocument>()};
    lowWhole.AddTask(XpSharedPtr<ZfConvertTask>(
        new ZfConvertTask(XpSharedPtr<ZfDocument>(), develop.shared, low.Tile(0), low.Tile(0))));
    EXPECT_EQ(nullptr, ZfCutIntoBands(lowWhole, 2, kMinimumRows).get());
    ZfConvertTaskComposite mixed{XpSharedPtr<ZfDocument>()};
    mixed.AddTask(XpSharedPtr<ZfConvertTask>(
        new ZfConvertTask(XpSharedPtr<ZfDocument>(), develop.shared, working.Tile(0), low.Tile(0))));
    EXPECT_EQ(nullptr, ZfCutIntoBands(mixed, 2, kMinimumRows).get());
}

// A raw file opened through the controller; its previews are developed here
// with converters made as the controller makes them.
class ZfConvertTaskBandsTest : public FrameworkTest {
protected:
    void TearDown() override {
        m_manager.reset();
        if (m_document.get() != nullptr) (void)ZfGetDocumentManager()->RemoveDocument(m_document);
        m_document = XpSharedPtr<ZfDocument>();
        FrameworkTest::TearDown();
    }

    // `orientation` is the file's TIFF orientation (6: shown turned).
    void Open(uint32_t orientation) {
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.modelIndex = 7;
        plan.width = 1400;
        plan.height = 1500;  // level 1: 2 x 2 tiles of 150 rows, level 0: one of 100
        plan.orientation = orientation;
        const std::string path = m_dir.file("bands" + std::to_string(orientation) + ".wjx");
        ASSERT_TRUE(rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes));
        int error = -1;
        m_document = ZfGetDocumentController()->OpenDocument(path.c_str(), &error);
        ASSERT_EQ(0, error);
        ASSERT_EQ(0, m_document->LockWrite());
        const bool prepared = ZfPrepareDerivedPixmaps(m_document, ZF_PIXMAP_DISPLAY, kZfWorkingImage);
        m_document->UnlockWrite();
        ASSERT_TRUE(prepared);
    }

    ZfImage* Image() const { return m_document->GetImage(kZfWorkingImage); }

    // The level's composites, raw -> working -> display, one per tile; the
    // level-0 display also counts the whole-image histograms.
    std::vector<XpSharedPtr<ZfConvertTaskComposite>> WholeTiles(int level) {
        const XpSharedPtr<ZfPixmap> raw = Image()->GetPixmap(ZF_PIXMAP_WJX, level);
        const XpSharedPtr<ZfPixmap> working = Image()->GetPixmap(ZF_PIXMAP_CRCBY444_16, level);
        const XpSharedPtr<ZfPixmap> display = Image()->GetPixmap(ZF_PIXMAP_DISPLAY, level);
        const XpSharedPtr<ZfConverter> develop = ZfCreateConverter(m_document, kZfWorkingImage, raw, working, 0, 0);
        const XpSharedPtr<ZfConverter> show = ZfCreateConverter(m_document, kZfWorkingImage, working, display,
                                                               level == 0, level == 0 ? 0 : kZfWarningsOfDocument);
        std::vector<XpSharedPtr<ZfConvertTaskComposite>> composites;
        if (develop.get() == nullptr || show.get() == nullptr) {
            ADD_FAILURE() << "no converter";
            return composites;
        }
        for (size_t i = 0; i < raw->GetTileArray().size(); ++i) {
            XpSharedPtr<ZfConvertTaskComposite> composite(new ZfConvertTaskComposite(m_document));
            composite->AddTask(XpSharedPtr<ZfConvertTask>(new ZfConvertTask(
                m_document, develop, raw->GetTileArray()[i], working->GetTileArray()[i])));
            composite->AddTask(XpSharedPtr<ZfConvertTask>(new ZfConvertTask(
                m_document, show, working->GetTileArray()[i], display->GetTileArray()[i])));
            composites.push_back(composite);
        }
        return composites;
    }

    // Every byte the previews' conversion writes: the working pixmap and
    // the display of levels 0 and 1, and the whole-image histograms.
    std::vector<unsigned char> Written() {
        std::vector<unsigned char> bytes;
        for (int level : {0, 1}) {
            for (int type : {ZF_PIXMAP_CRCBY444_16, ZF_PIXMAP_DISPLAY}) {
                const XpSharedPtr<ZfPixmap> p = Image()->GetPixmap(type, level);
                const size_t size = size_t(p->GetPixelStore()->GetPlane(0)->GetRowBytes()) * size_t(p->GetHeight());
                bytes.insert(bytes.end(), p->GetBuffer(), p->GetBuffer() + size);
            }
        }
        for (int channel = 0; channel < ZfImage::kChannelCount; ++channel) {
            const XpHistogram& h = Image()->GetHistogram(channel);
            const unsigned char* c = reinterpret_cast<const unsigned char*>(h.m_bins);
            bytes.insert(bytes.end(), c, c + sizeof h.m_bins);
        }
        return bytes;
    }

    // Fills the written pixmaps with `fill` (the bytes of a run before are
    // gone), marks their tiles invalid and
    // clears the histograms, so nothing of a run before is left.
    void Reset(unsigned char fill) {
        for (int level : {0, 1}) {
            for (int type : {ZF_PIXMAP_CRCBY444_16, ZF_PIXMAP_DISPLAY}) {
                const XpSharedPtr<ZfPixmap> p = Image()->GetPixmap(type, level);
                std::memset(p->GetBuffer(), fill,
                            size_t(p->GetPixelStore()->GetPlane(0)->GetRowBytes()) * size_t(p->GetHeight()));
                for (const XpSharedPtr<ZfTile>& tile : p->GetTileArray()) tile->Invalidate();
            }
        }
        Image()->ClearHistograms();
    }

    bool AllValid(int level) {
        for (int type : {ZF_PIXMAP_CRCBY444_16, ZF_PIXMAP_DISPLAY})
            if (!Image()->GetPixmap(type, level)->GetTileArray().AreAllTilesValid()) return false;
        return true;
    }

    xptest::TempDir m_dir;
    XpSharedPtr<ZfDocument> m_document;
    std::unique_ptr<ZfConvertManager> m_manager;
};

TEST_F(ZfConvertTaskBandsTest, PreviewsInBandsOnOneTwoAndEightWorkersGiveTheBytesOfWholeTilesOnOneThread) {
    for (uint32_t orientation : {1u, 6u}) {
        SCOPED_TRACE(orientation);
        Open(orientation);
        // The tiles whole, in tile order, on this thread.
        Reset(kFill);
        for (int level : {0, 1})
            for (const XpSharedPtr<ZfConvertTaskComposite>& composite : WholeTiles(level))
                ASSERT_EQ(0, composite->Execute());
        ASSERT_TRUE(AllValid(0) && AllValid(1));
        const std::vector<unsigned char> whole = Written();

        for (int workers : {1, 2, 8}) {
            for (unsigned bands : {2u, 3u}) {
                SCOPED_TRACE("workers " + std::to_string(workers) + ", bands " + std::to_string(bands));
                m_manager.reset(new ZfConvertManager(ZfGetApplication()->GetTransactionManager(), workers));
                Reset(kFill);
                XpSharedPtr<ZfTransaction> t =
                    ZfGetApplication()->GetTransactionManager()->CreateTransaction(m_document);
                t->SetCompletionCode(kDone);
                unsigned cut = 0;
                for (int level : {0, 1}) {
                    for (const XpSharedPtr<ZfConvertTaskComposite>& composite : WholeTiles(level)) {
                        XpSharedPtr<ZfConvertTaskBanded> banded = ZfCutIntoBands(*composite, bands, kMinimumRows);
                        ASSERT_NE(nullptr, banded.get());
                        cut += banded->GetBandCount();
                        ASSERT_EQ(0, t->AddObject(XpStaticPtrCast<ZfTransactionObject>(banded)));
                    }
                }
                EXPECT_EQ(5 * bands, cut);  // every tile was cut as asked
                ASSERT_EQ(0, m_manager->EnqueueTransaction(t));
                ASSERT_EQ(0, t->Wait(ZfTransaction::kWaitForever));
                for (unsigned i = 0; i < t->GetObjectCount(); ++i) EXPECT_EQ(0, t->GetObject(i)->GetResult()) << i;
                EXPECT_TRUE(AllValid(0) && AllValid(1));
                EXPECT_TRUE(Written() == whole);
                EXPECT_EQ(0u, m_manager->GetQueueLength());
            }
        }
        m_manager.reset();
        (void)ZfGetDocumentManager()->RemoveDocument(m_document);
        m_document = XpSharedPtr<ZfDocument>();
    }
}

}  // namespace
