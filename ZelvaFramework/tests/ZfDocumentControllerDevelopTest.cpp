// The development and display operations of the document controller on
// in-memory documents whose conversion chains are complete: what each one
// makes stale, how the colour mode re-tags the pixmaps, how a rotation turns
// the display and the selection, the two-pane mode with its sharing and
// both synchronisations, the warning colours and the application-wide
// settings, and what each posts.
#include <gtest/gtest.h>

#include <thread>

#include "ZfApplication.h"
#include "ZfCommandDevelopment.h"
#include "ZfConfiguration.h"
#include "ZfDevelopTestKit.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfOperationSettings.h"
#include "ZfTransaction.h"

namespace {

using zftest::AllValid;
using zftest::DocumentShape;
using zftest::ExposureOf;
using zftest::NoneValid;

// Status the controller returns when it declines an operation: an image index that names no image,
// a two-pane mode that is already as asked, or panes with nothing to synchronise. An empty
// document is not declined but answered with 0.
constexpr int kRefused = 0x8000;

// The static helpers below take the document's read lock for a single lookup and give it back
// before they return, so they leave no lock held when a test makes its next controller call.
class ZfDocumentControllerDevelopTest : public zftest::DevelopTest {
protected:
    // The controller is the application's own, not one made per test, so a test that changes
    // application-wide settings through it has to put them back itself.
    static ZfDocumentController* Controller() { return ZfGetDocumentController(); }

    // The shared pointer outlives the guard, so a test can go on comparing or inspecting a pixmap
    // after the image has replaced it. Image 0 is the working image and image 1 the second pane.
    static XpSharedPtr<ZfPixmap> Pixmap(const XpSharedPtr<ZfDocument>& document, int image, int type, int level) {
        ZfDocumentReadGuard read(document);
        return document->GetImage(image)->GetPixmap(type, level);
    }
    static bool Shared(const XpSharedPtr<ZfDocument>& document) {
        ZfDocumentReadGuard read(document);
        return document->GetImage(kZfWorkingImage)->IsShared();
    }
    static XpRect Selection(const XpSharedPtr<ZfDocument>& document) {
        ZfDocumentReadGuard read(document);
        return document->GetSelection()->GetRect();
    }
    // Executes a development command the way a palette does.
    static int Develop(const XpSharedPtr<ZfDocument>& document, int kind, float exposure) {
        // Going through the command processor is what files the change in the command history. The
        // synchronisation test relies on that entry, while tests that need only the changed
        // pixmaps call the controller directly.
        const ZfDevelopmentParameters parameters = zftest::MakeParameters(exposure);
        return document->GetCommandProcessor()->Execute(
            XpSharedPtr<ZfCommand>(new ZfCommandDevelopment(document, kind, &parameters)));
    }
};

// Each edge is compared separately, so a failure names the edge that moved.
void ExpectRect(const XpRect& expected, const XpRect& actual) {
    EXPECT_EQ(expected.left, actual.left);
    EXPECT_EQ(expected.top, actual.top);
    EXPECT_EQ(expected.right, actual.right);
    EXPECT_EQ(expected.bottom, actual.bottom);
}

// ---- Parameters and colour mode ----

TEST_F(ZfDocumentControllerDevelopTest, NewParametersMakeStaleWhatTheirFlagsSay) {
    // Bit 1 makes the working pixmap stale and with it the display converted from it; bit 2 makes
    // only the display stale. Bit 4 changes nothing in the pixmaps: 7 behaves like 3, and 6 like
    // 2.
    struct Case {
        int flags;
        bool workingStale, displayStale;
    } const cases[] = {
        {7, true, true},
        {3, true, true},
        {2, false, true},
        {6, false, true},
        {0, false, false},
    };
    // Stored as a copy, or by exchange, which hands back the former set.
    for (const bool exchange : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << (exchange ? ", exchanged" : ", copied"));
        XpSharedPtr<ZfDocument> document = Make();
        // Starts the records afresh, so the effects compared at the end of the round belong to
        // this case alone.
        Forget();
        ZfDevelopmentParameters parameters = zftest::MakeParameters(0.5f);
        if (exchange) {
            EXPECT_EQ(0, Controller()->ExchangeDevelopmentParameters(document, kZfWorkingImage, parameters, c.flags));
            EXPECT_EQ(0.0f, parameters.GetCurrentAdjuster()->m_exposure);
        } else {
            EXPECT_EQ(0, Controller()->ApplyDevelopmentParameters(document, kZfWorkingImage, parameters, c.flags));
        }
        EXPECT_EQ(0.5f, ExposureOf(document, kZfWorkingImage));
        for (int level : {1, 3}) {
            // The raw pixmap is the input of the development, so new parameters leave it valid
            // whatever the flags say.
            EXPECT_TRUE(AllValid(Pixmap(document, 0, ZF_PIXMAP_WJX, level)));
            // Two checks are needed because a pixmap with some valid tiles is neither NoneValid
            // nor AllValid: together they demand that the working tiles are either all stale or
            // all untouched.
            EXPECT_EQ(c.workingStale, NoneValid(Pixmap(document, 0, ZF_PIXMAP_CRCBY444_16, level)));
            EXPECT_EQ(!c.workingStale, AllValid(Pixmap(document, 0, ZF_PIXMAP_CRCBY444_16, level)));
            EXPECT_EQ(c.displayStale, NoneValid(Pixmap(document, 0, ZF_PIXMAP_DISPLAY, level)));
        }
        Settle();
        // One announcement per call, carrying the flags as given. Flags 0 are announced too,
        // although no tile became stale.
        EXPECT_EQ(std::vector<int>{c.flags}, m_values.Effects());
    }
}

