// Helpers of the tests of the development, display and zoom operations and
// of the concrete commands: an in-memory document whose levels hold a
// complete conversion chain (raw sensor data or a working original, the
// working pixmap, the display) with every tile valid, development parameters
// with three colour modes, and an observer that reads the values that
// 20009 and 20014 carry.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "ZfConverterRawWjx.h"
#include "ZfData.h"
#include "ZfDerivedPixmaps.h"
#include "ZfDevelopmentParameters.h"
#include "ZfDocumentBuilders.h"
#include "ZfDocument.h"
#include "ZfDocumentController.h"
#include "ZfFrameworkTestKit.h"
#include "ZfImage.h"
#include "ZfPixmap.h"
#include "ZfTile.h"

namespace zftest {

// Colour modes of the fixture's parameters: two in sRGB, one in Adobe RGB.
constexpr xpColorMode kModeSrgb = 1;
constexpr xpColorMode kModeAdobe = 2;
constexpr xpColorMode kModeSrgbOther = 3;

// Parameters with an Adjuster for each of the three modes, kModeSrgb
// current, its exposure `exposure`.
inline ZfDevelopmentParameters MakeParameters(float exposure) {
    ZfDevelopmentParameters parameters;
    const voxa_tavik::AsicReg registers;
    const int engineSpace[] = {0, 1, 0};  // the engine's 0 is sRGB, 1 Adobe RGB
    const xpColorMode modes[] = {kModeSrgb, kModeAdobe, kModeSrgbOther};
    for (int i = 0; i < 3; ++i) {
        voxa_tavik::Adjuster adjuster(nullptr, registers, 3, modes[i], engineSpace[i]);
        adjuster.m_exposure = exposure;
        parameters.SetAdjuster(modes[i], adjuster);
    }
    parameters.SelectColorMode(kModeSrgb);
    return parameters;
}

// The exposure of the current mode of image `index`.
inline float ExposureOf(const XpSharedPtr<ZfDocument>& document, int index) {
    voxa_tavik::Adjuster* adjuster = document->GetImage(index)->GetDevelopmentParameters().GetCurrentAdjuster();
    return adjuster ? adjuster->m_exposure : -1.0f;
}

// The full size is width x height in tiles of a quarter of it; level 1 is
// half of it in one tile. A raw document's chain is 6 -> 3 -> 7, any other
// 3 -> 7.
struct DocumentShape {
    int type = zfDocumentTypeRaw;
    int width = 300, height = 200;
    int rotation = 0;
};

inline XpSharedPtr<ZfDocument> MakeDocument(const DocumentShape& shape = DocumentShape()) {
    XpSharedPtr<ZfDocument> document(new ZfDocument(shape.type));
    document->GetImageInformation()->SetRotation(shape.rotation);
    document->GetImageInformation()->SetImageColorSpace(1);
    ZfImage* image = document->GetImage(kZfWorkingImage);
    const int levels[] = {3, 1};
    for (int level : levels) {
        const int w = level == 3 ? shape.width : shape.width / 2;
        const int h = level == 3 ? shape.height : shape.height / 2;
        const XpSize tile = level == 3 ? XpSize((w + 1) / 2, (h + 1) / 2) : XpSize(w, h);
        XpSharedPtr<ZfPixmap> working;
        if (shape.type == zfDocumentTypeRaw) {
            XpSharedPtr<ZfPixmap> raw = AddPixmap(image, ZF_PIXMAP_WJX, level, w, h, tile, XpSharedPtr<ZfPixmap>());
            working = AddPixmap(image, ZF_PIXMAP_CRCBY444_16, level, w, h, tile, raw);
        } else {
            working = AddPixmap(image, ZF_PIXMAP_CRCBY444_16, level, w, h, tile, XpSharedPtr<ZfPixmap>());
        }
        AddPixmap(image, ZF_PIXMAP_DISPLAY, level, w, h, tile, working, shape.rotation);
    }
    image->SetDevelopmentParameters(MakeParameters(0.0f));
    document->SetLoaded(true);
    return document;
}

inline bool AllValid(const XpSharedPtr<ZfPixmap>& pixmap) {
    if (pixmap.get() == nullptr) return false;
    for (const XpSharedPtr<ZfTile>& tile : pixmap->GetTileArray())
        if (!tile->IsValid()) return false;
    return true;
}

inline bool NoneValid(const XpSharedPtr<ZfPixmap>& pixmap) {
    if (pixmap.get() == nullptr) return false;
    for (const XpSharedPtr<ZfTile>& tile : pixmap->GetTileArray())
        if (tile->IsValid()) return false;
    return true;
}

// Y of the working pixmap's pixel at (x, y) (samples Cr, Cb, Y).
inline uint16_t WorkingLuma(const ZfPixmap& working, int x, int y) {
    const uint16_t* pixel = reinterpret_cast<const uint16_t*>(working.GetBuffer()) +
                            (size_t(y) * size_t(working.GetWidth()) + size_t(x)) * 3;
    return pixel[2];
}

// How many pixels of the area's outermost rows and columns of the working
// pixmap are darker than half of `grey` (an undeveloped pixel is black);
// the first five fail the test, each with its place.
inline int DarkEdgePixels(const ZfPixmap& working, const XpRect& area, uint16_t grey) {
    int dark = 0;
    auto look = [&](int x, int y) {
        if (WorkingLuma(working, x, y) < grey / 2 && ++dark <= 5) ADD_FAILURE() << "dark pixel at " << x << ", " << y;
    };
    for (int x = area.left; x < area.right; ++x) {
        look(x, area.top);
        look(x, area.bottom - 1);
    }
    for (int y = area.top; y < area.bottom; ++y) {
        look(area.left, y);
        look(area.right - 1, y);
    }
    return dark;
}

// A raw file opened as the application opens it for its window: the
// document, its working image with the display chain prepared, and that
// image's full-size raw and working pixmaps.
struct OpenedRaw {
    XpSharedPtr<ZfDocument> document;
    ZfImage* image = nullptr;
    XpSharedPtr<ZfPixmap> raw;
    XpSharedPtr<ZfPixmap> working;
};

// Opens the file through the document controller and prepares the derived
// pixmaps of its working image into `opened`. A failed step is a fatal
// failure of the test (call it inside ASSERT_NO_FATAL_FAILURE). The
// document stays open and registered: the caller removes it.
inline void OpenRaw(const std::string& path, OpenedRaw* opened) {
    int error = -1;
    opened->document = ZfGetDocumentController()->OpenDocument(path.c_str(), &error);
    ASSERT_EQ(0, error);
    ASSERT_NE(nullptr, opened->document.get());
    opened->image = opened->document->GetImage(kZfWorkingImage);
    ASSERT_TRUE(ZfPrepareDerivedPixmaps(opened->document, ZF_PIXMAP_DISPLAY, kZfWorkingImage));
    opened->raw = opened->image->GetPixmap(ZF_PIXMAP_WJX, 3);
    opened->working = opened->image->GetPixmap(ZF_PIXMAP_CRCBY444_16, 3);
    ASSERT_NE(nullptr, opened->raw.get());
    ASSERT_NE(nullptr, opened->working.get());
}

// Develops through the raw converter, tile by tile as the window at 100 %,
// a writer and a print do, every tile that holds a pixel of the outermost
// rows and columns of `area`; `*developed` counts them. A converter that
// refuses is a fatal failure of the test (call it inside
// ASSERT_NO_FATAL_FAILURE).
inline void DevelopEdgeTiles(const OpenedRaw& opened, const XpRect& area, size_t* developed) {
    *developed = 0;
    XpSharedPtr<ZfConverter> converter(new ZfConverter_RawWjx_To_CrCbY444_16);
    ASSERT_EQ(0, converter->Prepare(opened.document, kZfWorkingImage, nullptr));
    const ZfTileArray& from = opened.raw->GetTileArray();
    const ZfTileArray& to = opened.working->GetTileArray();
    ASSERT_EQ(from.size(), to.size());
    const XpRect inner(area.left + 1, area.top + 1, area.right - 1, area.bottom - 1);
    for (size_t i = 0; i < from.size(); ++i) {
        const XpRect& r = from[i]->GetRect();
        XpRect meets, within;
        if (!meets.Intersect(r, area)) continue;
        if (!inner.IsEmpty() && within.Intersect(r, inner) && within == r) continue;  // no edge pixel in it
        ASSERT_EQ(0, converter->Convert(opened.document, from[i], to[i])) << i;
        ++*developed;
    }
}

// The values carried by 20009 (effect flags) and 20014 (two-pane on), in
// the order they were delivered.
class PayloadValues : public IZfNotificationObserver {
public:
    int OnNotification(XpSharedPtr<ZfNotification> notification) override {
        if (notification->GetType() != zfKindInternal) return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (notification->GetCode() == zfNotifyDevelopmentChanged) {
            auto* data = dynamic_cast<const ZfData<zfDevelopmentEffectFlags>*>(notification->GetData().get());
            m_effects.push_back(data ? data->GetData() : -1);
        } else if (notification->GetCode() == zfNotifyTwoPaneChanged) {
            auto* data = dynamic_cast<const ZfData<bool>*>(notification->GetData().get());
            m_twoPane.push_back(data ? (data->GetData() ? 1 : 0) : -1);
        }
        return 0;
    }
    std::vector<int> Effects() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_effects;
    }
    std::vector<int> TwoPane() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_twoPane;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_effects.clear();
        m_twoPane.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_effects;
    std::vector<int> m_twoPane;
};

