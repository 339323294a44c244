// The image document and its window, opened from real files through the
// application's document controller: command validation per document type,
// the multi-step undo menu and the Undo title, copy and paste of development
// parameters (also against the pasteboard form the browser uses), the view
// toggles, the zoom combo, the progress tab, sizing the window to the image,
// the palettes on closing, and that closed documents are released.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "MessageDialogController.h"
#include "PaletteManager.h"
#include "TiffEmitter.h"
#include "WjxBuilder.h"
#include "XpAutoreleasePool.h"
#include "XpIniElement.h"
#include "XpTestSupport.h"
#include "ZbPasteboardType.h"
#include "ZfApplication.h"
#include "ZfCommandDevelopment.h"
#include "ZfCommandRotate.h"
#include "ZfCommandUnfinished.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfFrameworkTestKit.h"
#include "ZmDocument.h"
#include "ZmDocumentController.h"
#include "ZmTestKit.h"
#include "ZmView.h"
#include "ZmWindowController.h"

// The window controller's sizing to the image, called again by a test.
@interface ZmWindowController (ZmDocumentTestAccess)
- (void)_sizeWindowToImage:(const XpSharedPtr<ZfDocument>&)document;
@end

namespace {

// The exposure of image 0's current colour mode.
float Exposure(const XpSharedPtr<ZfDocument>& document) {
    voxa_tavik::Adjuster* adjuster =
        document->GetImage(kZfWorkingImage)->GetDevelopmentParameters().GetCurrentAdjuster();
    return adjuster != nullptr ? adjuster->m_exposure : -1000.0f;
}

// A development command of `kind` setting image 0's exposure.
XpSharedPtr<ZfCommand> ExposureCommand(const XpSharedPtr<ZfDocument>& document, float exposure,
                                       int kind = zfCommandKindExposure) {
    std::unique_ptr<ZfDevelopmentParameters> target(
        document->GetImage(kZfWorkingImage)->GetDevelopmentParameters().Clone());
    target->GetCurrentAdjuster()->m_exposure = exposure;
    return XpSharedPtr<ZfCommand>(new ZfCommandDevelopment(document, kind, std::move(target)));
}

class ZmDocumentGui : public zmtest::DocumentGuiTest {
protected:
    void SetUp() override {
        zmtest::DocumentGuiTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(nullptr, ZfGetApplication());
        ZfGetNotificationManager()->AddObserver(&m_recorder);
        m_observing = true;
    }

    void TearDown() override {
        if (m_observing) {
            zmtest::CloseAllDocuments();
            EXPECT_TRUE(zftest::Drain(m_recorder));
            EXPECT_TRUE(zftest::Drain(m_recorder, true));
            EXPECT_EQ(zfObserverRemoved, ZfGetNotificationManager()->RemoveObserver(&m_recorder));
        }
        zmtest::DocumentGuiTest::TearDown();
    }

    static XpSharedPtr<ZfDocument> Framework(ZmDocument* document) {
        return [document GetZfDocumentPtr]->m_pDocument;
    }

    struct Answer {
        BOOL answered, enabled, checked;
    };
    static Answer Validate(ZmDocument* document, int tag) {
        Answer answer{NO, YES, NO};
        answer.answered = [document _validateCommandUI:nil tag:tag isEnabled:&answer.enabled isChecked:&answer.checked];
        return answer;
    }

    // Puts data of the development-parameter type on the general pasteboard.
    static void OfferOnPasteboard(NSData* data) {
        NSString* type = ZmGetDevelopmentParametersPasteboardType();
        NSPasteboard* pasteboard = [NSPasteboard generalPasteboard];
        [pasteboard declareTypes:[NSArray arrayWithObject:type] owner:nil];
        [pasteboard setData:data forType:type];
    }

    static void ClearPasteboard() {
        [[NSPasteboard generalPasteboard] declareTypes:[NSArray arrayWithObject:NSStringPboardType] owner:nil];
        [[NSPasteboard generalPasteboard] setString:@"text" forType:NSStringPboardType];
    }

    bool WaitForWarning(const char* key) {
        const std::string text = ZfGetString(key).c_str();
        return m_recorder.WaitUntil([&](const std::vector<zftest::Record>& records) {
            for (const zftest::Record& r : records)
                if (r.kind == zfKindWarning && r.code == zfCommandKindPasteParameters && r.message == text) return true;
            return false;
        });
    }

