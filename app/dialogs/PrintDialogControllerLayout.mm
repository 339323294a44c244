// The print dialog's layout ("PrintDialog"): the page preview on the left,
// growing with the dialog; on the right the printer, the paper with the
// page set-up button, the orientation pair, the print-type pair and the
// colour-management switch; Cancel and Print at the bottom right. Return
// prints, Escape cancels.
#import <AppKit/AppKit.h>

#include "PrintDialogController.h"
#include "PrintDialogPreviewView.h"
#include "ZfApplication.h"
#include "ZmLayoutLoader.h"

@interface PrintDialogController (PrintDialogLayout)
- (void)_buildPrintDialogLayout:(ZmLayoutBuild*)build;
@end

namespace {

const NSRect kContent = {{0, 0}, {640, 420}};
// The controls' column, kept at the right edge.
constexpr CGFloat kColumnX = 392;
constexpr CGFloat kColumnWidth = 228;
// Controls that stay at the top right while the dialog grows.
constexpr unsigned kTopRight = NSViewMinXMargin | NSViewMinYMargin;

NSString* Text(const char* key) { return ZfGetString(key).GetNSString(); }

NSTextField* NewLabel(NSRect frame, NSString* text) {
    NSTextField* label = [[[NSTextField alloc] initWithFrame:frame] autorelease];
    [label setStringValue:text];
    [label setEditable:NO];
    [label setSelectable:NO];
    [label setBezeled:NO];
    [label setBordered:NO];
    [label setDrawsBackground:NO];
    [label setAutoresizingMask:kTopRight];
    return label;
}

NSButton* NewButton(NSRect frame, NSString* title, id target, SEL action, unsigned mask) {
    NSButton* button = [[[NSButton alloc] initWithFrame:frame] autorelease];
    [button setButtonType:NSMomentaryPushInButton];
    [button setBezelStyle:NSRoundedBezelStyle];
    [button setTitle:title];
    [button setTarget:target];
    [button setAction:action];
    [button setAutoresizingMask:mask];
    return button;
}

// A radio matrix of rows x columns cells titled in order.
NSMatrix* NewRadios(NSRect frame, int rows, int columns, NSArray* titles, id target, SEL action) {
    NSButtonCell* prototype = [[[NSButtonCell alloc] init] autorelease];
    [prototype setButtonType:NSRadioButton];
    NSMatrix* matrix = [[[NSMatrix alloc] initWithFrame:frame
                                                   mode:NSRadioModeMatrix
                                              prototype:prototype
                                           numberOfRows:rows
                                        numberOfColumns:columns] autorelease];
    [matrix setCellSize:NSMakeSize(frame.size.width / columns, frame.size.height / rows)];
    [matrix setIntercellSpacing:NSZeroSize];
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const NSUInteger index = static_cast<NSUInteger>(row * columns + column);
            if (index < [titles count]) [[matrix cellAtRow:row column:column] setTitle:[titles objectAtIndex:index]];
        }
    }
    [matrix setTarget:target];
    [matrix setAction:action];
    [matrix setAutoresizingMask:kTopRight];
    return matrix;
}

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

    [content addSubview:NewLabel(NSMakeRect(kColumnX, 382, kColumnWidth, 20), Text("Strings/PrintDialog/Printer"))];
    m_comboPrinter = [[[NSComboBox alloc] initWithFrame:NSMakeRect(kColumnX, 354, kColumnWidth, 26)] autorelease];
    [m_comboPrinter setEditable:NO];
    [m_comboPrinter setTarget:self];
    [m_comboPrinter setAction:@selector(onSelectPrinter:)];
    [m_comboPrinter setAutoresizingMask:kTopRight];
    [content addSubview:m_comboPrinter];

    [content addSubview:NewLabel(NSMakeRect(kColumnX, 322, kColumnWidth, 20), Text("Strings/PrintDialog/PaperSize"))];
    m_textPaperSize = NewLabel(NSMakeRect(kColumnX, 296, 100, 22), @"");
    [content addSubview:m_textPaperSize];
    [content addSubview:NewButton(NSMakeRect(kColumnX + 100, 292, kColumnWidth - 100, 28),
                                  Text("Strings/PrintDialog/PageSetup"), self, @selector(onPageSetup:), kTopRight)];

    [content addSubview:NewLabel(NSMakeRect(kColumnX, 258, kColumnWidth, 20), Text("Strings/PrintDialog/Orientation"))];
    m_radioPaperOrientation =
        NewRadios(NSMakeRect(kColumnX, 234, kColumnWidth, 22), 1, 2,
                  [NSArray arrayWithObjects:Text("Strings/PrintDialog/Portrait"), Text("Strings/PrintDialog/Landscape"), nil],
                  self, @selector(onPaperOrientation:));
    [content addSubview:m_radioPaperOrientation];

    [content addSubview:NewLabel(NSMakeRect(kColumnX, 202, kColumnWidth, 20), Text("Strings/PrintDialog/PrintType"))];
    m_radioPrintType =
        NewRadios(NSMakeRect(kColumnX, 156, kColumnWidth, 44), 2, 1,
                  [NSArray arrayWithObjects:Text("Strings/PrintDialog/FitInside"), Text("Strings/PrintDialog/Fill"), nil],
                  self, @selector(onPrintType:));
    [content addSubview:m_radioPrintType];

    m_checkUseColorManagement = [[[NSButton alloc] initWithFrame:NSMakeRect(kColumnX, 120, kColumnWidth, 22)] autorelease];
    [m_checkUseColorManagement setButtonType:NSSwitchButton];
    [m_checkUseColorManagement setTitle:Text("Strings/PrintDialog/ColorManagement")];
    [m_checkUseColorManagement setState:NSOffState];
    [m_checkUseColorManagement setTarget:self];
    [m_checkUseColorManagement setAction:@selector(onUseColorManagement:)];
    [m_checkUseColorManagement setAutoresizingMask:kTopRight];
    [content addSubview:m_checkUseColorManagement];

    const unsigned bottomRight = NSViewMinXMargin | NSViewMaxYMargin;
    NSButton* cancel = NewButton(NSMakeRect(412, 14, 100, 30), Text("Strings/Cancel"), self, @selector(onCancel:), bottomRight);
    [cancel setKeyEquivalent:@"\e"];
    [content addSubview:cancel];
    NSButton* print = NewButton(NSMakeRect(520, 14, 100, 30), Text("Strings/PrintDialog/Print"), self, @selector(onPrint:), bottomRight);
    [print setKeyEquivalent:@"\r"];
    [content addSubview:print];
    [panel setDefaultButtonCell:[print cell]];
}

@end