// Two-pane mode starts with both images holding the same pixmaps. A change to one pane must first
// give it pixmaps of its own, or making them stale would blank the other pane as well.
TEST_F(ZfDocumentControllerDevelopTest, NewParametersForASharedPaneLeaveTheOtherPaneAsItWas) {
    XpSharedPtr<ZfDocument> document = Make();
    ASSERT_EQ(0, Controller()->EnableTwoPane(document));
    const XpSharedPtr<ZfPixmap> before = Pixmap(document, 1, ZF_PIXMAP_DISPLAY, 3);
    // Precondition of the test: unless the panes really share a pixmap here, finding different
    // ones below would prove nothing.
    ASSERT_EQ(before.get(), Pixmap(document, 0, ZF_PIXMAP_DISPLAY, 3).get());

    EXPECT_EQ(0, Controller()->ApplyDevelopmentParameters(document, kZfWorkingImage, zftest::MakeParameters(0.5f), 7));
    EXPECT_FALSE(Shared(document));
    EXPECT_EQ(0.5f, ExposureOf(document, kZfWorkingImage));
    EXPECT_EQ(0.0f, ExposureOf(document, kZfSecondPaneImage));
    // Only the pixmaps that depend on the parameters are separated, the working and the display
    // one. The second pane keeps valid tiles and so needs no new conversion.
    for (int type : {ZF_PIXMAP_CRCBY444_16, ZF_PIXMAP_DISPLAY}) {
        EXPECT_NE(Pixmap(document, 0, type, 3).get(), Pixmap(document, 1, type, 3).get());
        EXPECT_TRUE(NoneValid(Pixmap(document, 0, type, 3)));
        EXPECT_TRUE(AllValid(Pixmap(document, 1, type, 3)));
    }
    // The sensor data stays shared.
    EXPECT_EQ(Pixmap(document, 0, ZF_PIXMAP_WJX, 3).get(), Pixmap(document, 1, ZF_PIXMAP_WJX, 3).get());
}