// Fixture base: a framework test that also reads the payloads, and that
// closes the documents it made as the application closes them: a history
// entry, a finished histogram count or conversion left with an image holds
// its document, which would otherwise keep itself alive.
class DevelopTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        Notifications().AddObserver(&m_values);
    }
    void TearDown() override {
        EXPECT_TRUE(Drain(m_recorder));
        EXPECT_EQ(zfObserverRemoved, Notifications().RemoveObserver(&m_values));
        for (const XpSharedPtr<ZfDocument>& document : m_documents)
            EXPECT_EQ(0, ZfGetDocumentController()->CloseDocument(document));
        m_documents.clear();
        FrameworkTest::TearDown();
    }

    XpSharedPtr<ZfDocument> Make(const DocumentShape& shape = DocumentShape()) {
        m_documents.push_back(MakeDocument(shape));
        return m_documents.back();
    }

    // Delivers what was posted so far; then the counts of internal
    // notifications of `code` and the payloads are final.
    void Settle() { ASSERT_TRUE(Drain(m_recorder)); }
    int Posted(int code) const { return m_recorder.Count(zfKindInternal, code); }
    void Forget() {
        m_recorder.Clear();
        m_values.Clear();
    }

    PayloadValues m_values;
    std::vector<XpSharedPtr<ZfDocument>> m_documents;
};

} // namespace zftest
