// The print dialog: where the paper and the image go in the preview, the
// orientation taken from the image, the settings and size it remembers,
// the rendered images it drops on closing, printing to a PostScript file
// with and without colour management, an aborted rendering, and the File >
// Print command with and without a printer.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>


#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "PlatformPrinters.h"
#include "PrintDialogController.h"
#include "PrintDialogPreviewView.h"
#include "XpAutoreleasePool.h"
#include "XpPathUtil.h"
#include "XpRegistry_Mac.h"
#include "ZfApplication.h"
#include "ZfConvertManager.h"
#include "ZfDocumentController.h"
#include "ZfFrameworkTestKit.h"
#include "ZfNotification.h"
#include "ZfNotificationManager.h"
#include "ZmDocument.h"
#include "ZmPrintTestKit.h"
#include "ZmTestKit.h"
#include "ZmUIPlugCallbacks.h"

namespace {

NSString* Ns(const std::string& text) { return [NSString stringWithUTF8String:text.c_str()]; }

TEST(PrintDialogGeometry, ImagePlacedInsideOrCoveringTheAreaAndSnapped) {
    struct Case {
        const char* what;
        XpRect source;
        NSRect target;
        bool inscribe;
        NSRect expected;
    } const cases[] = {
        {"wide, fit inside", XpRect(0, 0, 400, 200), NSMakeRect(10, 20, 100, 100), true, NSMakeRect(10, 45, 100, 50)},
        {"wide, fill", XpRect(0, 0, 400, 200), NSMakeRect(10, 20, 100, 100), false, NSMakeRect(-40, 20, 200, 100)},
        {"tall, fit inside", XpRect(5, 5, 105, 305), NSMakeRect(0, 0, 90, 90), true, NSMakeRect(30, 0, 30, 90)},
        // Within 2 points of the area: the area's fractional edges are taken.
        {"near fit snaps", XpRect(0, 0, 101, 100), NSMakeRect(0.5, 0.5, 100.6, 100.6), true,
         NSMakeRect(0.5, 0.5, 100.6, 100.6)},
        {"far from the area keeps its size", XpRect(0, 0, 300, 100), NSMakeRect(0, 0, 100, 100), true,
         NSMakeRect(0, 33, 100, 33)},
        {"empty source", XpRect(0, 0, 0, 10), NSMakeRect(0, 0, 100, 100), true, NSZeroRect},
        {"empty target", XpRect(0, 0, 10, 10), NSMakeRect(0, 0, 0.5, 100), false, NSZeroRect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NSRect r = ZmPrintImageRect(c.source, c.target, c.inscribe);
        EXPECT_NEAR(c.expected.origin.x, r.origin.x, 1e-3);
        EXPECT_NEAR(c.expected.origin.y, r.origin.y, 1e-3);
        EXPECT_NEAR(c.expected.size.width, r.size.width, 1e-3);
        EXPECT_NEAR(c.expected.size.height, r.size.height, 1e-3);
    }
}

TEST(PrintDialogGeometry, PaperFittedIntoTheInsetViewAndPrintableAreaScaled) {
    struct Case {
        NSSize paper;
        NSRect bounds;
        NSRect expected;
    } const cases[] = {
        {NSMakeSize(200, 100), NSMakeRect(0, 0, 232, 232), NSMakeRect(16, 66, 200, 100)},
        // Fractions of a point of the paper are dropped.
        {NSMakeSize(100.9, 200.5), NSMakeRect(0, 0, 232, 232), NSMakeRect(66, 16, 100, 200)},
        {NSMakeSize(0, 100), NSMakeRect(0, 0, 232, 232), NSZeroRect},
        {NSMakeSize(100, 100), NSMakeRect(0, 0, 30, 30), NSZeroRect},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(NSEqualRects(c.expected, ZmPrintPaperRect(c.paper, c.bounds)))
            << NSStringFromRect(ZmPrintPaperRect(c.paper, c.bounds)).UTF8String;
    }
    EXPECT_TRUE(NSEqualRects(NSMakeRect(26, 71, 180, 90),
                             ZmPrintableRect(NSMakeRect(16, 66, 200, 100), NSMakeSize(400, 200),
                                             NSMakeRect(20, 10, 360, 180))));
    // No paper width: nothing of the printable area is drawn.
    const NSRect none = ZmPrintableRect(NSMakeRect(16, 66, 200, 100), NSMakeSize(0, 200), NSMakeRect(20, 10, 360, 180));
    EXPECT_EQ(0, none.size.width);
    EXPECT_EQ(0, none.size.height);
}

std::vector<std::string> TwoPrinters() { return {"Studio Photo", "Office Laser"}; }
std::vector<std::string> NoPrinters() { return {}; }

class PrintDialogGui : public zmtest::DocumentGuiTest {
protected:
    void SetUp() override {
        zmtest::DocumentGuiTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(nullptr, ZfGetApplication());
        (void)platform_layer::SetPrinterLister(TwoPrinters);
        NSPrintInfo* info = [NSPrintInfo sharedPrintInfo];
        [info setOrientation:NSPortraitOrientation];
        [info setJobDisposition:NSPrintSpoolJob];
        ZfGetNotificationManager()->AddObserver(&m_recorder);
        m_observing = true;
    }

    void TearDown() override {
        [[NSPrintInfo sharedPrintInfo] setJobDisposition:NSPrintSpoolJob];
        (void)platform_layer::SetPrinterLister(nullptr);
        if (m_observing) {
            zmtest::CloseAllDocuments();
            EXPECT_TRUE(zftest::Drain(m_recorder));
            EXPECT_TRUE(zftest::Drain(m_recorder, true));
            EXPECT_EQ(zfObserverRemoved, ZfGetNotificationManager()->RemoveObserver(&m_recorder));
        }
        if (m_unplugged)
            ZfGetApplication()->Connect(&ZmPostNotificationCallback, &ZmUpdateUICallback,
                                        static_cast<void*>([NSApp delegate]));
        zmtest::DocumentGuiTest::TearDown();
    }

    static XpSharedPtr<ZfDocument> Framework(ZmDocument* document) { return [document GetZfDocumentPtr]->m_pDocument; }

    // A dialog set up for the document; the caller releases it.
    static PrintDialogController* MakeDialog(ZmDocument* document) { return zmtest::NewPrintDialog(document); }

    // Prints to a PostScript file at `path` without the print panels.
    static void PrintToFile(PrintDialogController* dialog, const std::string& path) {
        NSPrintInfo* info = [NSPrintInfo sharedPrintInfo];
        [info setJobDisposition:NSPrintSaveJob];
        [[info dictionary] setObject:Ns(path) forKey:NSPrintSavePath];
        [dialog _setShowsPrintPanels:NO];
    }

    // Whether image 0 holds a pixmap of the type at any level (complete
    // ones only when asked).
    static bool HasPixmap(ZmDocument* document, int type, bool complete = false) {
        for (int level = 1; level <= 3; ++level) {
            XpSharedPtr<ZfPixmap> p = ZfGetDocumentController()->GetPixmap(Framework(document), type, 0, level, 0);
            if (p.get() != nullptr && (!complete || p->GetTileArray().AreAllTilesValid())) return true;
        }
        return false;
    }

    zftest::RecordingObserver m_recorder;
    bool m_observing = false;
    // The application's plug was taken off by the test.
    bool m_unplugged = false;
};

TEST_F(PrintDialogGui, OrientationFollowsTheImage) {
    struct Case {
        const char* name;
        int width, height;
        NSPrintingOrientation expected;
    } const cases[] = {
        {"wide.jpg", 96, 48, NSLandscapeOrientation},
        {"square.jpg", 64, 64, NSLandscapeOrientation},
        {"tall.jpg", 48, 96, NSPortraitOrientation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZmDocument* document = Open(Jpeg(c.name, c.width, c.height));
        ASSERT_NE(nil, document);
        PrintDialogController* dialog = MakeDialog(document);
        ASSERT_NE(nil, dialog);
        EXPECT_EQ(c.expected, [[NSPrintInfo sharedPrintInfo] orientation]);
        const NSInteger column = c.expected == NSLandscapeOrientation ? 1 : 0;
        EXPECT_EQ(column, [[dialog radioPaperOrientation] selectedColumn]);
        EXPECT_EQ(NSOnState, [[[dialog radioPaperOrientation] cellAtRow:0 column:column] state]);
        EXPECT_EQ(NSOffState, [[[dialog radioPaperOrientation] cellAtRow:0 column:1 - column] state]);
        // The page set-up turns the paper: the pair follows the print info.
        const NSPrintingOrientation turned =
            c.expected == NSLandscapeOrientation ? NSPortraitOrientation : NSLandscapeOrientation;
        [[NSPrintInfo sharedPrintInfo] setOrientation:turned];
        [dialog initAllPrinterSettings];
        EXPECT_EQ(1 - column, [[dialog radioPaperOrientation] selectedColumn]);
        EXPECT_EQ(NSOnState, [[[dialog radioPaperOrientation] cellAtRow:0 column:1 - column] state]);
        EXPECT_EQ(NSOffState, [[[dialog radioPaperOrientation] cellAtRow:0 column:column] state]);
        // The printers of the system's list, the first shown (this machine's
        // current printer is none of them).
        EXPECT_EQ(2, [[dialog comboPrinter] numberOfItems]);
        EXPECT_TRUE([[[dialog comboPrinter] stringValue] isEqualToString:@"Studio Photo"]);
        [dialog onCancel:nil];
        [dialog release];
        [document close];
        zmtest::DrainEvents();
    }
}

TEST_F(PrintDialogGui, SettingsAndSizeComeBackWithTheNextDialog) {
    ZmDocument* document = Open(Jpeg("s.jpg"));
    ASSERT_NE(nil, document);
    PrintDialogController* first = MakeDialog(document);
    ASSERT_NE(nil, first);
    [[first radioPrintType] selectCellAtRow:1 column:0];
    [first onPrintType:nil];
    EXPECT_FALSE([[first viewPreview] printType]);
    [[first checkUseColorManagement] setState:NSOnState];
    [first onUseColorManagement:nil];
    EXPECT_EQ(2, [first colorSpaceForPrint]);
    NSRect frame = [[first window] frame];
    frame.size = NSMakeSize(frame.size.width + 60.7, frame.size.height + 40.2);
    [[first window] setFrame:frame display:NO];
    [first onCancel:nil];
    [first release];

    XpRegistry* key = ZfOpenRegistryKeyReadOnly("Print");
    ASSERT_NE(nullptr, key);
    EXPECT_FALSE(key->GetBool("PrintType"));
    EXPECT_EQ(1, key->GetInt("ColorManagement"));
    EXPECT_EQ(static_cast<int>(frame.size.width), key->GetInt("NormalPosition_Width"));
    EXPECT_EQ(static_cast<int>(frame.size.height), key->GetInt("NormalPosition_Height"));
    XpRegCloseKey(key);

    PrintDialogController* second = MakeDialog(document);
    ASSERT_NE(nil, second);
    EXPECT_FALSE([[second viewPreview] printType]);
    EXPECT_EQ(1, [[second radioPrintType] selectedRow]);
    EXPECT_EQ(NSOnState, [[second checkUseColorManagement] state]);
    EXPECT_EQ(static_cast<int>(frame.size.width), static_cast<int>([[second window] frame].size.width));
    EXPECT_EQ(static_cast<int>(frame.size.height), static_cast<int>([[second window] frame].size.height));
    // And back: fit inside, no colour management.
    [[second radioPrintType] selectCellAtRow:0 column:0];
    [second onPrintType:nil];
    [[second checkUseColorManagement] setState:NSOffState];
    [second onUseColorManagement:nil];
    EXPECT_EQ(1, [second colorSpaceForPrint]);
    [second onCancel:nil];
    [second release];
    key = ZfOpenRegistryKeyReadOnly("Print");
    ASSERT_NE(nullptr, key);
    EXPECT_TRUE(key->GetBool("PrintType"));
    EXPECT_EQ(0, key->GetInt("ColorManagement"));
    XpRegCloseKey(key);
}

TEST_F(PrintDialogGui, ClosingDropsTheRenderedImagesAndTheNextDialogRendersAnew) {
    ZmDocument* document = Open(Jpeg("c.jpg", 120, 80));
    ASSERT_NE(nil, document);
    PrintDialogController* dialog = MakeDialog(document);
    ASSERT_NE(nil, dialog);
    // The preview first, then the print image in the background.
    ASSERT_TRUE(zmtest::RunUntil([&] {
        return HasPixmap(document, ZF_PIXMAP_PRINT_PREVIEW, true) && HasPixmap(document, ZF_PIXMAP_PRINT, true);
    }));
    [dialog onCancel:nil];
    EXPECT_FALSE(HasPixmap(document, ZF_PIXMAP_PRINT_PREVIEW));
    EXPECT_FALSE(HasPixmap(document, ZF_PIXMAP_PRINT));
    [dialog release];

    dialog = MakeDialog(document);
    ASSERT_NE(nil, dialog);
    EXPECT_TRUE(zmtest::RunUntil([&] { return HasPixmap(document, ZF_PIXMAP_PRINT_PREVIEW, true); }));
    [dialog onCancel:nil];
    [dialog release];
}

TEST_F(PrintDialogGui, PreviewShowsThePaperAndTheImageOnIt) {
    ZmDocument* document = Open(Jpeg("p.jpg", 160, 80));
    ASSERT_NE(nil, document);
    PrintDialogController* dialog = MakeDialog(document);
    ASSERT_NE(nil, dialog);
    [[dialog window] orderFront:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return HasPixmap(document, ZF_PIXMAP_PRINT_PREVIEW, true); }));
    PrintDialogPreviewView* view = [dialog viewPreview];
    [view setPrintType:YES];
    [view display];
    NSBitmapImageRep* rep = [view bitmapImageRepForCachingDisplayInRect:[view bounds]];
    ASSERT_NE(nil, rep);
    [view cacheDisplayInRect:[view bounds] toBitmapImageRep:rep];
    // Rows of the read-back run top down.
    auto pixel = [&](CGFloat x, CGFloat y) {
        NSUInteger p[4] = {0, 0, 0, 0};
        [rep getPixel:p atX:static_cast<NSInteger>(x) y:static_cast<NSInteger>([view bounds].size.height - 1 - y)];
        return std::vector<int>{static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2])};
    };
    const std::vector<int> background = {198, 198, 198}, white = {255, 255, 255};
    EXPECT_EQ(background, pixel(8, 8));
    NSPrintInfo* info = [NSPrintInfo sharedPrintInfo];
    const NSRect paper = ZmPrintPaperRect([info paperSize], [view bounds]);
    ASSERT_FALSE(NSIsEmptyRect(paper));
    // The wide image lies on landscape paper: fitted inside the printable
    // area it leaves white paper above and below.
    const NSRect printable = ZmPrintableRect(paper, [info paperSize], [info imageablePageBounds]);
    const NSRect image = ZmPrintImageRect(XpRect(0, 0, 160, 80), printable, true);
    EXPECT_EQ(white, pixel(NSMidX(paper), NSMaxY(paper) - 2));
    EXPECT_NE(white, pixel(NSMidX(image), NSMidY(image)));
    EXPECT_NE(background, pixel(NSMidX(image), NSMidY(image)));
    [dialog onCancel:nil];
    [dialog release];
}

