// Printing through the print system: a private print scheduler whose one
// printer writes PDF files; a JPEG and a developed raw printed through the
// print dialog (its Print button, the system's print panel answered as a
// user would) come out as one page each, whose picture has the place, the
// size, the orientation and the colours the dialog's settings and the
// document's print image ask for; the page set-up's paper and orientation
// reach the page; an aborted rendering prints nothing.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PrintDialogController.h"
#include "PrintDialogPreviewView.h"
#include "XpAutoreleasePool.h"
#include "XpPixmap.h"
#include "XpTestPrintServer.h"
#include "ZfApplication.h"
#include "ZfConvertManager.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZmDocument.h"
#include "ZmPrintTestKit.h"
#include "ZmTestKit.h"

namespace {

using zmtest::ControlWithAction;

// The print image's pixels inside its image rectangle (rows top down, RGBA).
struct PrintImage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Where the picture lies on a rendered page (pixels, rows top down): the
// bounding box of everything that is not paper white.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
};
Box PictureBox(const xptest::PdfPage& page) {
    Box box;
    box.left = page.width;
    box.top = page.height;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const unsigned char* p = page.At(x, y);
            if (p[0] >= 250 && p[1] >= 250 && p[2] >= 250) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    return box;
}

// A landscape page as printed: the sheet stays upright and the page's
// content is turned a quarter counter-clockwise onto it (the PostScript
// "90 rotate" of landscape printing). Turns a rendering of the sheet back
// into the page as the user laid it out, rows top down.
xptest::PdfPage TurnedBackToLandscape(const xptest::PdfPage& sheet) {
    xptest::PdfPage page;
    page.pages = sheet.pages;
    page.width = sheet.height;
    page.height = sheet.width;
    page.rgb.resize(sheet.rgb.size());
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const unsigned char* from = sheet.At(y, sheet.height - 1 - x);
            std::memcpy(&page.rgb[(static_cast<size_t>(y) * page.width + x) * 3], from, 3);
        }
    return page;
}

std::string Describe(const Box& b) {
    return "{x " + std::to_string(b.left) + ", y " + std::to_string(b.top) + ", w " + std::to_string(b.right - b.left) +
           ", h " + std::to_string(b.bottom - b.top) + "}";
}

// The page renders at this resolution: a point is two pixels.
constexpr int kDpi = 144;
constexpr double kPixelsPerPoint = kDpi / 72.0;

class PrintingGui : public zmtest::DocumentGuiTest {
protected:
    void SetUp() override {
        zmtest::DocumentGuiTest::SetUp();
        if (HasFatalFailure()) return;
        m_printer.reset(new zmtest::TestPrinter());
        ASSERT_TRUE(m_printer->Ready());
        NSPrintInfo* info = [NSPrintInfo sharedPrintInfo];
        [info setPaperName:@"A4"];
        [info setOrientation:NSPortraitOrientation];
        [info setJobDisposition:NSPrintSpoolJob];
        [[info dictionary] removeObjectForKey:NSPrintSavePath];
    }

    void TearDown() override {
        zmtest::CloseAllDocuments();
        zmtest::DocumentGuiTest::TearDown();
        // Every job the test printed is out before the scheduler goes.
        if (m_printer != nullptr && m_printer->Server().Running()) {
            EXPECT_TRUE(m_printer->Server().WaitForPrintedFiles(m_printed));
        }
        m_printer.reset();
    }

    static XpSharedPtr<ZfDocument> Framework(ZmDocument* document) { return [document GetZfDocumentPtr]->m_pDocument; }

    static PrintDialogController* MakeDialog(ZmDocument* document) {
        PrintDialogController* dialog = zmtest::NewPrintDialog(document);
        [[dialog window] makeKeyAndOrderFront:nil];
        return dialog;
    }

    // The document's complete print image in the colour space, copied; an
    // empty one when there is none yet.
    static PrintImage CopyPrintImage(ZmDocument* document, int colorSpace) {
        PrintImage out;
        const XpSharedPtr<ZfDocument> d = Framework(document);
        const XpSharedPtr<ZfPixmap> pixmap = ZfGetDocumentController()->GetPixmap(d, ZF_PIXMAP_PRINT, 0, 3, 0);
        if (pixmap.get() == nullptr || pixmap->GetColorSpace() != colorSpace ||
            !pixmap->GetTileArray().AreAllTilesValid())
            return out;
        ZfDocumentReadGuard lock(d);
        const XpPixmapBase* store = pixmap->GetPixelStore();
        const XpPlaneBase* plane = store != nullptr ? store->GetPlane(0) : nullptr;
        if (plane == nullptr || pixmap->GetBuffer() == nullptr) return out;
        const XpRect rect = d->GetImage(0)->GetImageRect(pixmap->GetType(), pixmap->GetResolution());
        out.width = rect.Width();
        out.height = rect.Height();
        for (int y = rect.top; y < rect.bottom; ++y) {
            const unsigned char* row = pixmap->GetBuffer() + static_cast<size_t>(y) * plane->GetRowBytes();
            out.rgba.insert(out.rgba.end(), row + rect.left * 4, row + rect.right * 4);
        }
        return out;
    }