    zftest::RecordingObserver m_recorder;
    bool m_observing = false;
};

TEST_F(ZmDocumentGui, TagsFollowTheDocumentTypeAndThePasteboard) {
    // Large enough to open below the top zoom (the window fits the image).
    ZmDocument* jpeg = Open(Jpeg("a.jpg", 1600, 1200));
    ZmDocument* raw = Open(Wjx("b.wjx"));
    ASSERT_NE(nil, jpeg);
    ASSERT_NE(nil, raw);
    for (bool offered : {false, true}) {
        if (offered)
            OfferOnPasteboard([@"<plist/>" dataUsingEncoding:NSUTF8StringEncoding]);
        else
            ClearPasteboard();
        struct Case {
            ZmDocument* document;
            int tag;
            Answer expected;
        } const cases[] = {
            {jpeg, 303, {YES, NO, NO}},
            {jpeg, 304, {YES, NO, NO}},
            {raw, 303, {YES, YES, NO}},
            {raw, 304, {YES, offered ? YES : NO, NO}},
            {jpeg, 305, {YES, YES, NO}},
            {jpeg, 306, {YES, YES, NO}},
            {jpeg, 207, {YES, YES, NO}},
            {jpeg, 206, {YES, NO, NO}},  // nothing changed yet
            {jpeg, 301, {YES, NO, NO}},
            {jpeg, 302, {YES, NO, NO}},
            {jpeg, 402, {YES, YES, NO}},
            {jpeg, 406, {YES, YES, NO}},
            {jpeg, 4071, {YES, NO, NO}},  // one pane
            {jpeg, 4111, {YES, YES, YES}},  // sRGB
            {jpeg, 4112, {YES, YES, NO}},
            {jpeg, 5, {YES, YES, NO}},    // a multi-step item
            {jpeg, 201, {NO, YES, NO}},   // not the document's
            {jpeg, 701, {NO, YES, NO}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "tag " << c.tag << (c.document == raw ? " raw" : " jpeg")
                                            << (offered ? " offered" : ""));
            const Answer a = Validate(c.document, c.tag);
            EXPECT_EQ(c.expected.answered, a.answered);
            EXPECT_EQ(c.expected.enabled, a.enabled);
            EXPECT_EQ(c.expected.checked, a.checked);
        }
    }
}

TEST_F(ZmDocumentGui, MultiUndoOffersTheTenMostRecentStepsAndUndoesAsMany) {
    ZmDocument* document = Open(Jpeg("m.jpg"));
    ASSERT_NE(nil, document);
    XpSharedPtr<ZfDocument> d = Framework(document);
    EXPECT_EQ(nil, [document _multiUndoMenu]);  // empty history: no menu
    for (int i = 0; i < 15; ++i) [document receiveEditRotateRight:nil];
    ASSERT_EQ(15, d->GetCommandHistory()->GetUndoCount());
    EXPECT_TRUE([document isDocumentEdited]);

    NSMenu* menu = [document _multiUndoMenu];
    ASSERT_EQ(10, [menu numberOfItems]);
    NSString* rotate = ZfGetString("Commands", "5").GetNSString();
    for (NSInteger i = 0; i < 10; ++i) {
        NSMenuItem* item = [menu itemAtIndex:i];
        EXPECT_EQ(i + 1, [item tag]);
        EXPECT_TRUE([[item title] isEqualToString:rotate]);
        EXPECT_TRUE(sel_isEqual(@selector(_executeMultiUndo:), [item action]));
        EXPECT_EQ(document, [item target]);
    }
    [document _executeMultiUndo:[menu itemAtIndex:2]];
    EXPECT_EQ(12, d->GetCommandHistory()->GetUndoCount());
    EXPECT_EQ(3, d->GetCommandHistory()->GetRedoCount());
    NSMenu* redo = [document _multiRedoMenu];
    ASSERT_EQ(3, [redo numberOfItems]);
    [document _executeMultiRedo:[redo itemAtIndex:0]];
    EXPECT_EQ(13, d->GetCommandHistory()->GetUndoCount());
}

TEST_F(ZmDocumentGui, UndoTitleNamesTheDraggedControl) {
    ZmDocument* document = Open(Wjx("t.wjx"));
    ASSERT_NE(nil, document);
    XpSharedPtr<ZfDocument> d = Framework(document);
    NSString* undo = [static_cast<ZmDocumentController*>([NSDocumentController sharedDocumentController])
        _getOriginalUndoName];
    NSMenuItem* item = [[[NSMenuItem alloc] initWithTitle:@"x" action:@selector(receiveEditUndo:) keyEquivalent:@""]
        autorelease];
    [item setTag:301];
    EXPECT_FALSE([document validateMenuItem:item]);
    EXPECT_TRUE([[item title] isEqualToString:undo]);

    // A slider still being dragged: the wrapper is named by what it wraps.
    XpSharedPtr<ZfCommand> drag(new ZfCommandUnfinished(ExposureCommand(d, 0.5f)));
    ASSERT_EQ(0, d->GetCommandProcessor()->Execute(drag));
    EXPECT_TRUE([document validateMenuItem:item]);
    NSString* expected =
        [NSString stringWithFormat:@"%@ - %@", undo, ZfGetString("Commands", "11").GetNSString()];
    EXPECT_TRUE([[item title] isEqualToString:expected]) << [[item title] UTF8String];
    EXPECT_TRUE([[document _multiUndoMenu] numberOfItems] == 1 &&
                [[[[document _multiUndoMenu] itemAtIndex:0] title] isEqualToString:ZfGetString("Commands", "11")
                                                                                       .GetNSString()]);
}

TEST_F(ZmDocumentGui, CopiedParametersPasteIntoAnotherRawImageAsOneStep) {
    ZmDocument* source = Open(Wjx("s.wjx"));
    ZmDocument* target = Open(Wjx("t.wjx"));
    ASSERT_NE(nil, source);
    ASSERT_NE(nil, target);
    XpSharedPtr<ZfDocument> s = Framework(source);
    XpSharedPtr<ZfDocument> t = Framework(target);
    ZfExecuteCommand(ExposureCommand(s, 1.25f));
    ASSERT_FLOAT_EQ(1.25f, Exposure(s));
    ASSERT_NE(1.25f, Exposure(t));

    [source receiveEditCopy:nil];
    EXPECT_TRUE([[[NSPasteboard generalPasteboard] types] containsObject:ZmGetDevelopmentParametersPasteboardType()]);
    EXPECT_TRUE(Validate(target, 304).enabled);
    [target receiveEditPaste:nil];
    EXPECT_FLOAT_EQ(1.25f, Exposure(t));
    ASSERT_EQ(1, t->GetCommandHistory()->GetUndoCount());
    EXPECT_EQ(zfCommandKindPasteParameters, t->GetCommandHistory()->GetTopUndoCommand()->GetKind());
    [target receiveEditUndo:nil];
    EXPECT_NE(1.25f, Exposure(t));

    // The browser's side reads and writes the same type: what the document
    // copied loads there, and what it writes pastes here.
    ZfDevelopmentParameters read;
    ASSERT_EQ(0, read.LoadFromPasteboard(ZmGetDevelopmentParametersPasteboardType()));
    EXPECT_FLOAT_EQ(1.25f, read.GetCurrentAdjuster()->m_exposure);
    read.GetCurrentAdjuster()->m_exposure = -0.75f;
    XpIniDict* root = XpIniDict::CreateRoot();
    ASSERT_EQ(0, read.Write(root));
    ASSERT_EQ(0, root->SaveToPasteboard(ZmGetDevelopmentParametersPasteboardType()));
    XpIniDict::DeleteRoot(root);
    [target receiveEditPaste:nil];
    EXPECT_FLOAT_EQ(-0.75f, Exposure(t));
}

// Watches for modal dialogs from the main thread's run loop and ends each
// one, counting the distinct dialog windows, until told to stop.
struct DialogWatch : std::enable_shared_from_this<DialogWatch> {
    std::vector<const void*> windows;
    bool stop = false;

