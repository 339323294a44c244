// The development palettes' view model on in-memory raw documents: the
// slider conversions, which changes become commands and how they fall into
// undo entries, white balance, grey point, special effect, the colour-mode
// prompt, which notifications refresh the copy, and the lock order between a
// drag on the main thread and refreshes on the dispatcher.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "ZfApplication.h"
#include "ZfCommandDevelopment.h"
#include "ZfCommandUnfinished.h"
#include "ZfDevelopTestKit.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfDocumentManager.h"
#include "ZfFakePlug.h"
#include "ZfViewDevelopment.h"

#include "XpTestSupport.h"

namespace {

using voxa_tavik::Adjuster;
using zftest::FakePlug;

constexpr xpColorMode kStandard = 2;
constexpr xpColorMode kVivid = 4;
constexpr int kRefused = 0x8000;

using Edit = std::function<void(Adjuster&)>;

// Parameters with a Standard (sRGB) and a Vivid (Adobe RGB) Adjuster, both
// as shot without effect; `edit` changes the current one.
ZfDevelopmentParameters Parameters(xpColorMode current, const Edit& edit = Edit()) {
    ZfDevelopmentParameters parameters;
    const voxa_tavik::AsicReg registers;
    for (xpColorMode mode : {kStandard, kVivid}) {
        Adjuster adjuster(nullptr, registers, 3, mode, mode == kVivid ? 1 : 0);
        adjuster.m_whiteBalanceMode = 1;
        adjuster.m_effectMode = 1;
        if (edit && mode == current) edit(adjuster);
        parameters.SetAdjuster(mode, adjuster);
    }
    parameters.SelectColorMode(current);
    return parameters;
}

class ZfViewDevelopmentTest : public zftest::DevelopTest {
protected:
    void TearDown() override {
        m_views.clear();
        for (const XpSharedPtr<ZfDocument>& document : m_documents) ZfGetDocumentManager()->RemoveDocument(document);
        zftest::DevelopTest::TearDown();
    }

    // A loaded raw document in the manager's list (at the front: active)
    // with the parameters as image 0's.
    XpSharedPtr<ZfDocument> Open(const ZfDevelopmentParameters& parameters, bool atFront = true) {
        XpSharedPtr<ZfDocument> document = ZfGetDocumentManager()->CreateDocumentOfType(zfDocumentTypeRaw, atFront);
        EXPECT_NE(nullptr, document.get());
        document->GetImage(kZfWorkingImage)->SetDevelopmentParameters(parameters);
        document->SetLoaded(true);
        m_documents.push_back(document);
        return document;
    }
    ZfViewDevelopment* View() {
        m_views.emplace_back(new ZfViewDevelopment);
        m_plug.Attach(*m_views.back());
        return m_views.back().get();
    }
    // A view attached to a new active document with these parameters.
    ZfViewDevelopment* Attached(const ZfDevelopmentParameters& parameters, XpSharedPtr<ZfDocument>* document) {
        *document = Open(parameters);
        ZfViewDevelopment* view = View();
        view->OnNotification(Internal(*document, zfNotifyDocumentOpened));
        EXPECT_EQ(document->get(), view->GetDocument().get());
        return view;
    }
    static XpSharedPtr<ZfNotification> Internal(const XpSharedPtr<ZfDocument>& document, int code,
                                                const XpSharedPtr<ZfObject>& data = XpSharedPtr<ZfObject>()) {
        return XpSharedPtr<ZfNotification>(new ZfNotificationInternal(document, code, data, false, true));
    }
    static Adjuster& Current(const XpSharedPtr<ZfDocument>& document) {
        return *document->GetImage(kZfWorkingImage)->GetDevelopmentParameters().GetCurrentAdjuster();
    }
    static int Entries(const XpSharedPtr<ZfDocument>& document) {
        return document->GetCommandHistory()->GetUndoCount();
    }
    // The top entry's kind; for a drag wrapper the wrapped command's kind,
    // negated.
    static int TopKind(const XpSharedPtr<ZfDocument>& document) {
        XpSharedPtr<ZfCommand> top = document->GetCommandHistory()->GetTopUndoCommand();
        if (top.get() == nullptr) return 0;
        if (auto* wrapper = dynamic_cast<ZfCommandUnfinished*>(top.get())) return -wrapper->GetCommand()->GetKind();
        return top->GetKind();
    }
    static void Undo(const XpSharedPtr<ZfDocument>& document) {
        ASSERT_EQ(0, ZfGetDocumentController()->Undo(document));
    }
    static XpToneCurve& DocumentCurve(const XpSharedPtr<ZfDocument>& document, int channel) {
        return *document->GetImage(kZfWorkingImage)->GetDevelopmentParameters().GetToneCurve(channel);
    }
    static ZfConfiguration& Configuration() { return *ZfGetApplication()->GetConfiguration(); }

