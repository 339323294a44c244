// MessageDialogController: prompt suppression, the automatic answer, and
// laying out and running the message dialog.
#import <AppKit/AppKit.h>

#include "MessageDialogController.h"

#include "XpAutoreleasePool.h"
#include "ZfApplication.h"
#include "ZfNotification.h"
#include "ZmApplication.h"
#include "ZmLayoutLoader.h"

namespace {

constexpr int kInitialPromptType = zfPromptKindInformation | zfPromptOK;
constexpr int kButtonBits = zfPromptOK | zfPromptCancel | zfPromptYes | zfPromptNo | zfPromptYesToAll;
// Space between the buttons and the content's left and right edges.
constexpr CGFloat kButtonMargin = 18;
// The message is measured within its width and this height.
constexpr CGFloat kMeasureHeight = 10000;

void MoveUp(NSView* view, CGFloat by) {
    NSRect frame = [view frame];
    frame.origin.y += by;
    [view setFrame:frame];
}

} // namespace

NSString* ZmPromptSuppressionKey(NSString* signature) {
    if ([signature length] == 0) return nil;
    return [NSString stringWithFormat:@"CheckFlags %@", signature];
}

BOOL ZmIsPromptSuppressed(NSString* signature) {
    NSString* key = ZmPromptSuppressionKey(signature);
    return key != nil && [[NSUserDefaults standardUserDefaults] boolForKey:key];
}

int ZmAutomaticAnswer(int promptType) {
    const int order[] = {zfPromptOK, zfPromptYes, zfPromptYesToAll, zfPromptNo};
    for (int button : order) {
        if ((promptType & button) != 0) return button;
    }
    return zfPromptCancel;
}

@implementation MessageDialogController

+ (MessageDialogController*)_create {
    if (!ZmLayoutExists(@"MessageDialog")) return nil;
    MessageDialogController* controller = [[[MessageDialogController alloc] init] autorelease];
    if (![NSBundle loadNibNamed:@"MessageDialog" owner:controller]) return nil;
    return controller->m_window != nil ? controller : nil;
}

- (id)init {
    self = [super init];
    if (self != nil) {
        m_promptType = kInitialPromptType;
        m_endCode = zfPromptOK;
    }
    return self;
}

- (void)dealloc {
    [m_window setDelegate:nil];
    [m_window release];  // the layout's one top-level object
    [m_message release];
    [m_checkMessage release];
    [m_checkSignature release];
    [super dealloc];
}

- (void)_initialize:(NSString*)message withPromptType:(int)promptType {
    [message retain];
    [m_message release];
    m_message = message;
    m_promptType = promptType;
}

- (void)_setCheckMessage:(NSString*)checkMessage withSignature:(NSString*)signature {
    [checkMessage retain];
    [m_checkMessage release];
    m_checkMessage = checkMessage;
    [signature retain];
    [m_checkSignature release];
    m_checkSignature = signature;
}

- (void)_setDefaultButton:(int)button {
    m_defaultButton = button;
}