    // Presses the dialog's Print button and answers the system's print
    // panel with its Print button once it runs (looked for at each turn of
    // the run loop). Answers whether the panel was answered.
    static bool PrintThroughThePanel(PrintDialogController* dialog) {
        NSControl* print = ControlWithAction([[dialog window] contentView], "onPrint:");
        if (print == nil) return false;
        bool answered = false, printing = true;
        std::function<void()> look;
        look = [&] {
            if (!printing || answered) return;
            NSWindow* panel = [NSApp modalWindow];
            if (![panel isKindOfClass:[NSPrintPanel class]]) {
                zmtest::PerformLater(look);
                return;
            }
            NSButton* ok = [[panel contentView] viewWithTag:NSOKButton];
            if (ok == nil) return;
            answered = true;
            [ok performClick:nil];
        };
        zmtest::PerformLater(look);
        [static_cast<NSButton*>(print) performClick:nil];
        printing = false;
        zmtest::DrainEvents();
        return answered;
    }

    // Checks the printed page against what the dialog asked for: a page of
    // the paper's size and orientation, the picture at `expected` (the
    // print info's points, bottom-up) clipped to the printable area, and its
    // colours those of the print image at the same place.
    void CheckPage(const std::string& pdf, NSSize paper, NSRect expected, NSRect printable, const PrintImage& image) {
        xptest::PdfPage sheet;
        ASSERT_TRUE(xptest::RenderPdfPage(pdf, kDpi, &sheet)) << pdf;
        EXPECT_EQ(1, sheet.pages);
        // The sheet is the paper upright; a landscape page lies turned on it.
        const bool landscape = paper.width > paper.height;
        ASSERT_NEAR(std::min(paper.width, paper.height) * kPixelsPerPoint, sheet.width, 2.0);
        ASSERT_NEAR(std::max(paper.width, paper.height) * kPixelsPerPoint, sheet.height, 2.0);
        const xptest::PdfPage page = landscape ? TurnedBackToLandscape(sheet) : sheet;

        // The visible picture in page pixels, rows top down.
        const NSRect visible = NSIntersectionRect(expected, printable);
        Box want;
        want.left = static_cast<int>(std::lround(NSMinX(visible) * kPixelsPerPoint));
        want.right = static_cast<int>(std::lround(NSMaxX(visible) * kPixelsPerPoint));
        want.top = static_cast<int>(std::lround((paper.height - NSMaxY(visible)) * kPixelsPerPoint));
        want.bottom = static_cast<int>(std::lround((paper.height - NSMinY(visible)) * kPixelsPerPoint));
        const Box got = PictureBox(page);
        m_measured.push_back(std::string(landscape ? "landscape" : "portrait") + " page: expected " + Describe(want) +
                             ", measured " + Describe(got) + " (pixels at " + std::to_string(kDpi) + " dpi)");
        std::printf("[ page     ] %s\n", m_measured.back().c_str());
        // Within a point on every side.
        const double slack = kPixelsPerPoint;
        EXPECT_NEAR(want.left, got.left, slack) << Describe(got);
        EXPECT_NEAR(want.top, got.top, slack) << Describe(got);
        EXPECT_NEAR(want.right, got.right, slack) << Describe(got);
        EXPECT_NEAR(want.bottom, got.bottom, slack) << Describe(got);
        if (got.empty() || image.width <= 0) return;

        // Colours on a grid inside the picture, each against the print
        // image's pixels around the place it maps to (the page may smooth
        // between neighbours), with a small tolerance for the page's
        // encoding. The gradient and the disc of the pattern make a turned
        // or mirrored picture fail here.
        const double scaleX = image.width / (NSWidth(expected) * kPixelsPerPoint);
        const double scaleY = image.height / (NSHeight(expected) * kPixelsPerPoint);
        const double originX = NSMinX(expected) * kPixelsPerPoint;
        const double originY = (paper.height - NSMaxY(expected)) * kPixelsPerPoint;
        constexpr int kTolerance = 6;
        int checked = 0, wrong = 0;
        std::string firstWrong;
        for (int gy = 1; gy < 12; ++gy)
            for (int gx = 1; gx < 16; ++gx) {
                const int px = got.left + (got.right - got.left) * gx / 16;
                const int py = got.top + (got.bottom - got.top) * gy / 12;
                const int sx = static_cast<int>((px + 0.5 - originX) * scaleX);
                const int sy = static_cast<int>((py + 0.5 - originY) * scaleY);
                if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height) continue;
                const unsigned char* p = page.At(px, py);
                bool near = true;
                for (int c = 0; c < 3; ++c) {
                    int lo = 255, hi = 0;
                    for (int ny = std::max(0, sy - 1); ny <= std::min(image.height - 1, sy + 1); ++ny)
                        for (int nx = std::max(0, sx - 1); nx <= std::min(image.width - 1, sx + 1); ++nx) {
                            lo = std::min(lo, static_cast<int>(image.At(nx, ny)[c]));
                            hi = std::max(hi, static_cast<int>(image.At(nx, ny)[c]));
                        }
                    if (p[c] + kTolerance < lo || p[c] > hi + kTolerance) near = false;
                }
                ++checked;
                if (!near) {
                    ++wrong;
                    if (firstWrong.empty()) {
                        const unsigned char* s = image.At(sx, sy);
                        firstWrong = "page (" + std::to_string(px) + "," + std::to_string(py) + ") = " +
                                     std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
                                     ", image (" + std::to_string(sx) + "," + std::to_string(sy) + ") = " +
                                     std::to_string(s[0]) + "," + std::to_string(s[1]) + "," + std::to_string(s[2]);
                    }
                }
            }
        EXPECT_GT(checked, 100);
        EXPECT_EQ(0, wrong) << "of " << checked << "; first: " << firstWrong;
    }

    // Prints the open document through its dialog with the settings given,
    // and checks the page. `pageSetup`, when set, runs in the page set-up
    // panel before printing.
    void PrintAndCheck(ZmDocument* document, bool fitInside, const std::function<void(NSWindow*)>& pageSetup) {
        PrintDialogController* dialog = MakeDialog(document);
        ASSERT_NE(nil, dialog);
        [[dialog checkUseColorManagement] setState:NSOffState];
        [dialog onUseColorManagement:nil];
        [[dialog radioPrintType] selectCellAtRow:fitInside ? 0 : 1 column:0];
        [dialog onPrintType:nil];
        if (pageSetup) {
            bool answered = false, running = true;
            std::function<void()> look;
            look = [&] {
                if (!running || answered) return;
                NSWindow* panel = [NSApp modalWindow];
                if (![panel isKindOfClass:[NSPageLayout class]]) {
                    zmtest::PerformLater(look);
                    return;
                }
                answered = true;
                pageSetup(panel);
            };
            zmtest::PerformLater(look);
            NSControl* button = ControlWithAction([[dialog window] contentView], "onPageSetup:");
            ASSERT_NE(nil, button);
            [static_cast<NSButton*>(button) performClick:nil];
            running = false;
            zmtest::DrainEvents();
            ASSERT_TRUE(answered);
        }
        // The print image the page is to show, once rendered.
        PrintImage image;
        ASSERT_TRUE(zmtest::RunUntil([&] {
            image = CopyPrintImage(document, 1);
            return image.width > 0;
        }));
        NSPrintInfo* info = [NSPrintInfo sharedPrintInfo];
        const NSSize paper = [info paperSize];
        const NSRect printable = [info imageablePageBounds];
        const NSRect expected = ZmPrintImageRect(XpRect(0, 0, image.width, image.height), printable, fitInside);

        zmtest::ModalGuard guard;
        EXPECT_TRUE(PrintThroughThePanel(dialog));
        EXPECT_FALSE(guard.Fired());
        // Printed: the dialog closed.
        EXPECT_FALSE([[dialog window] isVisible]);
        [dialog release];
        ++m_printed;
        ASSERT_TRUE(m_printer->Server().WaitForPrintedFiles(m_printed)) << m_printer->Server().Log();
        const std::vector<std::string> files = m_printer->Server().PrintedFiles();
        ASSERT_EQ(m_printed, files.size());
        CheckPage(files.back(), paper, expected, printable, image);
    }

    std::unique_ptr<zmtest::TestPrinter> m_printer;
    size_t m_printed = 0;
    std::vector<std::string> m_measured;
};