    FakePlug m_plug;
    struct Disposer {
        void operator()(ZfViewDevelopment* view) const { view->Dispose(); }
    };
    std::vector<std::unique_ptr<ZfViewDevelopment, Disposer>> m_views;
};

TEST_F(ZfViewDevelopmentTest, StartsWithRedInFrontAndAnswersZeroWithoutACopy) {
    ZfViewDevelopment* view = View();
    struct Expected {
        int channel, r, g, b;
    };
    const Expected expected[] = {{0, 255, 0, 0}, {1, 0, 255, 0}, {2, 0, 0, 255}, {3, 0, 0, 0}};
    ASSERT_EQ(4u, view->GetToneCurveOrders().size());
    auto order = view->GetToneCurveOrders().begin();
    auto curve = view->GetHistogramImage().GetOrders().begin();
    for (const Expected& e : expected) {
        EXPECT_EQ(e.channel, order->channelId);
        EXPECT_EQ(e.r, order->red);
        EXPECT_EQ(e.g, order->green);
        EXPECT_EQ(e.b, order->blue);
        EXPECT_EQ(e.channel, curve->channelId);
        EXPECT_TRUE(curve->isEnabled);
        ++order;
        ++curve;
    }
    EXPECT_EQ(0u, view->GetColorTemperature());
    EXPECT_EQ(0, view->GetTemperatureAdjust());
    EXPECT_EQ(0.0f, view->GetExposure());
    EXPECT_EQ(-1, view->GetWhiteBalanceMode());
    EXPECT_EQ(4, view->GetWhiteBalancePreset());
    EXPECT_EQ(-1, view->GetSpecialEffect());
    EXPECT_EQ(0, view->GetColorModeCount());
    EXPECT_EQ(0, view->GetGrayPickMode());
    // Without a document nothing is changed or asked.
    view->SetContrast(0.5f);
    view->FinishEdit();
    EXPECT_EQ(0, view->SetColorMode(kVivid));
}

TEST_F(ZfViewDevelopmentTest, GettersConvertTheStoredValues) {
    struct Case {
        float temperature;
        unsigned kelvin;
        float adjust;
        int adjustShown;
    };
    // Halves go up; a stored temperature below the range reads 0 K instead
    // of a wrapped number.
    const Case cases[] = {
        {0.0f, 6000, 0.125f, 63},       {0.5f, 7500, -0.125f, -62},   {0.0625f, 6188, 0.0f, 0},
        {-0.0625f, 5813, 0.006f, 3},    {-2.5f, 0, -0.006f, -3},
    };
    XpSharedPtr<ZfDocument> document;
    ZfViewDevelopment* view = Attached(Parameters(kStandard), &document);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.temperature);
        document->GetImage(kZfWorkingImage)->SetDevelopmentParameters(Parameters(kStandard, [&](Adjuster& a) {
            a.m_colorTemperature = c.temperature;
            a.m_temperatureAdjust = c.adjust;
            a.m_exposure = 0.25f;
            a.m_colorRendering = 0.1f;
            a.m_saturation = 0.2f;
            a.m_contrast = 0.3f;
            a.m_hue = 0.4f;
            a.m_apConGain = 0.5f;
            a.m_overShoot = 0.6f;
            a.m_underShoot = 0.7f;
            a.m_threshold = 0.8f;
            a.m_nrGain = 0.9f;
            a.m_nrRange = -0.1f;
        }));
        view->RefreshParameters(document);
        EXPECT_EQ(c.kelvin, view->GetColorTemperature());
        EXPECT_EQ(c.adjustShown, view->GetTemperatureAdjust());
        EXPECT_EQ(0.5f, view->GetExposure());
        const float plain[] = {view->GetColorRendering(), view->GetSaturation(), view->GetContrast(),
                               view->GetHue(),            view->GetApConGain(),  view->GetOverShoot(),
                               view->GetUnderShoot(),     view->GetThreshold(),  view->GetNrGain(),
                               view->GetNrRange()};
        const float expected[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, -0.1f};
        for (int i = 0; i < 10; ++i) EXPECT_EQ(expected[i], plain[i]) << i;
    }
}

TEST_F(ZfViewDevelopmentTest, EachSetterStoresItsConversionUnderItsKind) {
    XpSharedPtr<ZfDocument> document;
    ZfViewDevelopment* view = Attached(Parameters(kStandard), &document);
    struct Case {
        int kind;
        std::function<void()> set;
        float Adjuster::*field;
        float stored;
        int effect;
    };
    const Case cases[] = {
        {zfCommandKindColorTemperature, [&] { view->SetColorTemperature(7500); }, &Adjuster::m_colorTemperature, 0.5f, 7},
        {zfCommandKindTemperatureAdjust, [&] { view->SetTemperatureAdjust(50); }, &Adjuster::m_temperatureAdjust, 0.1f, 7},
        {zfCommandKindColorRendering, [&] { view->SetColorRendering(0.25f); }, &Adjuster::m_colorRendering, 0.25f, 7},
        {zfCommandKindSaturation, [&] { view->SetSaturation(0.25f); }, &Adjuster::m_saturation, 0.25f, 7},
        {zfCommandKindContrast, [&] { view->SetContrast(0.25f); }, &Adjuster::m_contrast, 0.25f, 7},
        {zfCommandKindExposure, [&] { view->SetExposure(1.0f); }, &Adjuster::m_exposure, 0.5f, 7},
        {zfCommandKindApConGain, [&] { view->SetApConGain(0.25f); }, &Adjuster::m_apConGain, 0.25f, 3},
        {zfCommandKindOverShoot, [&] { view->SetOverShoot(0.25f); }, &Adjuster::m_overShoot, 0.25f, 3},
        {zfCommandKindUnderShoot, [&] { view->SetUnderShoot(0.25f); }, &Adjuster::m_underShoot, 0.25f, 3},
        {zfCommandKindThreshold, [&] { view->SetThreshold(0.25f); }, &Adjuster::m_threshold, 0.25f, 3},
        {zfCommandKindNrGain, [&] { view->SetNrGain(0.25f); }, &Adjuster::m_nrGain, 0.25f, 3},
        {zfCommandKindNrRange, [&] { view->SetNrRange(0.25f); }, &Adjuster::m_nrRange, 0.25f, 3},
        {zfCommandKindHue, [&] { view->SetHue(0.25f); }, &Adjuster::m_hue, 0.25f, 7},
    };
    int entries = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Forget();
        c.set();
        Settle();
        EXPECT_EQ(++entries, Entries(document));
        EXPECT_EQ(-c.kind, TopKind(document));
        EXPECT_EQ(c.stored, Current(document).*c.field);
        EXPECT_EQ(std::vector<int>{c.effect}, m_values.Effects());
        // The copy was refreshed: the same value again is no command.
        c.set();
        EXPECT_EQ(entries, Entries(document));
    }
    // The colour temperature also chose the temperature mode.
    EXPECT_EQ(2, Current(document).m_whiteBalanceMode);
    EXPECT_EQ(7500u, view->GetColorTemperature());
    EXPECT_EQ(50, view->GetTemperatureAdjust());
    EXPECT_EQ(1.0f, view->GetExposure());

    // Fine adjustment and kelvin round trips, including below the centre.
    for (int value : {3, -3}) {
        view->SetTemperatureAdjust(value);
        Settle();
        EXPECT_EQ(value, view->GetTemperatureAdjust());
    }
    view->SetColorTemperature(4500);
    Settle();
    EXPECT_EQ(-0.5f, Current(document).m_colorTemperature);
    EXPECT_EQ(4500u, view->GetColorTemperature());
}