    void Arm() {
        std::shared_ptr<DialogWatch> self = shared_from_this();
        zmtest::PerformLater([self] { self->Look(); });
    }
    void Look() {
        NSWindow* modal = [NSApp modalWindow];
        if (modal != nil) {
            if (std::find(windows.begin(), windows.end(), static_cast<const void*>(modal)) == windows.end())
                windows.push_back(modal);
            zmtest::StopModal(1);
        }
        if (!stop) Arm();
    }
};

TEST_F(ZmDocumentGui, ForeignPasteboardDataIsRefusedWithAWarning) {
    ZmDocument* document = Open(Wjx("f.wjx"));
    ASSERT_NE(nil, document);
    XpSharedPtr<ZfDocument> d = Framework(document);
    const float before = Exposure(d);
    struct Case {
        const char* what;
        NSData* data;  // nil: the type is not offered at all
    } const cases[] = {
        {"not offered", nil},
        {"not a property list", [@"not a settings tree" dataUsingEncoding:NSUTF8StringEncoding]},
        {"a tree without parameters",
         [@"<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Other</key><string>x</string></dict></plist>"
             dataUsingEncoding:NSUTF8StringEncoding]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_recorder.Clear();
        if (c.data != nil)
            OfferOnPasteboard(c.data);
        else
            ClearPasteboard();
        [document receiveEditPaste:nil];
        EXPECT_TRUE(WaitForWarning("Warnings/Development/CantPaste"));
        EXPECT_EQ(0, d->GetCommandHistory()->GetCount());
        EXPECT_EQ(before, Exposure(d));
    }
    // Each warning reaches the user as a dialog once the main thread runs
    // again; all are answered here, so none is left to come up during a
    // later test of the same process.
    zmtest::ModalGuard guard;
    std::shared_ptr<DialogWatch> watch = std::make_shared<DialogWatch>();
    watch->Arm();
    ASSERT_TRUE(zftest::Drain(m_recorder, true));
    EXPECT_TRUE(zmtest::RunUntil([&] { return !watch->windows.empty(); }));
    zmtest::DrainEvents();
    watch->stop = true;
    EXPECT_TRUE(zmtest::RunUntil([&] { return [NSApp modalWindow] == nil; }));
    zmtest::DrainEvents();
    EXPECT_FALSE(guard.Fired());
}

TEST_F(ZmDocumentGui, ViewTogglesComeBackToWhereTheyStarted) {
    ZmDocument* document = Open(Jpeg("v.jpg"));
    ASSERT_NE(nil, document);
    XpSharedPtr<ZfDocument> d = Framework(document);
    ZfGetDocumentController()->SetOverRangeDisplay(d, zfOverRangeWhite, 0);
    struct Case {
        SEL action;
        int tag;
    } const cases[] = {
        {@selector(receiveViewBlackOver:), 408},
        {@selector(receiveViewWhiteOver:), 409},
        {@selector(receiveViewOutOfBounds:), 410},
        {@selector(receiveViewTwoPane:), 406},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const BOOL before = Validate(document, c.tag).checked;
        const int flags = d->GetViewSettings()->GetOverRangeDisplay();
        [document performSelector:c.action withObject:nil];
        EXPECT_NE(before, Validate(document, c.tag).checked);
        [document performSelector:c.action withObject:nil];
        EXPECT_EQ(before, Validate(document, c.tag).checked);
        EXPECT_EQ(flags, d->GetViewSettings()->GetOverRangeDisplay());
    }
}

TEST_F(ZmDocumentGui, ZoomComboTakesDigitsOnlyAndShowsTheZoomSet) {
    ZmDocument* document = Open(Jpeg("z.jpg"));
    ASSERT_NE(nil, document);
    ZmWindowController* controller = Controller(document);
    NSComboBox* combo = [controller comboZoom];
    ASSERT_EQ(10, [combo numberOfItems]);
    EXPECT_TRUE([[combo itemObjectValueAtIndex:0] isEqual:@"13%"]);
    EXPECT_TRUE([[combo itemObjectValueAtIndex:1] isEqual:@"17%"]);
    EXPECT_TRUE([[combo itemObjectValueAtIndex:4] isEqual:@"33%"]);
    EXPECT_TRUE([[combo itemObjectValueAtIndex:9] isEqual:@"400%"]);

    XpSharedPtr<ZfDocument> d = Framework(document);
    struct Case {
        NSString* typed;
        NSString* kept;
        double zoom;
        NSString* shown;
    } const cases[] = {
        {@"1a5x0", @"150", 1.5, @"150%"},
        {@"", @"", 0.125, @"13%"},  // zoom 0, clamped to the least
        {@"9999", @"9999", 4.0, @"400%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE([c.typed UTF8String]);
        [combo setStringValue:c.typed];
        [controller controlTextDidChange:nil];
        EXPECT_TRUE([[combo stringValue] isEqualToString:c.kept]) << [[combo stringValue] UTF8String];
        [controller controlTextDidEndEditing:nil];
        EXPECT_DOUBLE_EQ(c.zoom, d->GetViewSettings()->GetZoom());
        EXPECT_TRUE(zmtest::RunUntil([&] { return [[combo stringValue] isEqualToString:c.shown] ? true : false; }))
            << [[combo stringValue] UTF8String];
    }
    [combo selectItemAtIndex:5];
    [controller comboBoxSelectionDidChange:nil];
    EXPECT_DOUBLE_EQ(0.5, d->GetViewSettings()->GetZoom());
}

TEST_F(ZmDocumentGui, ProgressShowsTheBarUntilComplete) {
    ZmDocument* document = Open(Jpeg("p.jpg"));
    ASSERT_NE(nil, document);
    ZmWindowController* controller = Controller(document);
    NSTabView* tab = [controller tabProgress];
    XpSharedPtr<ZfDocument> d = Framework(document);
    auto post = [&](int percent) {
        auto* progress = new ZfNotificationProgress(d, zfCommandKindSave, XpSharedPtr<ZfObject>());
        progress->SetPercent(percent);
        XpSharedPtr<ZfNotification> notification(progress);
        EXPECT_FALSE([controller PostNotification:&notification]);
    };
    auto shown = [&] { return [tab indexOfTabViewItem:[tab selectedTabViewItem]]; };
    // The document's conversion for its display reports in the same bar and
    // hides it once complete (the framework's 100 % report follows its
    // completion notice). The test's reports start after that report has
    // reached the window: delivered to every observer (a drain), and the
    // window's main-thread update done (a perform queued behind it).
    ASSERT_TRUE(m_recorder.WaitUntil([&](const std::vector<zftest::Record>& records) {
        bool complete = false;
        for (const zftest::Record& r : records) {
            if (r.document != d.get()) continue;
            if (r.kind == zfKindInternal && r.code == zfNotifyConversionComplete) complete = true;
            if (complete && r.kind == zfKindProgress && r.code == zfNotifyImageUpdated && r.percent == 100) return true;
        }
        return false;
    }));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    bool updated = false;
    zmtest::PerformLater([&] { updated = true; });
    ASSERT_TRUE(zmtest::RunUntil([&] { return updated; }));
    ASSERT_EQ(0, shown());
    post(40);
    EXPECT_TRUE(zmtest::RunUntil([&] { return shown() == 1; }));
    EXPECT_DOUBLE_EQ(40.0, [[controller progress] doubleValue]);
    post(100);
    EXPECT_TRUE(zmtest::RunUntil([&] { return shown() == 0; }));
}

TEST_F(ZmDocumentGui, TwoPanesSplitTheWindowInHalves) {
    ZmDocument* document = Open(Jpeg("two.jpg", 300, 200));
    ASSERT_NE(nil, document);
    ZmWindowController* controller = Controller(document);
    [document receiveViewTwoPane:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return ![[controller imageViewSub] isHidden]; }));
    const CGFloat width = [[[controller window] contentView] bounds].size.width;
    const CGFloat half = std::floor(width / 2);
    EXPECT_EQ(0, [[controller imageViewSub] frame].origin.x);
    EXPECT_EQ(half, [[controller imageViewSub] frame].size.width);
    EXPECT_EQ(half, [[controller imageViewMain] frame].origin.x);
    EXPECT_EQ(half, [[controller imageViewMain] frame].size.width);
    [document receiveViewTwoPane:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [[controller imageViewSub] isHidden] ? true : false; }));
    EXPECT_EQ(0, [[controller imageViewMain] frame].origin.x);
    EXPECT_EQ(width, [[controller imageViewMain] frame].size.width);
}