- (int)_doModal {
    XpAutoreleasePool pool;
    // (The icon, a control of tag 0, is no close button.)
    const NSWindowButton standard[] = {NSWindowCloseButton, NSWindowMiniaturizeButton, NSWindowZoomButton};
    for (NSWindowButton kind : standard) ZmHideStandardWindowButton(m_window, kind);
    if (ZmIsPromptSuppressed(m_checkSignature)) return ZmAutomaticAnswer(m_promptType);

    [m_textTitle setStringValue:ZfGetString("Strings/ApplicationName").GetNSString()];
    if (m_message != nil) [m_textMessage setStringValue:m_message];
    if (m_checkMessage != nil) [m_checkMark setTitle:m_checkMessage];
    NSSize content = [[m_window contentView] frame].size;

    // A message taller than its field grows the field upwards (its bottom
    // edge stays), and with it the window; the icon and the title move up.
    NSRect message = [m_textMessage frame];
    const NSSize needed = [[m_textMessage cell] cellSizeForBounds:NSMakeRect(0, 0, message.size.width, kMeasureHeight)];
    if (needed.height > message.size.height) {
        const CGFloat grow = needed.height - message.size.height;
        message.size.height += grow;
        [m_textMessage setFrame:message];
        content.height += grow;
        MoveUp(m_icon, grow);
        MoveUp(m_textTitle, grow);
    }

    // Without a check-box text there is no check box, and the window is
    // lower by its height.
    if ([m_checkMessage length] == 0) {
        const CGFloat height = [m_checkMark frame].size.height;
        [m_checkMark setFrame:NSZeroRect];
        [m_checkMark setEnabled:NO];
        content.height -= height;
        MoveUp(m_icon, -height);
        MoveUp(m_textMessage, -height);
        MoveUp(m_textTitle, -height);
    }

    // The buttons the prompt offers, from the right: OK, Yes, Yes to all,
    // No, Cancel, side by side; the window is wide enough for all of them.
    const NSRect ok = [m_buttonOk frame];
    const CGFloat w = ok.size.width;
    int count = 0;
    for (int bits = m_promptType & kButtonBits; bits != 0; bits &= bits - 1) ++count;
    if (content.width < count * w + 2 * kButtonMargin) content.width = count * w + 2 * kButtonMargin;
    struct Placed {
        NSButton* button;
        int bit;
    } const buttons[] = {{m_buttonOk, zfPromptOK},
                         {m_buttonYes, zfPromptYes},
                         {m_buttonYesToAll, zfPromptYesToAll},
                         {m_buttonNo, zfPromptNo},
                         {m_buttonCancel, zfPromptCancel}};
    CGFloat left = content.width - kButtonMargin - w;
    for (const Placed& placed : buttons) {
        if ((m_promptType & placed.bit) != 0) {
            [placed.button setFrame:NSMakeRect(left, ok.origin.y, w, ok.size.height)];
            [placed.button setEnabled:YES];
            left -= w;
        } else {
            [placed.button setFrame:NSZeroRect];
            [placed.button setEnabled:NO];
        }
    }
    NSButton* preferred = nil;
    for (const Placed& placed : buttons)
        if (placed.bit == m_defaultButton && (m_promptType & placed.bit) != 0) preferred = placed.button;
    if (preferred != nil) {
        [m_window setDefaultButtonCell:[preferred cell]];
    } else if ((m_promptType & zfPromptYes) != 0) {
        [m_window setDefaultButtonCell:[m_buttonYes cell]];
    } else if ((m_promptType & zfPromptOK) != 0) {
        [m_window setDefaultButtonCell:[m_buttonOk cell]];
    }

    NSRect contentRect = [m_window contentRectForFrameRect:[m_window frame]];
    contentRect.size = content;
    [m_window setFrame:[m_window frameRectForContentRect:contentRect] display:NO];
    [m_window center];
    const NSInteger answer = [NSApp runModalForWindow:m_window];
    [m_window orderOut:nil];

    NSString* key = ZmPromptSuppressionKey(m_checkSignature);
    if (key != nil && [m_checkMark state] == NSOnState) {
        [[NSUserDefaults standardUserDefaults] setBool:YES forKey:key];
    }
    return static_cast<int>(answer);
}

- (void)_answer:(int)code {
    m_endCode = code;
    [m_window close];
}

- (void)receiveOk:(id)sender {
    (void)sender;
    [self _answer:zfPromptOK];
}

- (void)receiveCancel:(id)sender {
    (void)sender;
    [self _answer:zfPromptCancel];
}

- (void)receiveYes:(id)sender {
    (void)sender;
    [self _answer:zfPromptYes];
}

- (void)receiveNo:(id)sender {
    (void)sender;
    [self _answer:zfPromptNo];
}

- (void)receiveYesToAll:(id)sender {
    (void)sender;
    [self _answer:zfPromptYesToAll];
}

- (void)windowWillClose:(NSNotification*)notification {
    (void)notification;
    if ([NSApp modalWindow] == m_window) ZmStopModal(m_endCode);
}

@end

@implementation MessageDialogController (Outlets)

- (NSButton*)buttonCancel {
    return m_buttonCancel;
}

- (NSButton*)buttonNo {
    return m_buttonNo;
}

- (NSButton*)buttonOk {
    return m_buttonOk;
}

- (NSButton*)buttonYes {
    return m_buttonYes;
}

- (NSButton*)buttonYesToAll {
    return m_buttonYesToAll;
}

- (NSButton*)checkMark {
    return m_checkMark;
}

- (NSImageView*)icon {
    return m_icon;
}

- (NSTextField*)textMessage {
    return m_textMessage;
}

- (NSTextField*)textTitle {
    return m_textTitle;
}

- (NSWindow*)window {
    return m_window;
}

@end
