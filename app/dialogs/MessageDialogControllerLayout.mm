// The message dialog's layout ("MessageDialog"): the application's icon,
// the title line, the message, the check box for not showing the prompt
// again and five answer buttons of one size (placed by the controller for
// each prompt). Return presses the default button, Escape Cancel.
#import <AppKit/AppKit.h>

#include <cmath>

#include "MessageDialogController.h"
#include "ZfApplication.h"
#include "ZmControlKit.h"
#include "ZmLayoutLoader.h"

// A push button drawn a little inside its frame, so that buttons placed
// edge to edge still show a gap between them.
@interface ZmDialogButtonCell : NSButtonCell
@end

@implementation ZmDialogButtonCell
- (void)drawWithFrame:(NSRect)cellFrame inView:(NSView*)controlView {
    [super drawWithFrame:NSInsetRect(cellFrame, 3, 0) inView:controlView];
}
@end

// The message's cell: measured with its text wrapped at the width it is
// given (GNUstep's own text cell measures a single line), so that a long
// message can grow the dialog.
@interface ZmMessageTextCell : NSTextFieldCell
@end

@implementation ZmMessageTextCell
- (NSSize)cellSizeForBounds:(NSRect)bounds {
    NSSize size = [super cellSizeForBounds:bounds];
    NSAttributedString* text = [self attributedStringValue];
    if ([text length] == 0 || ![self wraps]) return size;
    const NSRect inside = [self titleRectForBounds:bounds];
    const NSRect needed = [text boundingRectWithSize:NSMakeSize(inside.size.width, bounds.size.height)
                                             options:NSStringDrawingUsesLineFragmentOrigin];
    size.width = bounds.size.width;
    size.height = std::ceil(needed.size.height) + (bounds.size.height - inside.size.height);
    return size;
}
@end

@interface MessageDialogController (MessageDialogLayout)
- (void)_buildMessageDialogLayout:(ZmLayoutBuild*)build;
@end

namespace {

const NSRect kContent = {{0, 0}, {420, 150}};
const NSRect kButton = {{306, 12}, {100, 28}};

} // namespace

using zmkit::LabelStyle;
using zmkit::NewButton;
using zmkit::NewLabel;
using zmkit::Text;

@implementation MessageDialogController (MessageDialogLayout)

- (void)_buildMessageDialogLayout:(ZmLayoutBuild*)build {
    NSPanel* panel = [build addTopLevelObject:[[NSPanel alloc] initWithContentRect:kContent
                                                                          styleMask:NSTitledWindowMask
                                                                            backing:NSBackingStoreBuffered
                                                                              defer:YES]];
    [panel setTitle:ZfGetString("Strings/ApplicationName").GetNSString()];
    [panel setReleasedWhenClosed:NO];
    [panel setDelegate:self];
    m_window = panel;
    NSView* content = [panel contentView];

    m_icon = [[[NSImageView alloc] initWithFrame:NSMakeRect(20, 86, 48, 48)] autorelease];
    // The application's own icon (the bundle's image that Info-gnustep.plist's
    // NSIcon names; the kit falls back on its generic image without one).
    [m_icon setImage:[NSApp applicationIconImage]];
    [m_icon setImageScaling:NSScaleProportionally];
    [m_icon setEditable:NO];
    [content addSubview:m_icon];

    m_textTitle = NewLabel(content, NSMakeRect(84, 112, 316, 20), nil,
                           LabelStyle().WithFont([NSFont boldSystemFontOfSize:13]).Selectable());
    m_textMessage = NewLabel(nil, NSMakeRect(84, 72, 316, 34), nil,
                             LabelStyle().WithFont([NSFont systemFontOfSize:12]).Selectable());
    ZmMessageTextCell* messageCell = [[[ZmMessageTextCell alloc] initTextCell:@""] autorelease];
    [m_textMessage setCell:messageCell];
    [m_textMessage setFont:[NSFont systemFontOfSize:12]];
    [m_textMessage setEditable:NO];
    [m_textMessage setSelectable:YES];
    [m_textMessage setBezeled:NO];
    [m_textMessage setBordered:NO];
    [m_textMessage setDrawsBackground:NO];
    [messageCell setWraps:YES];
    [content addSubview:m_textMessage];

    m_checkMark = [[[NSButton alloc] initWithFrame:NSMakeRect(82, 46, 318, 20)] autorelease];
    [m_checkMark setButtonType:NSSwitchButton];
    [m_checkMark setState:NSOffState];
    [m_checkMark setTitle:@""];
    [content addSubview:m_checkMark];

    const zmkit::ButtonStyle answer = zmkit::PushStyle().WithCell([ZmDialogButtonCell class]);
    m_buttonOk = NewButton(nil, kButton, Text("Strings/OK"), self, @selector(receiveOk:), answer);
    m_buttonYes = NewButton(nil, kButton, Text("Strings/Yes"), self, @selector(receiveYes:), answer);
    m_buttonYesToAll = NewButton(nil, kButton, Text("Strings/YesToAll"), self, @selector(receiveYesToAll:), answer);
    m_buttonNo = NewButton(nil, kButton, Text("Strings/No"), self, @selector(receiveNo:), answer);
    m_buttonCancel = NewButton(nil, kButton, Text("Strings/Cancel"), self, @selector(receiveCancel:), answer);
    [m_buttonCancel setKeyEquivalent:@"\e"];
    NSButton* buttons[] = {m_buttonCancel, m_buttonNo, m_buttonYesToAll, m_buttonYes, m_buttonOk};
    for (NSButton* button : buttons) [content addSubview:button];
}

@end