TEST_F(PrintDialogGui, PrintingToAFileWritesThePageAndClosesTheDialog) {
    ZmDocument* document = Open(Jpeg("f.jpg", 80, 60));
    ASSERT_NE(nil, document);
    NSData* adobe = [NSData dataWithContentsOfFile:XpGetBundleResourcePath("Voxa_AdobeRGB_1998.icc").GetNSString()];
    ASSERT_NE(nil, adobe);
    for (bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "Adobe RGB" : "sRGB");
        const std::string path = m_dir.file(managed ? "managed.ps" : "plain.ps");
        PrintDialogController* dialog = MakeDialog(document);
        ASSERT_NE(nil, dialog);
        [[dialog window] orderFront:nil];
        PrintToFile(dialog, path);
        [[dialog checkUseColorManagement] setState:managed ? NSOnState : NSOffState];
        // Print waits for the print image in a progress dialog that ends by
        // itself.
        zmtest::ModalGuard guard;
        [dialog onPrint:nil];
        EXPECT_FALSE(guard.Fired());
        EXPECT_EQ(managed ? 2 : 1, [dialog colorSpaceForPrint]);
        EXPECT_TRUE(managed ? [[[dialog viewPreview] printProfile] isEqualToData:adobe]
                            : [[dialog viewPreview] printProfile] == nil);
        NSDictionary* attributes = [[NSFileManager defaultManager] fileAttributesAtPath:Ns(path) traverseLink:NO];
        EXPECT_GT([attributes fileSize], 0u);
        EXPECT_FALSE([[dialog window] isVisible]);
        // Closed: the rendered images are gone.
        EXPECT_FALSE(HasPixmap(document, ZF_PIXMAP_PRINT));
        EXPECT_FALSE(HasPixmap(document, ZF_PIXMAP_PRINT_PREVIEW));
        [dialog release];
    }
}