TEST(ZmWindowFit, LargeImagesFitTheVisibleScreenLessTheChrome) {
    ZmWindowFit fit;
    fit.screen = NSMakeRect(0, 24, 1280, 800);
    fit.frame = NSMakeRect(100, 100, 640, 502);   // 22 points of title bar
    fit.content = NSMakeRect(100, 100, 640, 480);
    fit.pane = NSMakeRect(0, 28, 640, 452);        // 28 points of status bar
    ZmWindowFit bordered = fit;                    // 4 points of border left and right
    bordered.frame = NSMakeRect(96, 100, 648, 502);
    struct Case {
        const ZmWindowFit* fit;
        int width, height;
        NSSize content;
    } const cases[] = {
        // Box: 1280 x (800 - 50 - 50) = 1280 x 700.
        {&fit, 6000, 4000, NSMakeSize(1050, 700 + 28)},
        {&fit, 4000, 6000, NSMakeSize(466, 700 + 28)},
        {&fit, 1280, 100, NSMakeSize(1280, 100 + 28)},
        // Box: (1280 - 8) x 700; a wide image fills its width, not the
        // screen's, so the frame around it still fits.
        {&bordered, 2544, 100, NSMakeSize(1272, 50 + 28)},
        {&bordered, 6000, 4000, NSMakeSize(1050, 700 + 28)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " in a frame "
                                        << c.fit->frame.size.width << " wide");
        const NSRect content = ZmFittedContentRect(*c.fit, c.width, c.height);
        EXPECT_EQ(100, content.origin.x);
        EXPECT_EQ(100, content.origin.y);
        EXPECT_EQ(c.content.width, content.size.width);
        EXPECT_EQ(c.content.height, content.size.height);
    }
}