TEST_F(PrintingGui, AJpegAndADevelopedRawComeOutAsTheDialogPlacesThem) {
    struct Case {
        const char* what;
        bool raw;
        int width, height;
        bool fitInside;
    } const cases[] = {
        // Wider than high: the dialog turns the paper to landscape.
        {"wide JPEG fitted inside", false, 600, 400, true},
        {"tall JPEG filling the area", false, 300, 480, false},
        {"developed raw fitted inside", true, 320, 240, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZmDocument* document = Open(c.raw ? Wjx("print.wjx", c.width, c.height) : Jpeg("print.jpg", c.width, c.height));
        ASSERT_NE(nil, document);
        PrintAndCheck(document, c.fitInside, nullptr);
        [document close];
        zmtest::DrainEvents();
    }
}

TEST_F(PrintingGui, ThePageSetUpsPaperAndOrientationReachThePage) {
    ZmDocument* document = Open(Jpeg("setup.jpg", 600, 400));
    ASSERT_NE(nil, document);
    // Letter, portrait, in the system's page set-up panel, chosen as a user
    // would: the paper pop-up, the orientation pair and OK.
    bool chosen = false;
    PrintAndCheck(document, true, [&](NSWindow* panel) {
        NSView* content = [panel contentView];
        NSPopUpButton* papers = static_cast<NSPopUpButton*>(ControlWithAction(content, "paperPopUpClicked:"));
        NSMatrix* orientation = static_cast<NSMatrix*>(ControlWithAction(content, "paperOrientationMatrixClicked:"));
        NSButton* ok = static_cast<NSButton*>(ControlWithAction(content, "okButtonClicked:"));
        NSButton* cancel = static_cast<NSButton*>(ControlWithAction(content, "cancelButtonClicked:"));
        const NSInteger letter = papers != nil ? [papers indexOfItemWithTitle:@"Letter"] : -1;
        if (papers == nil || orientation == nil || ok == nil || letter < 0) {
            ADD_FAILURE() << "the page set-up panel lacks its paper list, orientation or OK";
            [cancel performClick:nil];
            return;
        }
        [papers selectItemAtIndex:letter];
        [papers sendAction:[papers action] to:[papers target]];
        [orientation selectCellAtRow:0 column:0];
        [orientation sendAction:[orientation action] to:[orientation target]];
        chosen = true;
        [ok performClick:nil];
    });
    EXPECT_TRUE(chosen);
    NSPrintInfo* info = [NSPrintInfo sharedPrintInfo];
    EXPECT_TRUE([[info paperName] isEqualToString:@"Letter"]);
    EXPECT_EQ(NSPortraitOrientation, [info orientation]);
}

TEST_F(PrintingGui, AnAbortedRenderingPrintsNothingAndLeavesNoConversion) {
    ZmDocument* document = Open(Jpeg("abort.jpg", 640, 480));
    ASSERT_NE(nil, document);
    // The dialog renders nothing until the picture is read.
    ASSERT_TRUE(zmtest::RunUntil([&] { return Framework(document)->IsLoaded(); }));
    PrintDialogController* dialog = MakeDialog(document);
    ASSERT_NE(nil, dialog);
    NSControl* print = ControlWithAction([[dialog window] contentView], "onPrint:");
    ASSERT_NE(nil, print);

    // Print, through the dialog's button, renders the print image anew and
    // is aborted while it renders.
    zmtest::AbortedPrint aborted;
    ASSERT_TRUE(aborted.Prepare(dialog));
    ASSERT_FALSE(CopyPrintImage(document, [dialog colorSpaceForPrint]).rgba.empty()) << "the dialog's own rendering";
    zmtest::ModalGuard guard;
    const bool pressed = aborted.Run([&] { [static_cast<NSButton*>(print) performClick:nil]; });
    EXPECT_FALSE(guard.Fired());
    ASSERT_TRUE(pressed);
    // No conversion queued or running, the print image unfinished, the
    // dialog open, nothing printed.
    EXPECT_EQ(0u, ZfGetApplication()->GetConvertManager()->GetQueueLength());
    EXPECT_TRUE(zmtest::PrintRenderingIdle(dialog));
    EXPECT_TRUE(CopyPrintImage(document, aborted.ChosenColorSpace()).rgba.empty());
    EXPECT_TRUE([[dialog window] isVisible]);
    EXPECT_TRUE(m_printer->Server().PrintedFiles().empty());
    [dialog onCancel:nil];
    [dialog release];
}

} // namespace