TEST_F(PrintDialogGui, AbortingTheRenderingLeavesTheDialogOpenWithoutPrinting) {
    ZmDocument* document = Open(Jpeg("a.jpg", 640, 480));
    ASSERT_NE(nil, document);
    // Print does nothing until the picture is read.
    ASSERT_TRUE(zmtest::RunUntil([&] { return Framework(document)->IsLoaded(); }));
    PrintDialogController* dialog = MakeDialog(document);
    ASSERT_NE(nil, dialog);
    [[dialog window] orderFront:nil];
    const std::string path = m_dir.file("aborted.ps");
    PrintToFile(dialog, path);
    // Print renders the print image anew and is aborted while it renders.
    zmtest::AbortedPrint aborted;
    ASSERT_TRUE(aborted.Prepare(dialog));
    ASSERT_TRUE(HasPixmap(document, ZF_PIXMAP_PRINT, true)) << "the dialog's own rendering";
    zmtest::ModalGuard guard;
    const bool pressed = aborted.Run([&] { [dialog onPrint:nil]; });
    EXPECT_FALSE(guard.Fired());
    ASSERT_TRUE(pressed);
    EXPECT_EQ(std::string(ZfGetString("Messages/DocumentPrint/Progress/Title").c_str()), aborted.ProgressTitle());
    // Nothing printed, the dialog still open.
    EXPECT_FALSE([[NSFileManager defaultManager] fileExistsAtPath:Ns(path)]);
    EXPECT_TRUE([[dialog window] isVisible]);
    EXPECT_EQ(nil, [NSApp modalWindow]);
    // The rendering stopped at the Abort: the print image was not finished,
    // and no conversion of the document is queued or running.
    EXPECT_FALSE(HasPixmap(document, ZF_PIXMAP_PRINT, true));
    EXPECT_EQ(0u, ZfGetApplication()->GetConvertManager()->GetQueueLength());
    EXPECT_TRUE(zmtest::PrintRenderingIdle(dialog));

    // Print again, not aborted: the page is written and the dialog closes.
    [dialog onPrint:nil];
    EXPECT_FALSE(guard.Fired());
    EXPECT_TRUE([[NSFileManager defaultManager] fileExistsAtPath:Ns(path)]);
    EXPECT_FALSE([[dialog window] isVisible]);
    [dialog release];
}