TEST_F(ZfDocumentControllerDevelopTest, AColourModeOfAnotherSpaceRetagsTheRawAndWorkingPixmaps) {
    // A new document is in space 1. Moving to space 2 means the working pixmap must be developed
    // again, so bit 1 is added to the caller's flags: 2 becomes 2 | 1 = 3. kModeSrgbOther is
    // another mode but stays in space 1, so its 2 remains 2; 7 already holds the bit.
    struct Case {
        xpColorMode mode;
        int flags, expectedFlags;
        int space;  // of the raw and working pixmaps afterwards
    } const cases[] = {
        {zftest::kModeAdobe, 2, 3, 2},
        {zftest::kModeSrgbOther, 2, 2, 1},
        {zftest::kModeAdobe, 7, 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flags " << c.flags);
        XpSharedPtr<ZfDocument> document = Make();
        Forget();
        EXPECT_EQ(0, Controller()->SetColorMode(document, kZfWorkingImage, c.mode, c.flags));
        EXPECT_EQ(c.mode, document->GetImage(0)->GetDevelopmentParameters().GetCurrentColorMode());
        // The space is also recorded in the image information, which has to agree with the tags on
        // the pixmaps.
        EXPECT_EQ(c.space, document->GetImageInformation()->GetImageColorSpace());
        for (int level : {1, 3}) {
            EXPECT_EQ(c.space, Pixmap(document, 0, ZF_PIXMAP_WJX, level)->GetColorSpace());
            EXPECT_EQ(c.space, Pixmap(document, 0, ZF_PIXMAP_CRCBY444_16, level)->GetColorSpace());
            // The display pixmap keeps its tag 1 whatever the mode. Just its tiles become stale,
            // as they were converted from the working pixmap under the former mode.
            EXPECT_EQ(1, Pixmap(document, 0, ZF_PIXMAP_DISPLAY, level)->GetColorSpace());
            EXPECT_EQ((c.expectedFlags & 1) != 0, NoneValid(Pixmap(document, 0, ZF_PIXMAP_CRCBY444_16, level)));
            EXPECT_TRUE(NoneValid(Pixmap(document, 0, ZF_PIXMAP_DISPLAY, level)));
        }
        Settle();
        EXPECT_EQ(std::vector<int>{c.expectedFlags}, m_values.Effects());
    }

    // The mode already current: nothing at all.
    XpSharedPtr<ZfDocument> document = Make();
    Forget();
    // Flags 7 would make everything stale, but they count only when the mode differs. The call
    // still returns 0, so the return value does not tell whether anything changed.
    EXPECT_EQ(0, Controller()->SetColorMode(document, kZfWorkingImage, zftest::kModeSrgb, 7));
    EXPECT_TRUE(AllValid(Pixmap(document, 0, ZF_PIXMAP_DISPLAY, 3)));
    Settle();
    EXPECT_TRUE(m_recorder.All().empty());
}

TEST_F(ZfDocumentControllerDevelopTest, AColourModeChangeInTheWorkingPaneKeepsTheOtherPanesWorkingPixmapTag) {
    // The second pane's working pixmap is still developed in sRGB: tagging
    // it Adobe RGB would give it the wrong colour change on display.
    XpSharedPtr<ZfDocument> document = Make();
    ASSERT_EQ(0, Controller()->EnableTwoPane(document));
    EXPECT_EQ(0, Controller()->SetColorMode(document, kZfWorkingImage, zftest::kModeAdobe, 2));
    // The mode change ends the sharing just as new parameters do, which is why the new tag can go
    // on image 0's working pixmap alone.
    EXPECT_FALSE(Shared(document));
    EXPECT_EQ(2, Pixmap(document, 0, ZF_PIXMAP_CRCBY444_16, 3)->GetColorSpace());
    EXPECT_EQ(1, Pixmap(document, 1, ZF_PIXMAP_CRCBY444_16, 3)->GetColorSpace());
    EXPECT_TRUE(AllValid(Pixmap(document, 1, ZF_PIXMAP_CRCBY444_16, 3)));
    EXPECT_EQ(zftest::kModeSrgb, document->GetImage(1)->GetDevelopmentParameters().GetCurrentColorMode());
}

// ---- Rotation ----

TEST_F(ZfDocumentControllerDevelopTest, ARotationTurnsTheDisplayOfEveryLevelAndTheSelection) {
    // The sides differ in length, so a turn that forgets to swap width and height shows up in the
    // sizes below.
    XpSharedPtr<ZfDocument> document = Make(DocumentShape{zfDocumentTypeRaw, 300, 200, 0});
    document->GetSelection()->Set(kZfWorkingImage, XpRect(10, 20, 110, 70));

    EXPECT_EQ(0, Controller()->SetRotation(document, 1));
    EXPECT_EQ(1, document->GetImageInformation()->GetRotation());
    // Rotation 1 takes a point (x, y) of the 300 wide image to (y, 300 - x). Left and right become
    // 20 and 70, the old top and bottom; top is 300 - 110 = 190 and bottom 300 - 10 = 290.
    ExpectRect(XpRect(20, 190, 70, 290), Selection(document));
    EXPECT_TRUE(document->GetSelection()->IsActiveFor(kZfWorkingImage));
    const struct {
        int level, width, height;
    } levels[] = {{3, 200, 300}, {1, 100, 150}};
    for (const auto& l : levels) {
        SCOPED_TRACE(l.level);
        const XpSharedPtr<ZfPixmap> display = Pixmap(document, 0, ZF_PIXMAP_DISPLAY, l.level);
        EXPECT_EQ(1, display->GetRotateDirection());
        EXPECT_EQ(l.width, display->GetWidth());
        EXPECT_EQ(l.height, display->GetHeight());
        // The turn is applied on the way from the working to the display pixmap, so the display
        // tiles must be converted again while the working tiles stay usable.
        EXPECT_TRUE(NoneValid(display));
        EXPECT_TRUE(AllValid(Pixmap(document, 0, ZF_PIXMAP_CRCBY444_16, l.level)));
    }
    // The display image rectangle follows: zoom and selection use it.
    ExpectRect(XpRect(0, 0, 200, 300), document->GetImage(0)->GetImageRect(ZF_PIXMAP_DISPLAY, 3));

    // The same rotation again: nothing.
    EXPECT_EQ(0, Controller()->SetRotation(document, 1));
    Settle();
    // Two calls were made but one notification is expected: setting the rotation already in force
    // returns 0 and posts nothing.
    EXPECT_EQ(1, Posted(zfNotifyImageChanged));

    // Four turns the same way come back to the start, selection and all.
    Forget();
    // Starting at 1, the rotation runs 2, 3, 0, 1. The selection is turned at each step against
    // the size the display has at that moment, so a wrong size at one step would leave it
    // displaced at the end.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(0, Controller()->RotateLeft90(document));
    EXPECT_EQ(1, document->GetImageInformation()->GetRotation());
    ExpectRect(XpRect(20, 190, 70, 290), Selection(document));
    EXPECT_EQ(1, Pixmap(document, 0, ZF_PIXMAP_DISPLAY, 3)->GetRotateDirection());
    Settle();
    EXPECT_EQ(4, Posted(zfNotifyImageChanged));

    // A right turn from 1 is 0, a left one from 0 is 1.
    EXPECT_EQ(0, Controller()->RotateRight90(document));
    // A right turn is three left turns, (1 + 3) % 4 = 0.
    EXPECT_EQ(0, document->GetImageInformation()->GetRotation());
    EXPECT_EQ(0, Controller()->RotateLeft90(document));
    EXPECT_EQ(1, document->GetImageInformation()->GetRotation());
}

TEST_F(ZfDocumentControllerDevelopTest, RotatingTwoPanesKeepsSharedPanesOnTheSameTurnedPixmaps) {
    XpSharedPtr<ZfDocument> document = Make();
    ASSERT_EQ(0, Controller()->EnableTwoPane(document));
    EXPECT_EQ(0, Controller()->RotateRight90(document));
    EXPECT_TRUE(Shared(document));
    for (int level : {1, 3}) {
        const XpSharedPtr<ZfPixmap> display = Pixmap(document, 0, ZF_PIXMAP_DISPLAY, level);
        // The same pointer in both images means one turned pixmap was filed for both panes.
        // Turning each pane separately would end the sharing and convert the same picture twice.
        EXPECT_EQ(display.get(), Pixmap(document, 1, ZF_PIXMAP_DISPLAY, level).get());
        // A right turn from 0 wraps round: (0 + 3) % 4 = 3.
        EXPECT_EQ(3, display->GetRotateDirection());
    }

    // Panes that differ are turned each on its own.
    XpSharedPtr<ZfDocument> apart = Make();
    ASSERT_EQ(0, Controller()->EnableTwoPane(apart));
    // Used here to part the panes. The second pane's display is still valid after it, so the stale
    // tiles found there below come from the rotation.
    ASSERT_EQ(0, Controller()->ApplyDevelopmentParameters(apart, kZfWorkingImage, zftest::MakeParameters(0.5f), 7));
    EXPECT_EQ(0, Controller()->SetRotation(apart, 2));
    for (int image : {0, 1}) {
        for (int level : {1, 3}) {
            EXPECT_EQ(2, Pixmap(apart, image, ZF_PIXMAP_DISPLAY, level)->GetRotateDirection());
            EXPECT_TRUE(NoneValid(Pixmap(apart, image, ZF_PIXMAP_DISPLAY, level)));
        }
    }
    EXPECT_NE(Pixmap(apart, 0, ZF_PIXMAP_DISPLAY, 3).get(), Pixmap(apart, 1, ZF_PIXMAP_DISPLAY, 3).get());
}

TEST_F(ZfDocumentControllerDevelopTest, TurnsFromTwoThreadsAtOnceAreNeitherLostNorMixed) {
    // Each turn reads the current rotation and sets the next one; two
    // threads turning together lose a turn unless each turn is one
    // operation. A whole number of full turns comes back to the start.
    constexpr int kTurnsPerThread = 200;
    XpSharedPtr<ZfDocument> document = Make(DocumentShape{zfDocumentTypeRaw, 300, 200, 0});
    document->GetSelection()->Set(kZfWorkingImage, XpRect(10, 20, 110, 70));
    // Two threads with 200 turns each make 400, or 100 full circles, so the rotation must end at
    // 0. With one turn lost it would be 399 % 4 = 3.
    const auto turn = [&] {
        for (int i = 0; i < kTurnsPerThread; ++i) EXPECT_EQ(0, Controller()->RotateLeft90(document));
    };
    // Zooms the same document while it is being turned. Each step in is paired with a step out, so
    // this thread too should leave the document as it found it.
    const auto zoom = [&] {
        for (int i = 0; i < kTurnsPerThread; ++i) {
            EXPECT_EQ(0, Controller()->ZoomIn(document));
            EXPECT_EQ(0, Controller()->ZoomOut(document));
        }
    };
    const double startZoom = document->GetViewSettings()->GetZoom();
    std::thread first(turn), second(turn), third(zoom);
    first.join();
    second.join();
    third.join();
    // The rotation, the display's direction and size, and the selection are separate values that
    // one turn changes together. Checking them all catches turns that interleaved even if the
    // number of turns came out right.
    EXPECT_EQ(0, document->GetImageInformation()->GetRotation());
    EXPECT_EQ(0, Pixmap(document, 0, ZF_PIXMAP_DISPLAY, 3)->GetRotateDirection());
    EXPECT_EQ(300, Pixmap(document, 0, ZF_PIXMAP_DISPLAY, 3)->GetWidth());
    ExpectRect(XpRect(10, 20, 110, 70), Selection(document));
    EXPECT_EQ(startZoom, document->GetViewSettings()->GetZoom());
    Settle();
    // A lost turn sets a rotation that is already in force and so posts nothing. The count
    // therefore reveals losses that happen to add up to a full circle and leave the rotation at 0.
    EXPECT_EQ(2 * kTurnsPerThread, Posted(zfNotifyImageChanged));
}

// ---- Selection and tool ----

TEST_F(ZfDocumentControllerDevelopTest, ASelectionCountsItsHistogramAndClearingEndsIt) {
    XpSharedPtr<ZfDocument> document = Make();
    EXPECT_EQ(0, Controller()->SetSelection(document, kZfWorkingImage, XpRect(10, 20, 110, 70)));
    EXPECT_TRUE(document->GetSelection()->IsActiveFor(kZfWorkingImage));
    ExpectRect(XpRect(10, 20, 110, 70), Selection(document));
    XpSharedPtr<ZfTransaction> counting;
    {
        // The guard ends with this block, before the wait, so the test does not sit on the
        // document's lock while the histogram is counted.
        ZfDocumentReadGuard read(document);
        counting = document->GetImage(kZfWorkingImage)->GetHistogramTransaction();
    }
    ASSERT_NE(nullptr, counting.get());
    EXPECT_EQ(0, counting->Wait(ZfTransaction::kWaitForever));
    // Counting runs apart from SetSelection, so the histogram is read only after the wait. Any sum
    // above zero will do, since the exact figure depends on the pixels.
    EXPECT_GT(document->GetImage(kZfWorkingImage)->GetSelectionHistogram(ZfImage::kLuminance).GetSum(0, 256), 0u);

    EXPECT_EQ(0, Controller()->ClearSelection(document));
    EXPECT_FALSE(document->GetSelection()->IsActive());
    Settle();
    // One for the new selection and one for clearing it.
    EXPECT_EQ(2, Posted(zfNotifySelectionChanged));
}

TEST_F(ZfDocumentControllerDevelopTest, TheToolIsStoredAndAnnouncedWithoutADocument) {
    ZfOperationSettings* settings = ZfGetApplication()->GetOperationSettings();
    // The tool belongs to the application, not to a document, so the former one is kept and put
    // back at the end for the tests that follow.
    const int before = settings->GetTool();
    EXPECT_EQ(0, Controller()->SetTool(zfToolAreaSelect));
    EXPECT_EQ(zfToolAreaSelect, settings->GetTool());
    Settle();
    const std::vector<zftest::Record> posted = m_recorder.Of(zfKindInternal, zfNotifyToolChanged);
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ(nullptr, posted[0].document);
    settings->SetTool(before);
}

// ---- Two-pane mode ----

TEST_F(ZfDocumentControllerDevelopTest, TwoPaneModeIsSwitchedOnAndOffOnceEach) {
    XpSharedPtr<ZfDocument> document = Make();
    // Switching off is refused while the mode is not on, just as switching on twice is refused
    // below.
    EXPECT_EQ(kRefused, Controller()->DisableTwoPane(document));
    EXPECT_EQ(0, Controller()->EnableTwoPane(document));
    EXPECT_TRUE(document->GetViewSettings()->IsTwoPane());
    EXPECT_TRUE(Shared(document));
    EXPECT_EQ(kRefused, Controller()->EnableTwoPane(document));
    // Nothing differs yet, so there is nothing to synchronise.
    EXPECT_EQ(kRefused, Controller()->SyncBeforeAfter(document, 1));
    // The last argument gives the direction: 1 brings the second pane's state to the working
    // image, 0 the working state to the second pane.
    EXPECT_EQ(kRefused, Controller()->SyncBeforeAfter(document, 0));
    EXPECT_EQ(0, Controller()->DisableTwoPane(document));
    EXPECT_FALSE(document->GetViewSettings()->IsTwoPane());
    // Switching off ends the sharing by emptying the second pane.
    EXPECT_FALSE(Shared(document));
    EXPECT_FALSE(document->GetImage(kZfSecondPaneImage)->HasLevel(3));
    // The working pane keeps its pixmaps.
    EXPECT_TRUE(AllValid(Pixmap(document, 0, ZF_PIXMAP_DISPLAY, 3)));
    Settle();
    // Refused calls announce nothing, so only the two real switches appear.
    EXPECT_EQ((std::vector<int>{1, 0}), m_values.TwoPane());
    EXPECT_EQ(0, Posted(zfNotifyBeforeAfterSynced));
    // The pane mode is a matter of view and leaves no entry to undo.
    EXPECT_EQ(0, document->GetCommandHistory()->GetCount());
}

TEST_F(ZfDocumentControllerDevelopTest, SyncingBeforeIsOneUndoableEntryAndSyncingAfterIsNone) {
    XpSharedPtr<ZfDocument> document = Make();
    ASSERT_EQ(0, Controller()->EnableTwoPane(document));
    // Makes the panes differ, without which synchronising is refused, and files the first history
    // entry.
    ASSERT_EQ(0, Develop(document, zfCommandKindExposure, 0.5f));
    Settle();
    Forget();

    // Back to the state of the second pane.
    EXPECT_EQ(0, Controller()->SyncBeforeAfter(document, 1));
    EXPECT_EQ(0.0f, ExposureOf(document, kZfWorkingImage));
    EXPECT_TRUE(Shared(document));
    EXPECT_EQ(Pixmap(document, 1, ZF_PIXMAP_DISPLAY, 3).get(), Pixmap(document, 0, ZF_PIXMAP_DISPLAY, 3).get());
    ZfCommandHistory* history = document->GetCommandHistory();
    // The exposure change is still there, with the synchronisation on top of it.
    ASSERT_EQ(2, history->GetUndoCount());
    EXPECT_EQ(zfCommandKindSyncBeforeAfter, history->GetTopUndoCommand()->GetKind());
    Settle();
    // Effect 0 means nothing to convert: the working image takes over the second pane's pixmaps
    // instead of making its own stale.
    EXPECT_EQ(std::vector<int>{0}, m_values.Effects());
    EXPECT_EQ(1, Posted(zfNotifyBeforeAfterSynced));
    EXPECT_EQ(1, Posted(zfNotifyHistoryChanged));

    // Undo gives image 0 its own state back; the second pane stays.
    EXPECT_EQ(0, Controller()->Undo(document));
    EXPECT_EQ(0.5f, ExposureOf(document, kZfWorkingImage));
    EXPECT_EQ(0.0f, ExposureOf(document, kZfSecondPaneImage));
    // The states differ again after the undo, so the panes can no longer use the same pixmaps.
    EXPECT_FALSE(Shared(document));
    EXPECT_EQ(0, Controller()->Redo(document));
    EXPECT_EQ(0.0f, ExposureOf(document, kZfWorkingImage));

    // The other way: the second pane takes the working state, unrecorded.
    XpSharedPtr<ZfDocument> after = Make();
    ASSERT_EQ(0, Controller()->EnableTwoPane(after));
    ASSERT_EQ(0, Develop(after, zfCommandKindExposure, 0.5f));
    EXPECT_EQ(0, Controller()->SyncBeforeAfter(after, 0));
    EXPECT_EQ(0.5f, ExposureOf(after, kZfSecondPaneImage));
    EXPECT_TRUE(Shared(after));
    EXPECT_EQ(Pixmap(after, 0, ZF_PIXMAP_CRCBY444_16, 3).get(), Pixmap(after, 1, ZF_PIXMAP_CRCBY444_16, 3).get());
    // The one entry is the exposure change; the synchronisation added none.
    EXPECT_EQ(1, after->GetCommandHistory()->GetCount());
}

// ---- Display settings ----

TEST_F(ZfDocumentControllerDevelopTest, WarningColoursAndWorkingSpaceChangeOnlyTheDisplay) {
    XpSharedPtr<ZfDocument> document = Make();
    // Clearing a bit that is clear changes nothing.
    EXPECT_EQ(0, Controller()->SetOverRangeDisplay(document, 0, zfOverRangeWhite));
    // Space 1 is the one already set, so this call too returns 0 without an effect.
    EXPECT_EQ(0, Controller()->SetWorkingColorSpace(document, 1));
    EXPECT_TRUE(AllValid(Pixmap(document, 0, ZF_PIXMAP_DISPLAY, 3)));
    Settle();
    EXPECT_TRUE(m_recorder.All().empty());

    // The second argument holds the bits to set and the third those to clear.
    EXPECT_EQ(0, Controller()->SetOverRangeDisplay(document, zfOverRangeWhite, 0));
    EXPECT_EQ(zfOverRangeWhite, document->GetViewSettings()->GetOverRangeDisplay());
    EXPECT_TRUE(NoneValid(Pixmap(document, 0, ZF_PIXMAP_DISPLAY, 3)));
    EXPECT_TRUE(AllValid(Pixmap(document, 0, ZF_PIXMAP_CRCBY444_16, 3)));
    // Both masks work in one call: white is cleared and black set, which leaves black alone and
    // costs one display conversion instead of two.
    EXPECT_EQ(0, Controller()->SetOverRangeDisplay(document, zfOverRangeBlack, zfOverRangeWhite));
    EXPECT_EQ(zfOverRangeBlack, document->GetViewSettings()->GetOverRangeDisplay());
    EXPECT_EQ(0, Controller()->SetWorkingColorSpace(document, 2));
    EXPECT_EQ(2, document->GetImageInformation()->GetWorkingColorSpace());
    Settle();
    // Three effective changes, each with flags 6. Bit 1 is missing, so the working pixmaps stay
    // valid.
    EXPECT_EQ((std::vector<int>{6, 6, 6}), m_values.Effects());

    // Panes that differ: the second one's display is stale as well.
    XpSharedPtr<ZfDocument> apart = Make();
    ASSERT_EQ(0, Controller()->EnableTwoPane(apart));
    ASSERT_EQ(0, Controller()->ApplyDevelopmentParameters(apart, kZfWorkingImage, zftest::MakeParameters(0.5f), 2));
    // Flags 2 parted the panes without touching the second one. This makes sure that its stale
    // tiles below come from the warning colours.
    ASSERT_TRUE(AllValid(Pixmap(apart, 1, ZF_PIXMAP_DISPLAY, 3)));
    EXPECT_EQ(0, Controller()->SetOverRangeDisplay(apart, zfOverRangeOutOfBounds, 0));
    EXPECT_TRUE(NoneValid(Pixmap(apart, 1, ZF_PIXMAP_DISPLAY, 3)));
}

TEST_F(ZfDocumentControllerDevelopTest, DisplayColoursAreRefreshedOnlyForAnOpenDocument) {
    XpSharedPtr<ZfDocument> document = Make();
    document->SetLoaded(false);
    // A closed document is no error: the call returns 0 but neither touches the tiles nor posts
    // anything.
    EXPECT_EQ(0, Controller()->RefreshDisplayColors(document));
    EXPECT_TRUE(AllValid(Pixmap(document, 0, ZF_PIXMAP_DISPLAY, 3)));
    Settle();
    EXPECT_TRUE(m_recorder.All().empty());

    document->SetLoaded(true);
    EXPECT_EQ(0, Controller()->RefreshDisplayColors(document));
    EXPECT_TRUE(NoneValid(Pixmap(document, 0, ZF_PIXMAP_DISPLAY, 1)));
    Settle();
    EXPECT_EQ(std::vector<int>{6}, m_values.Effects());
}

TEST_F(ZfDocumentControllerDevelopTest, ColourManagementSettingsAreAnnouncedOnlyWhenTheyChange) {
    ZfConfiguration* configuration = ZfGetApplication()->GetConfiguration();
    const bool use = configuration->GetUseMonitorProfile();
    const XpString path = configuration->GetMonitorProfilePath();

    // The path is a string built anew from the same characters, so the settings must be compared
    // by content to be found unchanged.
    EXPECT_EQ(0, Controller()->SetColorManagementSettings(use ? 1 : 0, XpString(path.c_str())));
    Settle();
    EXPECT_EQ(0, Posted(zfNotifyColorManagementChanged));

    // Path and switch are changed one at a time, so each must be announced on its own account.
    EXPECT_EQ(0, Controller()->SetColorManagementSettings(use ? 1 : 0, "/Library/ColorSync/Profiles/Other.icc"));
    EXPECT_STREQ("/Library/ColorSync/Profiles/Other.icc", configuration->GetMonitorProfilePath().c_str());
    EXPECT_EQ(0, Controller()->SetColorManagementSettings(use ? 0 : 1, "/Library/ColorSync/Profiles/Other.icc"));
    EXPECT_EQ(!use, configuration->GetUseMonitorProfile());
    Settle();
    const std::vector<zftest::Record> posted = m_recorder.Of(zfKindInternal, zfNotifyColorManagementChanged);
    ASSERT_EQ(2u, posted.size());
    // The settings concern the whole application, so the notification carries no document.
    EXPECT_EQ(nullptr, posted[0].document);

    configuration->SetUseMonitorProfile(use);
    configuration->SetMonitorProfilePath(path);
}

TEST_F(ZfDocumentControllerDevelopTest, AnEmptyDocumentOrAMissingImageChangesNothing) {
    // An empty pointer is answered with 0 by each operation tried here, unlike the missing image
    // further down, which is refused.
    const XpSharedPtr<ZfDocument> none;
    EXPECT_EQ(0, Controller()->ApplyDevelopmentParameters(none, 0, zftest::MakeParameters(0.5f), 7));
    EXPECT_EQ(0, Controller()->SetColorMode(none, 0, zftest::kModeAdobe, 7));
    EXPECT_EQ(0, Controller()->SetRotation(none, 1));
    EXPECT_EQ(0, Controller()->EnableTwoPane(none));
    EXPECT_EQ(0, Controller()->SyncBeforeAfter(none, 1));
    EXPECT_EQ(0, Controller()->SetOverRangeDisplay(none, 1, 0));

    XpSharedPtr<ZfDocument> document = Make();
    EXPECT_EQ(kRefused, Controller()->ApplyDevelopmentParameters(document, 2, zftest::MakeParameters(0.5f), 7));
    ZfDevelopmentParameters kept = zftest::MakeParameters(0.5f);
    EXPECT_EQ(kRefused, Controller()->ExchangeDevelopmentParameters(document, 2, kept, 7));
    // A refused exchange leaves the caller's set as it was. Had it been swapped, the exposure
    // would now be the document's 0.
    EXPECT_EQ(0.5f, kept.GetCurrentAdjuster()->m_exposure);
    // Index -1 and index 2 lie just outside the two pane images, 0 and 1, so both ends of the
    // range are tried.
    EXPECT_EQ(kRefused, Controller()->SetColorMode(document, -1, zftest::kModeAdobe, 7));
    EXPECT_EQ(kRefused, Controller()->SetSelection(document, 2, XpRect(0, 0, 10, 10)));
    EXPECT_TRUE(AllValid(Pixmap(document, 0, ZF_PIXMAP_DISPLAY, 3)));
    Settle();
    EXPECT_TRUE(m_recorder.All().empty());
}

} // namespace