TEST(ZmWindowFit, FramesAreMovedOntoTheScreenWithoutChangingSize) {
    const NSRect screen = NSMakeRect(0, 24, 1280, 800);
    struct Case {
        const char* what;
        NSRect frame;
        NSPoint origin;
    } const cases[] = {
        {"inside stays", NSMakeRect(100, 24, 600, 400), NSMakePoint(100, 24)},
        {"past the right edge", NSMakeRect(980, 24, 600, 400), NSMakePoint(680, 24)},
        {"past the left edge", NSMakeRect(-50, 24, 600, 400), NSMakePoint(0, 24)},
        {"past the top", NSMakeRect(100, 600, 600, 400), NSMakePoint(100, 424)},
        {"below the bottom", NSMakeRect(100, 0, 600, 400), NSMakePoint(100, 24)},
        {"wider than the screen", NSMakeRect(300, 24, 1300, 400), NSMakePoint(0, 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NSRect moved = ZmFrameOnScreen(c.frame, screen);
        EXPECT_EQ(c.origin.x, moved.origin.x);
        EXPECT_EQ(c.origin.y, moved.origin.y);
        EXPECT_EQ(c.frame.size.width, moved.size.width);
        EXPECT_EQ(c.frame.size.height, moved.size.height);
    }
}

TEST_F(ZmDocumentGui, TheWindowOpensSizedToTheImageAtTheBottomOfTheScreen) {
    ZmDocument* document = Open(Jpeg("big.jpg", 3000, 2000));
    ASSERT_NE(nil, document);
    ZmWindowController* controller = Controller(document);
    NSWindow* window = [controller window];
    const NSRect screen = ZmVisibleFrame([NSScreen mainScreen]);
    EXPECT_EQ(screen.origin.y, [window frame].origin.y);
    const NSSize pane = [[controller imageViewMain] frame].size;
    // 3:2, as large as the box allows.
    EXPECT_NEAR(1.5, pane.width / pane.height, 0.01);
    // The image fills the box in one direction (less the few points the
    // window's own border may take when it is kept on the screen).
    EXPECT_TRUE(pane.width >= screen.size.width - 4 ||
                [window frame].size.height >= screen.size.height - 50 - 4)
        << pane.width << " x " << pane.height;
}

// A window that stood to the right when it is sized to a wide image ends up
// whole on the screen, and its pane shows the whole image at its own
// proportions: the image fills the width the window's border leaves (a frame
// wider than the screen would be cut down by the platform, slicing the pane).
TEST_F(ZmDocumentGui, TheSizedWindowLiesInsideTheScreenWhereverItStood) {
    ZmDocument* document = Open(Jpeg("wide.jpg", 2000, 1000));
    ASSERT_NE(nil, document);
    ZmWindowController* controller = Controller(document);
    NSWindow* window = [controller window];
    const NSRect screen = ZmVisibleFrame([NSScreen mainScreen]);
    [window setFrameOrigin:NSMakePoint([window frame].origin.x + 300, [window frame].origin.y)];
    [controller _sizeWindowToImage:Framework(document)];
    const NSRect frame = [window frame];
    EXPECT_TRUE(NSContainsRect(screen, frame)) << NSStringFromRect(frame).UTF8String << " on "
                                               << NSStringFromRect(screen).UTF8String;
    const NSSize pane = [[controller imageViewMain] frame].size;
    EXPECT_EQ(screen.size.width - (frame.size.width - pane.width), pane.width);
    EXPECT_EQ(2 * pane.height, pane.width) << pane.width << " x " << pane.height;
}

TEST_F(ZmDocumentGui, PalettesStayActiveUntilTheLastImageWindowCloses) {
    ApplicationController* delegate = static_cast<ApplicationController*>([NSApp delegate]);
    PaletteManager* palettes = [delegate paletteManager];
    const bool madeHere = palettes == nil;
    if (palettes == nil) {
        // The launch sequence, which makes the palettes, does not run here.
        palettes = [[[PaletteManager alloc] init] autorelease];
        [palettes _initialize:delegate];
        [delegate setValue:palettes forKey:@"m_paletteManager"];
        ASSERT_EQ(palettes, [delegate paletteManager]);
    }
    ZmDocument* a = Open(Jpeg("a.jpg"));
    ZmDocument* b = Open(Jpeg("b.jpg"));
    ASSERT_NE(nil, a);
    ASSERT_NE(nil, b);
    [palettes _activePalettes:YES];
    [[Controller(a) window] performClose:nil];
    EXPECT_TRUE([palettes _isActivePalettes]);
    [[Controller(b) window] performClose:nil];
    EXPECT_FALSE([palettes _isActivePalettes]);
    // The palettes made here do not stay for the suite's later tests: the
    // histogram palette keeps the last closed document until the next one
    // is attached, which the release test after this one does not expect.
    if (madeHere) {
        zmtest::DrainEvents();
        [delegate setValue:nil forKey:@"m_paletteManager"];
    }
}

TEST_F(ZmDocumentGui, DocumentsClosedThroughTheirWindowsAreReleased) {
    const std::string path = Jpeg("r.jpg");
    std::vector<XpWeakPtr<ZfDocument>> weak;
    for (int i = 0; i < 20; ++i) {
        XpAutoreleasePool pool;
        ZmDocument* document = Open(path);
        ASSERT_NE(nil, document) << i;
        weak.push_back(XpWeakPtr<ZfDocument>(Framework(document)));
        [[Controller(document) window] performClose:nil];
        ASSERT_TRUE(zmtest::RunUntil([] {
            return [[[NSDocumentController sharedDocumentController] documents] count] == 0 &&
                   ZfGetDocumentManager()->GetDocumentCount() == 0;
        })) << i;
    }
    zmtest::DrainEvents();
    ASSERT_TRUE(zftest::Drain(m_recorder));
    ASSERT_TRUE(zftest::Drain(m_recorder, true));
    EXPECT_EQ(0, ZfGetDocumentManager()->GetDocumentCount());
    // Timers and performs still queued for a closed document hold its Cocoa
    // object (not the framework document) until they have run.
    auto released = [&] {
        for (const XpWeakPtr<ZfDocument>& w : weak)
            if (w.Promote().get() != nullptr) return false;
        return true;
    };
    EXPECT_TRUE(zmtest::RunUntil(released));
    for (size_t i = 0; i < weak.size(); ++i) EXPECT_EQ(nullptr, weak[i].Promote().get()) << i;
}

// An edit in the zoom combo still open when the window closes leaves the
// combo's cell registered for the notifications of the window's field editor
// after both are freed; the field editor of a window opened later at the same
// address then messages the freed cell.
TEST_F(ZmDocumentGui, ClosingTheWindowEndsTheZoomComboEdit) {
    ZmDocument* document = Open(Jpeg("edit.jpg"));
    ASSERT_NE(nil, document);
    ZmWindowController* controller = Controller(document);
    // Both are kept past the close to be asked afterwards.
    NSWindow* window = [[[controller window] retain] autorelease];
    NSComboBox* combo = [[[controller comboZoom] retain] autorelease];
    [window makeKeyAndOrderFront:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [window isKeyWindow]; }));
    // The user clicks into the combo (the image pane may hold the focus).
    [window makeFirstResponder:combo];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [combo currentEditor] != nil; }));
    NSText* editor = [combo currentEditor];
    [window performClose:nil];
    EXPECT_EQ(nil, [combo currentEditor]);
    EXPECT_NE(static_cast<id>(editor), [window firstResponder]);
    EXPECT_EQ(nil, [editor delegate]);
}