TEST_F(PrintDialogGui, PrintCommandOpensTheDialogOnlyWithAPrinter) {
    ZmDocument* document = Open(Jpeg("w.jpg"));
    ASSERT_NE(nil, document);
    // With printers: the dialog runs modally until it is cancelled.
    {
        zmtest::ModalGuard guard;
        BOOL sawDialog = NO;
        // Looks at each turn of the run loop until the dialog runs (its
        // preview's first rendering may turn it before), then cancels it.
        bool printing = true;
        std::function<void()> look;
        look = [&] {
            if (!printing || sawDialog) return;
            id owner = [[NSApp modalWindow] delegate];
            if (![owner isKindOfClass:[PrintDialogController class]]) {
                zmtest::PerformLater(look);
                return;
            }
            sawDialog = YES;
            [owner onCancel:nil];
        };
        zmtest::PerformLater(look);
        [document printDocument:nil];
        printing = false;
        // A look still queued runs now, while what it refers to lives.
        zmtest::DrainEvents();
        EXPECT_TRUE(sawDialog);
        EXPECT_FALSE(guard.Fired());
    }
    // Without: a warning of the print operation, and no dialog. The
    // application's plug is off meanwhile, so the warning is not shown.
    (void)platform_layer::SetPrinterLister(NoPrinters);
    ZfGetApplication()->Connect(nullptr, nullptr, nullptr);
    m_unplugged = true;
    m_recorder.Clear();
    const NSUInteger windows = [[NSApp windows] count];
    [document printDocument:nil];
    const std::string text = ZfGetString("Warnings/Print/Unprepared").c_str();
    EXPECT_TRUE(m_recorder.WaitUntil([&](const std::vector<zftest::Record>& records) {
        for (const zftest::Record& r : records)
            if (r.kind == zfKindWarning && r.code == 10004 && r.message == text) return true;
        return false;
    }));
    EXPECT_EQ(nil, [NSApp modalWindow]);
    EXPECT_TRUE(zftest::Drain(m_recorder));
    for (NSUInteger i = windows; i < [[NSApp windows] count]; ++i)
        EXPECT_FALSE([[[[NSApp windows] objectAtIndex:i] delegate] isKindOfClass:[PrintDialogController class]]);
}