TEST_F(ZfViewDevelopmentTest, SixThousandKelvinOnACopyThatReadsItIsNoCommandWhateverTheMode) {
    XpSharedPtr<ZfDocument> document;
    ZfViewDevelopment* view = Attached(Parameters(kStandard), &document);  // 0 stored, as shot
    view->SetColorTemperature(6000);
    EXPECT_EQ(0, Entries(document));
    EXPECT_EQ(1, Current(document).m_whiteBalanceMode);

    document->GetImage(kZfWorkingImage)->SetDevelopmentParameters(
        Parameters(kStandard, [](Adjuster& a) { a.m_colorTemperature = 0.5f; }));
    view->RefreshParameters(document);
    view->SetColorTemperature(6000);
    EXPECT_EQ(1, Entries(document));
    EXPECT_EQ(0.0f, Current(document).m_colorTemperature);
    EXPECT_EQ(2, Current(document).m_whiteBalanceMode);
}

TEST_F(ZfViewDevelopmentTest, DragsBecomeOneUndoEntryPerKind) {
    XpSharedPtr<ZfDocument> document;
    ZfViewDevelopment* view = Attached(Parameters(kStandard), &document);

    // Ten movements and a release: one entry, undone to before the drag.
    for (int i = 1; i <= 10; ++i) view->SetContrast(0.05f * static_cast<float>(i));
    view->FinishEdit();
    EXPECT_EQ(1, Entries(document));
    EXPECT_EQ(zfCommandKindContrast, TopKind(document));
    EXPECT_EQ(0.5f, Current(document).m_contrast);
    Undo(document);
    EXPECT_EQ(0.0f, Current(document).m_contrast);
    Settle();
    document->GetCommandHistory()->Clear();

    // Contrast then saturation without a release: two entries; a further
    // saturation merges into the second.
    view->SetContrast(0.1f);
    view->SetSaturation(0.2f);
    EXPECT_EQ(2, Entries(document));
    view->SetSaturation(0.3f);
    EXPECT_EQ(2, Entries(document));
    Undo(document);
    EXPECT_EQ(0.0f, Current(document).m_saturation);
    EXPECT_EQ(0.1f, Current(document).m_contrast);
    Undo(document);
    EXPECT_EQ(0.0f, Current(document).m_contrast);
    Settle();
    document->GetCommandHistory()->Clear();

    // The colour-temperature choice and a temperature drag: one entry.
    view->SetWhiteBalanceMode(1);
    Settle();
    for (int kelvin : {6500, 7000, 7200}) view->SetColorTemperature(kelvin);
    view->FinishEdit();
    EXPECT_EQ(1, Entries(document));
    Undo(document);
    EXPECT_EQ(1, Current(document).m_whiteBalanceMode);
    EXPECT_EQ(0.0f, Current(document).m_colorTemperature);
}