TEST_F(ZmDocumentGui, AFileThatCannotBeReadOpensNothing) {
    ASSERT_TRUE(xptest::WriteFile(m_dir.file("junk.jpg"), {'n', 'o', 't'}));
    zmtest::ModalGuard guard;
    std::shared_ptr<DialogWatch> watch = std::make_shared<DialogWatch>();
    watch->Arm();
    EXPECT_EQ(nil, Open(m_dir.file("junk.jpg")));
    EXPECT_EQ(0u, [[[NSDocumentController sharedDocumentController] documents] count]);
    EXPECT_EQ(0, ZfGetDocumentManager()->GetDocumentCount());
    // The framework's report of the damaged file is the one dialog: the
    // platform adds no panel of its own.
    ASSERT_TRUE(zftest::Drain(m_recorder, true));
    EXPECT_TRUE(zmtest::RunUntil([&] { return !watch->windows.empty(); }));
    zmtest::DrainEvents();
    watch->stop = true;
    EXPECT_TRUE(zmtest::RunUntil([&] { return [NSApp modalWindow] == nil; }));
    zmtest::DrainEvents();
    EXPECT_EQ(1u, watch->windows.size());
    EXPECT_FALSE(guard.Fired());
}

// Presses OK in each message dialog that comes up, as a user would, from
// the main thread's run loop until told to stop; counts the dialogs.
struct NoticeAnswerer : std::enable_shared_from_this<NoticeAnswerer> {
    int answered = 0;
    bool stop = false;