// The printer combo takes the keyboard focus whenever the dialog becomes
// key (its modal run makes it key). An edit still open when the dialog goes
// leaves the combo's cell registered for the notifications of the dialog's
// field editor after both are freed; the field editor of a dialog opened
// later at the same address then messages the freed cell.
TEST_F(PrintDialogGui, TheDialogLeavesNoEditOfThePrinterComboBehind) {
    ZmDocument* document = Open(Jpeg("e.jpg"));
    ASSERT_NE(nil, document);
    for (bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "released while open");
        NSText* editor = nil;
        {
            // The dialog's own pool: nothing of it outlives the release.
            XpAutoreleasePool pool;
            PrintDialogController* dialog = MakeDialog(document);
            ASSERT_NE(nil, dialog);
            [[dialog window] makeKeyAndOrderFront:nil];
            NSComboBox* combo = [dialog comboPrinter];
            ASSERT_TRUE(zmtest::RunUntil([&] { return [combo currentEditor] != nil; }));
            // Kept past the dialog to be asked afterwards.
            editor = [[combo currentEditor] retain];
            if (cancelled) [dialog onCancel:nil];
            [dialog release];
        }
        // A redisplay still queued by the view model holds the controller
        // until it ran.
        EXPECT_TRUE(zmtest::RunUntil([&] { return [editor delegate] == nil; }));
        EXPECT_EQ(nil, [editor superview]);
        [editor release];
    }
}

TEST_F(PrintDialogGui, FileMenuPrintsTheCurrentDocument) {
    NSMenuItem* item = nil;
    NSArray* menus = [[NSApp mainMenu] itemArray];
    for (NSUInteger i = 0; i < [menus count] && item == nil; ++i) {
        NSMenu* menu = [[menus objectAtIndex:i] submenu];
        const NSInteger index = menu != nil ? [menu indexOfItemWithTarget:nil andAction:@selector(printDocument:)] : -1;
        if (index >= 0 && index < [menu numberOfItems]) item = [menu itemAtIndex:index];
    }
    ASSERT_NE(nil, item);
    EXPECT_TRUE([[item title] isEqualToString:ZfGetString("Strings/Menu/File/Print").GetNSString()]);
    EXPECT_TRUE([[item keyEquivalent] isEqualToString:@"p"]);
}

} // namespace