TEST_F(ZfViewDevelopmentTest, WhiteBalanceChoicesAndPresets) {
    XpSharedPtr<ZfDocument> document;
    ZfViewDevelopment* view = Attached(Parameters(kStandard), &document);  // as shot
    EXPECT_EQ(0, view->GetWhiteBalanceMode());

    // As shot again: nothing. Colour temperature: unfinished, mode only.
    view->SetWhiteBalanceMode(0);
    EXPECT_EQ(0, Entries(document));
    view->SetWhiteBalanceMode(1);
    EXPECT_EQ(-zfCommandKindColorTemperature, TopKind(document));
    EXPECT_EQ(2, Current(document).m_whiteBalanceMode);
    EXPECT_EQ(0.0f, Current(document).m_colorTemperature);
    view->SetWhiteBalanceMode(7);  // no such choice
    EXPECT_EQ(1, Entries(document));
    Undo(document);
    Settle();
    document->GetCommandHistory()->Clear();

    // Grey point: only the pick mode, no command.
    view->StartGrayPick(true);
    EXPECT_EQ(3, view->GetGrayPickMode());
    view->SetWhiteBalanceMode(2);
    EXPECT_EQ(1, view->GetGrayPickMode());
    EXPECT_EQ(0, Entries(document));
    view->CancelGrayPick();
    EXPECT_EQ(0, view->GetGrayPickMode());

    // Preset 7 applied and undone; the preset choice then applies 7 again,
    // finished; undoing it gives as shot back.
    view->SetWhiteBalancePreset(7);
    EXPECT_EQ(zfCommandKindColorTemperature, TopKind(document));
    EXPECT_EQ(7, Current(document).m_whiteBalanceMode);
    Undo(document);
    Settle();
    EXPECT_EQ(0, view->GetWhiteBalanceMode());
    view->SetWhiteBalanceMode(3);
    EXPECT_EQ(zfCommandKindColorTemperature, TopKind(document));
    EXPECT_EQ(7, Current(document).m_whiteBalanceMode);
    Undo(document);
    EXPECT_EQ(1, Current(document).m_whiteBalanceMode);
    Settle();

    // Preset 2 applies mode 4 and remembers 4; preset 9 applies 9; the
    // document's own preset again is nothing even before the copy follows.
    view->SetWhiteBalancePreset(2);
    EXPECT_EQ(4, Current(document).m_whiteBalanceMode);
    view->SetWhiteBalancePreset(9);
    EXPECT_EQ(9, Current(document).m_whiteBalanceMode);
    const int entries = Entries(document);
    view->SetWhiteBalancePreset(9);
    EXPECT_EQ(entries, Entries(document));
    view->SetWhiteBalancePreset(13);
    view->SetWhiteBalancePreset(-1);
    EXPECT_EQ(entries, Entries(document));
    Settle();
    EXPECT_EQ(3, view->GetWhiteBalanceMode());
    EXPECT_EQ(9, view->GetWhiteBalancePreset());

    // Modes the palette does not offer, and one from a damaged file: the
    // remembered preset (9), never a table read outside its bounds.
    struct Case {
        int mode, choice, preset;
    };
    const Case cases[] = {{13, -1, 9}, {0, -1, 9}, {3, 2, 9}, {2, 1, 9}, {6, 3, 6}, {200, 3, 9}, {-5, 3, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        document->GetImage(kZfWorkingImage)->SetDevelopmentParameters(
            Parameters(kStandard, [&](Adjuster& a) { a.m_whiteBalanceMode = c.mode; }));
        view->RefreshParameters(document);
        EXPECT_EQ(c.choice, view->GetWhiteBalanceMode());
        EXPECT_EQ(c.preset, view->GetWhiteBalancePreset());
    }
}

TEST_F(ZfViewDevelopmentTest, PickedColoursAndSpecialEffects) {
    XpSharedPtr<ZfDocument> document;
    ZfViewDevelopment* view = Attached(Parameters(kStandard, [](Adjuster& a) { a.m_effectMode = 0; }), &document);

    // Two picked colours before a release: one unfinished grey-point entry
    // with the last colour.
    for (uint16_t y : {100, 200}) {
        XpSharedPtr<ZfNotification> picked = Internal(
            document, zfNotifyColorPicked, XpSharedPtr<ZfObject>(new ZfPickUpColorInformation(y, 30000, 35000)));
        view->OnNotification(picked);
        EXPECT_NE(0, picked->IsHandled());
    }
    EXPECT_EQ(1, Entries(document));
    EXPECT_EQ(-zfCommandKindWhiteBalancePoint, TopKind(document));
    EXPECT_EQ(3, Current(document).m_whiteBalanceMode);
    EXPECT_EQ(200, Current(document).m_spoitY);
    EXPECT_EQ(30000, Current(document).m_spoitCb);
    EXPECT_EQ(35000, Current(document).m_spoitCr);
    view->FinishEdit();
    EXPECT_EQ(zfCommandKindWhiteBalancePoint, TopKind(document));

    // Without a payload, or with an unloaded document: nothing.
    view->OnNotification(Internal(document, zfNotifyColorPicked));
    document->SetLoaded(false);
    view->OnNotification(Internal(document, zfNotifyColorPicked,
                                  XpSharedPtr<ZfObject>(new ZfPickUpColorInformation(1, 2, 3))));
    document->SetLoaded(true);
    EXPECT_EQ(1, Entries(document));

    // Effect mode 0 shows no choice; choosing index 0 stores mode 1 as one
    // finished entry; choosing it again is nothing.
    Settle();
    EXPECT_EQ(-1, view->GetSpecialEffect());
    view->SetSpecialEffect(0);
    EXPECT_EQ(2, Entries(document));
    EXPECT_EQ(zfCommandKindSpecialEffect, TopKind(document));
    EXPECT_EQ(1, Current(document).m_effectMode);
    Settle();
    EXPECT_EQ(0, view->GetSpecialEffect());
    view->SetSpecialEffect(0);
    view->SetSpecialEffect(-1);
    view->SetSpecialEffect(6);
    EXPECT_EQ(2, Entries(document));
    view->SetSpecialEffect(5);
    EXPECT_EQ(6, Current(document).m_effectMode);
}

TEST_F(ZfViewDevelopmentTest, TheColourModeChangesOnlyWhenTheUserSaysYes) {
    XpSharedPtr<ZfDocument> document;
    ZfViewDevelopment* view = Attached(Parameters(kStandard), &document);
    EXPECT_EQ(2, view->GetColorModeCount());
    EXPECT_EQ(kStandard, view->GetColorModeAt(0));
    EXPECT_EQ(kVivid, view->GetColorModeAt(1));
    EXPECT_EQ(0, view->GetColorModeAt(2));
    EXPECT_EQ(kStandard, view->GetColorMode());

    // The current mode: nothing asked.
    EXPECT_EQ(0, view->SetColorMode(kStandard));
    ASSERT_TRUE(zftest::Drain(m_recorder, true));
    EXPECT_EQ(0, m_recorder.Count(zfKindInformation, zfCommandKindColorMode));

    // No: refused, nothing changes.
    m_responder.SetDefaultAnswer(zfPromptNo);
    EXPECT_EQ(kRefused, view->SetColorMode(kVivid));
    EXPECT_EQ(0, Entries(document));
    EXPECT_EQ(kStandard, document->GetImage(kZfWorkingImage)->GetDevelopmentParameters().GetCurrentColorMode());
    const std::vector<zftest::Record> asked = m_recorder.Of(zfKindInformation, zfCommandKindColorMode);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("Messages/Develop/ChangeColorMode", asked[0].message);
    EXPECT_EQ("Messages/NotDisplayedAgain", asked[0].checkMessage);
    EXPECT_EQ("ChangeColorMode", asked[0].signature);
    EXPECT_EQ(zfPromptKindInformation | zfPromptYes | zfPromptNo, asked[0].promptType);
    EXPECT_EQ(document.get(), asked[0].document);

    // Yes, answered while the main thread waits: one colour-mode entry.
    m_responder.SetDefaultAnswer(zfPromptOK);
    m_responder.Hold("Messages/Develop/ChangeColorMode");
    std::atomic<bool> answered(false);
    std::thread user([&] {
        if (m_responder.WaitForHeld()) m_responder.AnswerHeld(zfPromptYes);
        answered = true;
    });
    EXPECT_EQ(0, view->SetColorMode(kVivid));
    user.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(1, Entries(document));
    EXPECT_EQ(zfCommandKindColorMode, TopKind(document));
    EXPECT_EQ(kVivid, document->GetImage(kZfWorkingImage)->GetDevelopmentParameters().GetCurrentColorMode());
    Settle();
    EXPECT_EQ(kVivid, view->GetColorMode());
}

TEST_F(ZfViewDevelopmentTest, NotificationsAttachRefreshAndDetach) {
    XpSharedPtr<ZfDocument> back = Open(Parameters(kStandard, [](Adjuster& a) { a.m_contrast = 0.7f; }), false);
    XpSharedPtr<ZfDocument> front = Open(Parameters(kStandard, [](Adjuster& a) { a.m_contrast = 0.2f; }));
    ZfViewDevelopment* view = View();

    // Only the active document is attached; prompts and other kinds are
    // not looked at.
    XpSharedPtr<ZfNotification> n = Internal(back, zfNotifyDocumentOpened);
    view->OnNotification(n);
    EXPECT_EQ(nullptr, view->GetDocument().get());
    EXPECT_EQ(0, n->IsHandled());
    XpSharedPtr<ZfNotification> prompt(new ZfNotificationInformation(front, zfNotifyDocumentActivated, {}));
    view->OnNotification(prompt);
    EXPECT_EQ(nullptr, view->GetDocument().get());

    n = Internal(front, zfNotifyDocumentActivated);
    view->OnNotification(n);
    EXPECT_NE(0, n->IsHandled());
    EXPECT_EQ(front.get(), view->GetDocument().get());
    EXPECT_EQ(0.2f, view->GetContrast());
    EXPECT_EQ(std::vector<int>{zfNotifyDocumentActivated}, m_plug.PostedCodes());
    EXPECT_EQ(1, m_plug.UpdateCount());

    // 20009 of another document is not looked at; of the attached one it
    // refreshes the copy.
    n = Internal(back, zfNotifyDevelopmentChanged);
    view->OnNotification(n);
    EXPECT_EQ(0, n->IsHandled());
    EXPECT_EQ(0.2f, view->GetContrast());
    EXPECT_EQ(1, m_plug.UpdateCount());
    EXPECT_EQ(front.get(), view->GetDocument().get());
    Current(front).m_contrast = 0.4f;
    n = Internal(front, zfNotifyDevelopmentChanged);
    view->OnNotification(n);
    EXPECT_NE(0, n->IsHandled());
    EXPECT_EQ(0.4f, view->GetContrast());
    EXPECT_EQ(2, m_plug.UpdateCount());

    // A batch run's documents are never followed, 20009 included.
    front->SetBatchOwned(1);
    Current(front).m_contrast = 0.2f;
    view->OnNotification(Internal(front, zfNotifyDevelopmentChanged));
    EXPECT_EQ(0.4f, view->GetContrast());
    front->SetBatchOwned(0);
    view->OnNotification(Internal(front, zfNotifyDevelopmentChanged));
    EXPECT_EQ(0.2f, view->GetContrast());
    front->SetBatchOwned(1);
    view->OnNotification(Internal(front, zfNotifyDocumentClosed));
    EXPECT_EQ(front.get(), view->GetDocument().get());
    front->SetBatchOwned(0);

    // Close of another document: nothing; of the attached one: detached,
    // the getters keep the closed document's values, setters do nothing.
    view->OnNotification(Internal(back, zfNotifyDocumentClosed));
    EXPECT_EQ(front.get(), view->GetDocument().get());
    n = Internal(front, zfNotifyDocumentClosed);
    view->OnNotification(n);
    EXPECT_EQ(0, n->IsHandled());
    EXPECT_EQ(nullptr, view->GetDocument().get());
    EXPECT_EQ(0.2f, view->GetContrast());
    view->SetContrast(0.9f);
    view->SetWhiteBalancePreset(9);
    EXPECT_EQ(0, Entries(front));
    EXPECT_EQ(0, view->GetColorModeCount());
}

// A development change of an open document the palettes do not follow,
// made as the controller makes it (20009 through the dispatcher), stays out
// of the copy: the palettes keep showing the attached document, and its
// setters still compare against the attached document's values.
TEST_F(ZfViewDevelopmentTest, AChangeInABackgroundDocumentStaysOutOfTheCopy) {
    XpSharedPtr<ZfDocument> back = Open(Parameters(kStandard), false);
    XpSharedPtr<ZfDocument> front;
    ZfViewDevelopment* view = Attached(Parameters(kStandard), &front);
    Settle();
    Forget();
    const int updates = m_plug.UpdateCount();

    ZfDevelopmentParameters brighter = Parameters(kStandard, [](Adjuster& a) { a.m_exposure = 0.5f; });
    ASSERT_EQ(0, ZfGetDocumentController()->ApplyDevelopmentParameters(back, kZfWorkingImage, brighter, 7));
    Settle();
    ASSERT_EQ(std::vector<int>{7}, m_values.Effects());  // the change was announced
    EXPECT_EQ(0.0f, view->GetExposure());
    EXPECT_EQ(updates, m_plug.UpdateCount());
    EXPECT_EQ(front.get(), view->GetDocument().get());

    // +1 EV on the attached document is a change there, and is shown.
    view->SetExposure(1.0f);
    view->FinishEdit();
    Settle();
    EXPECT_EQ(1, Entries(front));
    EXPECT_EQ(0.5f, Current(front).m_exposure);
    EXPECT_EQ(1.0f, view->GetExposure());
    EXPECT_EQ(updates + 1, m_plug.UpdateCount());
}

TEST_F(ZfViewDevelopmentTest, HistogramFollowsCompleteUpdatesUnlessASelectionIsShown) {
    XpSharedPtr<ZfDocument> document = Open(Parameters(kStandard));
    {
        ZfDocumentWriteGuard write(document);
        ZfImage* image = document->GetImage(kZfWorkingImage);
        XpSharedPtr<ZfPixmap> working =
            zftest::AddPixmap(image, ZF_PIXMAP_CRCBY444_16, 0, 8, 6, XpSize(8, 6), XpSharedPtr<ZfPixmap>());
        zftest::AddPixmap(image, ZF_PIXMAP_DISPLAY, 0, 8, 6, XpSize(8, 6), working);
        document->GetSelection()->Set(1, XpRect(0, 0, 2, 2));
    }
    ZfViewDevelopment* view = View();
    ASSERT_EQ(0, view->GetHistogramImage().Resize(4, 4));
    view->OnNotification(Internal(document, zfNotifyDocumentOpened));
    EXPECT_TRUE(view->ShowsSelectionHistogram());
    EXPECT_EQ(1, view->GetHistogramImage().GetImageType());

    const XpRect all(0, 0, 8, 6);
    const XpSharedPtr<ZfObject> update(new ZfUpdateRect(0, all, all));
    // A selection is shown: a complete update changes nothing (but is
    // handled).
    XpSharedPtr<ZfNotification> n = Internal(document, zfNotifyImageUpdated, update);
    view->OnNotification(n);
    EXPECT_NE(0, n->IsHandled());
    EXPECT_TRUE(view->GetHistogramImage().IsSelectedArea());

    // The selection goes: the whole image, and updates follow it again.
    {
        ZfDocumentWriteGuard write(document);
        document->GetSelection()->Clear();
    }
    view->OnNotification(Internal(document, zfNotifySelectionChanged));
    EXPECT_FALSE(view->ShowsSelectionHistogram());
    EXPECT_FALSE(view->GetHistogramImage().IsSelectedArea());
    EXPECT_EQ(0, view->GetHistogramImage().GetImageType());
    {
        ZfDocumentWriteGuard write(document);
        document->GetSelection()->Set(0, XpRect(0, 0, 2, 2));
    }
    view->OnNotification(Internal(document, zfNotifySelectionHistogramReady));
    EXPECT_TRUE(view->ShowsSelectionHistogram());
    EXPECT_EQ(0, view->GetHistogramImage().GetImageType());
    EXPECT_TRUE(view->GetHistogramImage().IsSelectedArea());
}

// A drag on the main thread while refreshes arrive on the dispatcher: the
// refresh takes the document's read lock, then the view's lock; a setter
// must never hold the view's lock while its command takes the document's
// write lock. Run under ThreadSanitizer; a deadlock ends in the drain's
// guard time.
TEST_F(ZfViewDevelopmentTest, ADragAndRefreshesOnTheDispatcherDoNotDeadlock) {
    XpSharedPtr<ZfDocument> document;
    ZfViewDevelopment* view = Attached(Parameters(kStandard), &document);
    std::atomic<bool> dragging(true);
    std::thread poster([&] {
        for (int posted = 0; dragging.load() && posted < 5000; ++posted)
            ZfPostNotification(Internal(document, zfNotifyDevelopmentChanged));
    });
    for (int i = 1; i <= 200; ++i) {
        view->SetExposure(0.01f * static_cast<float>(i));
        (void)view->GetExposure();
    }
    view->FinishEdit();
    dragging = false;
    poster.join();
    Settle();
    EXPECT_EQ(1, Entries(document));
    EXPECT_EQ(2.0f, view->GetExposure());
}


// ---- Tone curves and the parameter pool ----

class ZfViewDevelopmentCurvesTest : public ZfViewDevelopmentTest {
protected:
    void TearDown() override {
        while (Configuration().GetParameterPoolCount() > 0) Configuration().RemoveParameterPoolEntry(0);
        ZfViewDevelopmentTest::TearDown();
    }
    // The editor's drag of point `index` of the current curve to (x, y).
    static void Drag(ZfViewDevelopment& view, unsigned index, double x, double y) {
        ZfViewDevelopment::ToneCurveAccess curves = view.AccessToneCurves();
        ASSERT_NE(nullptr, curves.GetCurrentToneCurve());
        curves.GetCurrentToneCurve()->SetControlPoint(index, XpToneCurve::Point(x, y));
    }
    static std::vector<XpToneCurve::Point> Points(const XpToneCurve& curve) { return curve.GetControlPoints(); }
    static bool SamePoints(const XpToneCurve& a, const XpToneCurve& b) {
        if (a.GetControlPointCount() != b.GetControlPointCount()) return false;
        for (int i = 0; i < a.GetControlPointCount(); ++i)
            if (a.GetControlPoints()[i].x != b.GetControlPoints()[i].x ||
                a.GetControlPoints()[i].y != b.GetControlPoints()[i].y)
                return false;
        return true;
    }
};

TEST_F(ZfViewDevelopmentCurvesTest, CurveQueriesNeedALoadedDocumentAndNineIsTheMostPoints) {
    ZfViewDevelopment* view = View();
    EXPECT_EQ(0, view->GetChannelCount());
    EXPECT_EQ(nullptr, view->GetCurrentToneCurve());
    EXPECT_EQ(nullptr, view->GetToneCurve(0));
    EXPECT_FALSE(view->CanAddToneCurvePoint());

    XpSharedPtr<ZfDocument> document = Open(Parameters(kStandard));
    view->OnNotification(Internal(document, zfNotifyDocumentOpened));
    EXPECT_EQ(4, view->GetChannelCount());
    EXPECT_EQ(view->GetToneCurve(0), view->GetCurrentToneCurve());
    EXPECT_EQ(view->GetToneCurve(3), view->GetToneCurveAt(3));
    EXPECT_EQ(nullptr, view->GetToneCurve(4));
    EXPECT_EQ(nullptr, view->GetToneCurveAt(-1));
    EXPECT_EQ(nullptr, view->GetToneCurveAt(4));
    uint8_t r = 1, g = 1, b = 1;
    EXPECT_FALSE(view->GetChannelColor(4, r, g, b));
    EXPECT_EQ(1, r);

    // Points are added while the curve has 8 or fewer: 9 at most.
    {
        ZfViewDevelopment::ToneCurveAccess curves = view->AccessToneCurves();
        for (int i = 1; i <= 6; ++i) curves.GetCurrentToneCurve()->InsertControlPoint(XpToneCurve::Point(0.1 * i, 0.1 * i));
        EXPECT_EQ(8, curves.GetCurrentToneCurve()->GetControlPointCount());
        EXPECT_TRUE(curves.CanAddToneCurvePoint());
        curves.GetCurrentToneCurve()->InsertControlPoint(XpToneCurve::Point(0.95, 0.9));
        EXPECT_FALSE(curves.CanAddToneCurvePoint());
    }

    // Unloaded or detached: no current curve, no channels.
    document->SetLoaded(false);
    EXPECT_EQ(nullptr, view->GetCurrentToneCurve());
    EXPECT_EQ(0, view->GetChannelCount());
    view->ApplyToneCurves();
    view->CommitToneCurves();
    view->ResetAllToneCurves();
    EXPECT_EQ(0, Entries(document));
    document->SetLoaded(true);
}

TEST_F(ZfViewDevelopmentCurvesTest, SelectingAChannelBringsItAndItsHistogramToTheFront) {
    XpSharedPtr<ZfDocument> document;
    ZfViewDevelopment* view = Attached(Parameters(kStandard), &document);
    ASSERT_EQ(0, view->ResizeHistogram(4, 4));
    ASSERT_NE(nullptr, view->GetHistogramPixmap());
    // A mark in the picture shows whether it was drawn again.
    auto mark = [&](uint8_t value) {
        auto lock = view->GetHistogramImage().LockSurface();
        view->GetHistogramPixmap()->GetBuffer()[0] = value;
    };
    auto marked = [&] {
        auto lock = view->GetHistogramImage().LockSurface();
        return view->GetHistogramPixmap()->GetBuffer()[0] == 7;
    };

    view->SelectToneCurveChannel(3);  // the palette's start: Y
    mark(7);
    view->SelectToneCurveChannel(1);
    EXPECT_FALSE(marked());
    const int expected[] = {1, 3, 0, 2};
    std::vector<int> order, histogram;
    for (const ZfViewDevelopment::orderData& o : view->GetToneCurveOrders()) order.push_back(o.channelId);
    for (const ZfHistogramImage::HistogramOrder& o : view->GetHistogramImage().GetOrders()) histogram.push_back(o.channelId);
    EXPECT_EQ(std::vector<int>(expected, expected + 4), order);
    EXPECT_EQ(order, histogram);
    EXPECT_EQ(view->GetToneCurve(1), view->GetCurrentToneCurve());
    uint8_t r = 0, g = 0, b = 0;
    ASSERT_TRUE(view->GetChannelColor(0, r, g, b));
    EXPECT_EQ(0, r);
    EXPECT_EQ(255, g);
    EXPECT_EQ(0, b);
    ASSERT_TRUE(view->GetChannelColor(1, r, g, b));  // Y keeps black
    EXPECT_EQ(0, r + g + b);

    // The current channel again, or one that does not exist: no redraw.
    mark(7);
    view->SelectToneCurveChannel(1);
    view->SelectToneCurveChannel(9);
    EXPECT_TRUE(marked());
}

TEST_F(ZfViewDevelopmentCurvesTest, PressesDragsAndReleasesOfTheEditor) {
    XpSharedPtr<ZfDocument> document;
    ZfViewDevelopment* view = Attached(Parameters(kStandard), &document);
    view->SetContrast(0.5f);
    view->FinishEdit();
    Settle();
    ASSERT_EQ(1, Entries(document));
    const XpSharedPtr<ZfCommand> before = document->GetCommandHistory()->GetTopUndoCommand();

    // Press and release without movement, before the timer fired.
    view->CancelToneCurveEdit();
    EXPECT_EQ(1, Entries(document));

    // The timer fired once in between: the release drops its entry, the
    // history is as before the press.
    view->ApplyToneCurves();
    EXPECT_EQ(-zfCommandKindToneCurve, TopKind(document));
    view->CancelToneCurveEdit();
    EXPECT_EQ(1, Entries(document));
    EXPECT_EQ(before.get(), document->GetCommandHistory()->GetTopUndoCommand().get());
    Settle();

    // A drag that fires the timer three times, then the release: one
    // finished entry holding the last position.
    const double ys[] = {0.6, 0.7, 0.8};
    for (double y : ys) {
        Drag(*view, 1, 1.0, y);
        view->ApplyToneCurves();
        Settle();
    }
    Drag(*view, 1, 1.0, 0.9);
    view->CommitToneCurves();
    EXPECT_EQ(2, Entries(document));
    EXPECT_EQ(zfCommandKindToneCurve, TopKind(document));
    EXPECT_EQ(0.9, Points(DocumentCurve(document, 0))[1].y);
    // The tone-curve kind changes the display only.
    Settle();
    EXPECT_EQ(2, m_values.Effects().back());
    Undo(document);
    EXPECT_TRUE(DocumentCurve(document, 0).IsIdentity());
    EXPECT_EQ(0.5f, Current(document).m_contrast);
}

TEST_F(ZfViewDevelopmentCurvesTest, HandedOutCurvesSurviveRefreshesAndTakeTheNewValues) {
    XpSharedPtr<ZfDocument> document;
    ZfViewDevelopment* view = Attached(Parameters(kStandard), &document);
    XpToneCurve* held = view->GetToneCurve(3);
    ZfDevelopmentParameters changed = Parameters(kStandard);
    changed.GetToneCurve(3)->SetControlPoint(1, XpToneCurve::Point(1.0, 0.5));
    document->GetImage(kZfWorkingImage)->SetDevelopmentParameters(changed);
    view->OnNotification(Internal(document, zfNotifyDevelopmentChanged));
    EXPECT_EQ(held, view->GetToneCurve(3));
    EXPECT_EQ(0.5, Points(*held)[1].y);
}

// The editor's reads and edits through the accessor while refreshes assign
// to the same curves on the dispatcher (ThreadSanitizer sees any overlap).
TEST_F(ZfViewDevelopmentCurvesTest, EditorAndRefreshesTakeTurnsOnTheCurves) {
    XpSharedPtr<ZfDocument> document;
    ZfViewDevelopment* view = Attached(Parameters(kStandard), &document);
    std::atomic<bool> editing(true);
    std::thread poster([&] {
        for (int posted = 0; editing.load() && posted < 5000; ++posted)
            ZfPostNotification(Internal(document, zfNotifyDevelopmentChanged));
    });
    for (int i = 0; i < 200; ++i) {
        Drag(*view, 1, 1.0, 0.5 + 0.001 * i);
        ZfViewDevelopment::ToneCurveAccess curves = view->AccessToneCurves();
        EXPECT_EQ(2, curves.GetCurrentToneCurve()->GetControlPointCount());
        EXPECT_NE(nullptr, curves.GetToneCurveAt(3)->GetLUT16(65536));
    }
    editing = false;
    poster.join();
    Settle();
    // The document never changed: a refresh brings the identity back into
    // the curve the editor holds.
    XpToneCurve* held = view->GetCurrentToneCurve();
    view->OnNotification(Internal(document, zfNotifyDevelopmentChanged));
    EXPECT_EQ(held, view->GetCurrentToneCurve());
    EXPECT_TRUE(held->IsIdentity());
}

TEST_F(ZfViewDevelopmentCurvesTest, ResetsAreOneEntryEach) {
    ZfDevelopmentParameters bent = Parameters(kStandard);
    for (int channel = 0; channel < 4; ++channel)
        bent.GetToneCurve(channel)->InsertControlPoint(XpToneCurve::Point(0.5, 0.25));
    XpSharedPtr<ZfDocument> document;
    ZfViewDevelopment* view = Attached(bent, &document);
    view->SelectToneCurveChannel(2);

    view->ResetCurrentToneCurve();
    EXPECT_EQ(1, Entries(document));
    EXPECT_EQ(zfCommandKindToneCurve, TopKind(document));
    EXPECT_TRUE(DocumentCurve(document, 2).IsIdentity());
    EXPECT_FALSE(DocumentCurve(document, 0).IsIdentity());
    Settle();

    view->ResetAllToneCurves();
    EXPECT_EQ(2, Entries(document));
    for (int channel = 0; channel < 4; ++channel) EXPECT_TRUE(DocumentCurve(document, channel).IsIdentity()) << channel;
    Undo(document);
    EXPECT_FALSE(DocumentCurve(document, 3).IsIdentity());
    EXPECT_TRUE(DocumentCurve(document, 2).IsIdentity());
}

TEST_F(ZfViewDevelopmentCurvesTest, ThePoolSavesDeletesAndAppliesCurrentSettings) {
    ZfViewDevelopment* view = View();
    view->SaveToParameterPool("nothing");
    EXPECT_EQ(0, view->GetParameterPoolCount());

    // An entry from a Vivid image.
    ZfDevelopmentParameters vivid = Parameters(kVivid, [](Adjuster& a) {
        a.m_contrast = 0.4f;
        a.m_whiteBalanceMode = 7;
        a.m_effectMode = 3;
        a.m_spoitY = 1234;
    });
    vivid.GetToneCurve(3)->InsertControlPoint(XpToneCurve::Point(0.5, 0.75));
    XpSharedPtr<ZfDocument> source = Open(vivid);
    view->OnNotification(Internal(source, zfNotifyDocumentOpened));
    view->SaveToParameterPool("Warm");
    view->SaveToParameterPool("Warm");
    ASSERT_EQ(2, view->GetParameterPoolCount());
    EXPECT_EQ(XpString("Warm"), view->GetParameterPoolEntry(1)->GetName());
    view->DeleteParameterPoolEntry(2);
    EXPECT_EQ(2, view->GetParameterPoolCount());
    view->DeleteParameterPoolEntry(1);
    EXPECT_EQ(1, view->GetParameterPoolCount());

    // Applied to a Standard image: the Standard Adjuster takes the values
    // and the curves; the mode and the other Adjuster stay.
    XpSharedPtr<ZfDocument> target = Open(Parameters(kStandard, [](Adjuster& a) { a.m_contrast = -0.2f; }));
    view->OnNotification(Internal(target, zfNotifyDocumentActivated));
    view->ApplyParameterPoolEntry(1);
    EXPECT_EQ(0, Entries(target));
    view->ApplyParameterPoolEntry(0);
    EXPECT_EQ(1, Entries(target));
    EXPECT_EQ(zfCommandKindPasteParameters, TopKind(target));
    ZfDevelopmentParameters& applied = target->GetImage(kZfWorkingImage)->GetDevelopmentParameters();
    EXPECT_EQ(kStandard, applied.GetCurrentColorMode());
    EXPECT_EQ(0.4f, Current(target).m_contrast);
    EXPECT_EQ(7, Current(target).m_whiteBalanceMode);
    EXPECT_EQ(3, Current(target).m_effectMode);
    EXPECT_EQ(1234, Current(target).m_spoitY);
    EXPECT_EQ(0.0f, applied.GetAdjuster(kVivid)->m_contrast);
    EXPECT_TRUE(SamePoints(*vivid.GetToneCurve(3), *applied.GetToneCurve(3)));

    // An entry whose colour mode has no Adjuster: a command that changes
    // nothing.
    ZfDevelopmentParameters empty;
    empty.SetName("Empty");
    Configuration().AddParameterPoolEntry(empty);
    ASSERT_EQ(nullptr, view->GetParameterPoolEntry(1)->GetCurrentAdjuster());
    view->ApplyParameterPoolEntry(1);
    EXPECT_EQ(2, Entries(target));
    EXPECT_EQ(zfCommandKindPasteParameters, TopKind(target));
    EXPECT_EQ(0.4f, Current(target).m_contrast);
}

TEST_F(ZfViewDevelopmentCurvesTest, APoolEntryReadsBackFromTheConfigurationFile) {
    ZfDevelopmentParameters saved = Parameters(kVivid, [](Adjuster& a) {
        a.m_saturation = -0.3f;
        a.m_whiteBalanceMode = 5;
    });
    saved.GetToneCurve(0)->InsertControlPoint(XpToneCurve::Point(0.25, 0.5));
    XpSharedPtr<ZfDocument> document;
    ZfViewDevelopment* view = Attached(saved, &document);
    view->SaveToParameterPool("Evening");

    xptest::TempDir folder;
    const XpString path(folder.file("config.xml").c_str());
    ASSERT_EQ(0, ZfGetApplication()->SaveConfiguration(path));
    Configuration().RemoveParameterPoolEntry(0);
    ASSERT_EQ(0, ZfGetApplication()->LoadConfiguration(path));

    ASSERT_EQ(1, view->GetParameterPoolCount());
    ZfDevelopmentParameters* entry = view->GetParameterPoolEntry(0);
    EXPECT_EQ(XpString("Evening"), entry->GetName());
    EXPECT_EQ(kVivid, entry->GetCurrentColorMode());
    // The file keeps the current mode's settings, which are what an entry
    // applies.
    ASSERT_NE(nullptr, entry->GetCurrentAdjuster());
    EXPECT_EQ(-0.3f, entry->GetCurrentAdjuster()->m_saturation);
    EXPECT_EQ(5, entry->GetCurrentAdjuster()->m_whiteBalanceMode);
    EXPECT_TRUE(SamePoints(*saved.GetToneCurve(0), *entry->GetToneCurve(0)));
}

}  // namespace
