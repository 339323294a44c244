// The commands the system executes, run through a document's command
// processor and the controller's undo and redo on in-memory documents: a
// slider drag that becomes one entry, the effect flags of the kinds, the
// recorded synchronisation of the two panes, quarter turns, the colour
// mode, and commands that refuse.
#include <gtest/gtest.h>

#include <memory>

#include "ZfCommandColorMode.h"
#include "ZfCommandDevelopment.h"
#include "ZfCommandRotate.h"
#include "ZfCommandUnfinished.h"
#include "ZfDevelopTestKit.h"
#include "ZfDocumentController.h"

namespace {

using zftest::ExposureOf;

constexpr int kRefused = 0x8000;

class ZfConcreteCommandsTest : public zftest::DevelopTest {
protected:
    static XpSharedPtr<ZfCommand> Development(const XpSharedPtr<ZfDocument>& document, int kind, float exposure) {
        const ZfDevelopmentParameters parameters = zftest::MakeParameters(exposure);
        return XpSharedPtr<ZfCommand>(new ZfCommandDevelopment(document, kind, &parameters));
    }
    static XpSharedPtr<ZfCommand> Unfinished(const XpSharedPtr<ZfCommand>& command) {
        return XpSharedPtr<ZfCommand>(new ZfCommandUnfinished(command));
    }
    static int Execute(const XpSharedPtr<ZfCommand>& command) {
        return command->GetDocument()->GetCommandProcessor()->Execute(command);
    }
    static ZfDocumentController* Controller() { return ZfGetDocumentController(); }
};

TEST_F(ZfConcreteCommandsTest, ADragIsOneEntryThatUndoesToBeforeTheDragAndRedoesToItsEnd) {
    XpSharedPtr<ZfDocument> document = Make();
    for (float exposure : {0.1f, 0.2f, 0.3f}) {
        ASSERT_EQ(0, Execute(Unfinished(Development(document, zfCommandKindExposure, exposure))));
        EXPECT_EQ(exposure, ExposureOf(document, kZfWorkingImage));
    }
    ZfCommandHistory* history = document->GetCommandHistory();
    history->FinishUnfinished();  // the release
    ASSERT_EQ(1, history->GetUndoCount());
    EXPECT_EQ(zfCommandKindExposure, history->GetTopUndoCommand()->GetKind());

    EXPECT_EQ(0, Controller()->Undo(document));
    EXPECT_EQ(0.0f, ExposureOf(document, kZfWorkingImage));
    EXPECT_EQ(0, Controller()->Redo(document));
    EXPECT_EQ(0.3f, ExposureOf(document, kZfWorkingImage));

    // The next drag of the same slider is an entry of its own.
    ASSERT_EQ(0, Execute(Unfinished(Development(document, zfCommandKindExposure, 0.4f))));
    EXPECT_EQ(2, history->GetUndoCount());
}

// The view model's commands own their target set and take the state before
// when they execute, by exchange with the image's set; merging hands the
// later command's sets over, so a merged command keeps none.
TEST_F(ZfConcreteCommandsTest, CommandsOwningTheirTargetTakeTheStateBeforeWhenTheyExecute) {
    XpSharedPtr<ZfDocument> document = Make();
    auto owned = [&document](float exposure) {
        std::unique_ptr<ZfDevelopmentParameters> target(new ZfDevelopmentParameters(zftest::MakeParameters(exposure)));
        return XpSharedPtr<ZfCommand>(new ZfCommandDevelopment(document, zfCommandKindExposure, std::move(target)));
    };
    const XpSharedPtr<ZfCommand> first = owned(0.3f);
    // Changed between construction and execution: the state before is the
    // one the command replaces.
    ASSERT_EQ(0, Controller()->ApplyDevelopmentParameters(document, kZfWorkingImage, zftest::MakeParameters(0.1f), 7));
    ASSERT_EQ(0, Execute(Unfinished(first)));
    EXPECT_EQ(0.3f, ExposureOf(document, kZfWorkingImage));

    const XpSharedPtr<ZfCommand> second = owned(0.5f);
    ASSERT_EQ(0, Execute(Unfinished(second)));
    EXPECT_EQ(0.5f, ExposureOf(document, kZfWorkingImage));
    const auto* merged = static_cast<const ZfCommandDevelopment*>(second.get());
    EXPECT_EQ(nullptr, merged->GetNewParameters());
    EXPECT_EQ(nullptr, merged->GetOldParameters());

    ZfCommandHistory* history = document->GetCommandHistory();
    history->FinishUnfinished();
    ASSERT_EQ(1, history->GetUndoCount());
    EXPECT_EQ(0, Controller()->Undo(document));
    EXPECT_EQ(0.1f, ExposureOf(document, kZfWorkingImage));
    EXPECT_EQ(0, Controller()->Redo(document));
    EXPECT_EQ(0.5f, ExposureOf(document, kZfWorkingImage));
}

TEST_F(ZfConcreteCommandsTest, WrappedCommandsOfDifferentKindsStayApart) {
    XpSharedPtr<ZfDocument> document = Make();
    const XpSharedPtr<ZfCommand> contrast = Unfinished(Development(document, zfCommandKindContrast, 0.1f));
    ASSERT_EQ(0, Execute(contrast));
    const XpSharedPtr<ZfCommand> saturation = Unfinished(Development(document, zfCommandKindSaturation, 0.2f));
    EXPECT_EQ(kRefused, contrast->Merge(saturation));
    ASSERT_EQ(0, Execute(saturation));
    EXPECT_EQ(2, document->GetCommandHistory()->GetUndoCount());
    // One undo reverts the saturation entry only, back to the contrast
    // entry's state.
    EXPECT_EQ(0, Controller()->Undo(document));
    EXPECT_EQ(0.1f, ExposureOf(document, kZfWorkingImage));
}

TEST_F(ZfConcreteCommandsTest, EachKindPassesItsEffectFlags) {
    const struct {
        int kind, flags;
    } cases[] = {
        {zfCommandKindColorTemperature, 7}, {zfCommandKindExposure, 7}, {zfCommandKindApConGain, 3},
        {zfCommandKindNrRange, 3},          {zfCommandKindHue, 7},      {zfCommandKindPasteParameters, 7},
        {zfCommandKindToneCurve, 2},
    };
    XpSharedPtr<ZfDocument> document = Make();
    std::vector<int> expected;
    for (const auto& c : cases) {
        ASSERT_EQ(0, Execute(Development(document, c.kind, 0.5f))) << c.kind;
        expected.push_back(c.flags);
    }
    // Undo and redo pass the same flags.
    EXPECT_EQ(0, Controller()->Undo(document));
    expected.push_back(2);
    EXPECT_EQ(0, Controller()->Redo(document));
    expected.push_back(2);
    Settle();
    EXPECT_EQ(expected, m_values.Effects());
}

TEST_F(ZfConcreteCommandsTest, ARecordedSynchronisationAppliesNothingUntilItIsRedone) {
    XpSharedPtr<ZfDocument> document = Make();
    const XpSharedPtr<ZfCommand> sync = Development(document, zfCommandKindSyncBeforeAfter, 0.7f);
    ASSERT_EQ(0, Execute(sync));
    EXPECT_EQ(0.0f, ExposureOf(document, kZfWorkingImage));
    EXPECT_TRUE(zftest::AllValid(document->GetImage(0)->GetPixmap(ZF_PIXMAP_DISPLAY, 3)));
    Settle();
    EXPECT_EQ(std::vector<int>{0}, m_values.Effects());

    // Its old state is what image 0 had when it was made.
    ASSERT_EQ(0, Controller()->ApplyDevelopmentParameters(document, kZfWorkingImage, zftest::MakeParameters(0.7f), 7));
    EXPECT_EQ(0, Controller()->Undo(document));
    EXPECT_EQ(0.0f, ExposureOf(document, kZfWorkingImage));
    EXPECT_EQ(0, Controller()->Redo(document));
    EXPECT_EQ(0.7f, ExposureOf(document, kZfWorkingImage));
}

TEST_F(ZfConcreteCommandsTest, QuarterTurnsComeBackAfterFourAndUndoStepByStep) {
    const struct {
        bool right;
        int start, expected;
    } turns[] = {{true, 0, 3}, {false, 0, 1}, {true, 1, 0}, {false, 3, 0}};
    for (const auto& t : turns) {
        XpSharedPtr<ZfDocument> document = Make(zftest::DocumentShape{zfDocumentTypeRaw, 40, 30, t.start});
        XpSharedPtr<ZfCommand> turn(t.right ? static_cast<ZfCommand*>(new ZfCommandRotateRight90(document))
                                            : static_cast<ZfCommand*>(new ZfCommandRotateLeft90(document)));
        EXPECT_EQ(zfCommandKindRotate, turn->GetKind());
        ASSERT_EQ(0, Execute(turn));
        EXPECT_EQ(t.expected, document->GetImageInformation()->GetRotation()) << t.right << " from " << t.start;
    }

    XpSharedPtr<ZfDocument> document = Make();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(0, Execute(XpSharedPtr<ZfCommand>(new ZfCommandRotateRight90(document))));
    EXPECT_EQ(0, document->GetImageInformation()->GetRotation());
    EXPECT_EQ(4, document->GetCommandHistory()->GetUndoCount());
    const int back[] = {1, 2, 3, 0};
    for (int expected : back) {
        EXPECT_EQ(0, Controller()->Undo(document));
        EXPECT_EQ(expected, document->GetImageInformation()->GetRotation());
    }

    // Merged, a turn takes over the later one's direction.
    ZfCommandRotate first(document, 1);
    EXPECT_EQ(0, first.Merge(XpSharedPtr<ZfCommand>(new ZfCommandRotate(document, 2))));
    EXPECT_EQ(2, first.GetNewDirection());
    EXPECT_EQ(kRefused, first.Merge(Development(document, zfCommandKindExposure, 0.1f)));
    EXPECT_EQ(2, first.GetNewDirection());
}

TEST_F(ZfConcreteCommandsTest, TheColourModeCommandAlwaysMakesEverythingStale) {
    XpSharedPtr<ZfDocument> document = Make();
    // After a tone-curve change (flags 2), a mode of the same colour space.
    ASSERT_EQ(0, Execute(Development(document, zfCommandKindToneCurve, 0.1f)));
    ASSERT_EQ(0, Execute(XpSharedPtr<ZfCommand>(new ZfCommandColorMode(document, zftest::kModeSrgbOther))));
    EXPECT_EQ(zftest::kModeSrgbOther, document->GetImage(0)->GetDevelopmentParameters().GetCurrentColorMode());
    EXPECT_TRUE(zftest::NoneValid(document->GetImage(0)->GetPixmap(ZF_PIXMAP_CRCBY444_16, 3)));
    EXPECT_EQ(0, Controller()->Undo(document));
    EXPECT_EQ(zftest::kModeSrgb, document->GetImage(0)->GetDevelopmentParameters().GetCurrentColorMode());
    Settle();
    EXPECT_EQ((std::vector<int>{2, 7, 7}), m_values.Effects());
}

TEST_F(ZfConcreteCommandsTest, ACommandThatFailsLeavesTheHistoryAsItWas) {
    XpSharedPtr<ZfDocument> document = Make();
    ASSERT_EQ(0, Execute(Development(document, zfCommandKindExposure, 0.2f)));
    Settle();
    Forget();

    // No target state.
    const XpSharedPtr<ZfCommand> empty(new ZfCommandDevelopment(document, zfCommandKindContrast, nullptr));
    EXPECT_EQ(kRefused, Execute(empty));
    EXPECT_EQ(kRefused, Execute(Unfinished(empty)));
    EXPECT_EQ(kRefused, empty->Redo());
    // A development command merges only its own kind and class.
    const XpSharedPtr<ZfCommand> exposure = Development(document, zfCommandKindExposure, 0.3f);
    EXPECT_EQ(kRefused, exposure->Merge(empty));
    EXPECT_EQ(kRefused, exposure->Merge(XpSharedPtr<ZfCommand>(new ZfCommandColorMode(document, zftest::kModeAdobe))));

    EXPECT_EQ(1, document->GetCommandHistory()->GetUndoCount());
    EXPECT_EQ(0.2f, ExposureOf(document, kZfWorkingImage));
    Settle();
    EXPECT_TRUE(m_recorder.All().empty());
}

} // namespace