    void Arm() {
        std::shared_ptr<NoticeAnswerer> self = shared_from_this();
        zmtest::PerformLater([self] { self->Look(); });
    }
    void Look() {
        id dialog = [[NSApp modalWindow] delegate];
        if ([dialog isKindOfClass:[MessageDialogController class]] &&
            [[static_cast<MessageDialogController*>(dialog) window] isVisible]) {
            ++answered;
            [[static_cast<MessageDialogController*>(dialog) buttonOk] performClick:nil];
        }
        if (!stop) Arm();
    }
};

// The notice a JPEG file brings the first time comes up over its new
// window; once it is answered the window is key again, so that the next
// command (File > Save) reaches its document.
TEST_F(ZmDocumentGui, TheNewWindowIsKeyAgainOnceTheOpeningNoticeIsAnswered) {
    [[NSUserDefaults standardUserDefaults] removeObjectForKey:@"CheckFlags OpenJPEGFileAtFirst"];
    zmtest::ModalGuard guard;
    std::shared_ptr<NoticeAnswerer> user = std::make_shared<NoticeAnswerer>();
    user->Arm();
    ZmDocument* document = Open(Jpeg("notice.jpg"));
    ASSERT_NE(nil, document);
    EXPECT_TRUE(zmtest::RunUntil([&] { return user->answered == 1 && [NSApp modalWindow] == nil; }));
    user->stop = true;
    zmtest::DrainEvents();
    NSWindow* window = WindowOf(document);
    EXPECT_EQ(window, [NSApp keyWindow]);
    EXPECT_EQ(window, [NSApp mainWindow]);
    EXPECT_EQ(document, [NSApp targetForAction:@selector(saveDocumentAs:)]);
    EXPECT_FALSE(guard.Fired());
}

} // namespace
