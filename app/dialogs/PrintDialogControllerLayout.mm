// The print dialog's layout ("PrintDialog"): the page preview on the left,
// growing with the dialog; on the right the printer, the paper with the
// page set-up button, the orientation pair, the print-type pair and the
// colour-management switch; Cancel and Print at the bottom right. Return
// prints, Escape cancels.
#import <AppKit/AppKit.h>

#include "PrintDialogController.h"
#include "PrintDialogPreviewView.h"
#include "ZmControlKit.h"
#include "ZmLayoutLoader.h"

@interface PrintDialogController (PrintDialogLayout)
- (void)_buildPrintDialogLayout:(ZmLayoutBuild*)build;
@end

namespace {

using zmkit::NewButton;
using zmkit::NewLabel;
using zmkit::PinTopRight;
using zmkit::Text;

const NSRect kContent = {{0, 0}, {640, 420}};
// The controls' column, kept at the right edge.
constexpr CGFloat kColumnX = 392;
constexpr CGFloat kColumnWidth = 228;

} // namespace

@implementation PrintDialogController (PrintDialogLayout)

- (void)_buildPrintDialogLayout:(ZmLayoutBuild*)build {
    const unsigned style = NSTitledWindowMask | NSClosableWindowMask | NSResizableWindowMask;
    NSPanel* panel = [build addTopLevelObject:[[NSPanel alloc] initWithContentRect:kContent
                                                                          styleMask:style
                                                                            backing:NSBackingStoreBuffered
                                                                              defer:YES]];
    [panel setTitle:Text("Strings/PrintDialog/Title")];
    [panel setReleasedWhenClosed:NO];
    [panel setDelegate:self];
    [panel setMinSize:[panel frameRectForContentRect:kContent].size];
    m_dialog = panel;
    NSView* content = [panel contentView];

    m_viewPreview = [[[PrintDialogPreviewView alloc] initWithFrame:NSMakeRect(20, 60, 352, 344)] autorelease];
    [m_viewPreview setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    [content addSubview:m_viewPreview];

    PinTopRight(NewLabel(content, NSMakeRect(kColumnX, 382, kColumnWidth, 20), "Strings/PrintDialog/Printer"));
    m_comboPrinter =
        PinTopRight([[[NSComboBox alloc] initWithFrame:NSMakeRect(kColumnX, 354, kColumnWidth, 26)] autorelease]);
    [m_comboPrinter setEditable:NO];
    [m_comboPrinter setTarget:self];
    [m_comboPrinter setAction:@selector(onSelectPrinter:)];
    [content addSubview:m_comboPrinter];

    PinTopRight(NewLabel(content, NSMakeRect(kColumnX, 322, kColumnWidth, 20), "Strings/PrintDialog/PaperSize"));
    // The paper's name is set by the dialog.
    m_textPaperSize =
        PinTopRight(NewLabel(content, NSMakeRect(kColumnX, 296, 100, 22), "Strings/PrintDialog/PaperSize"));
    [m_textPaperSize setStringValue:@""];
    PinTopRight(NewButton(content, NSMakeRect(kColumnX + 100, 292, kColumnWidth - 100, 28),
                          "Strings/PrintDialog/PageSetup", self, @selector(onPageSetup:)));

    PinTopRight(NewLabel(content, NSMakeRect(kColumnX, 258, kColumnWidth, 20), "Strings/PrintDialog/Orientation"));
    // The orientation pair: column 0 portrait, column 1 landscape, the two
    // cells touching.
    NSMatrix* orientation = zmkit::NewRadioRow(content, NSMakeRect(kColumnX, 234, kColumnWidth, 22),
                                               "Strings/PrintDialog/Portrait", "Strings/PrintDialog/Landscape", self,
                                               @selector(onPaperOrientation:));
    [orientation setIntercellSpacing:NSZeroSize];
    m_radioPaperOrientation = PinTopRight(orientation);

    PinTopRight(NewLabel(content, NSMakeRect(kColumnX, 202, kColumnWidth, 20), "Strings/PrintDialog/PrintType"));
    const char* const printTypes[] = {"Strings/PrintDialog/FitInside", "Strings/PrintDialog/Fill"};
    m_radioPrintType = PinTopRight(zmkit::NewRadioColumn(content, NSMakePoint(kColumnX, 156), kColumnWidth, printTypes,
                                                         2, self, @selector(onPrintType:)));

    m_checkUseColorManagement =
        PinTopRight(zmkit::NewCheckBox(content, NSMakeRect(kColumnX, 120, kColumnWidth, 22),
                                       "Strings/PrintDialog/ColorManagement", self, @selector(onUseColorManagement:)));
    [m_checkUseColorManagement setState:NSOffState];

    const unsigned bottomRight = NSViewMinXMargin | NSViewMaxYMargin;
    NSButton* cancel = NewButton(content, NSMakeRect(412, 14, 100, 30), "Strings/Cancel", self, @selector(onCancel:));
    [cancel setAutoresizingMask:bottomRight];
    [cancel setKeyEquivalent:@"\e"];
    NSButton* print =
        NewButton(content, NSMakeRect(520, 14, 100, 30), "Strings/PrintDialog/Print", self, @selector(onPrint:));
    [print setAutoresizingMask:bottomRight];
    [print setKeyEquivalent:@"\r"];
    [panel setDefaultButtonCell:[print cell]];
}

@end
