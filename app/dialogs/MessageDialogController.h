// MessageDialogController: the dialog that asks the user a framework
// prompt's question (a message, up to five answer buttons, and a check box
// for not showing the prompt again), and the memory of the prompts the user
// asked not to see again.
//
// One controller asks one question: +_create loads the "MessageDialog"
// layout, the caller hands over the message, the prompt type, the check-box
// text and the signature, and _doModal lays the dialog out for them, runs it
// modally and returns the answer. Main thread only.
#pragma once

#ifndef __OBJC__
#error "MessageDialogController.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

// The user default that holds YES once the user asked not to see the
// prompt with this signature again: "CheckFlags" and the signature,
// joined by a space. Nil for an empty signature (such prompts are always
// shown).
NSString* ZmPromptSuppressionKey(NSString* signature);
// Whether the prompt with this signature is not to be shown again.
BOOL ZmIsPromptSuppressed(NSString* signature);
// The answer given without asking: the first of OK, Yes, Yes to all and No
// whose button the prompt type offers, else Cancel.
int ZmAutomaticAnswer(int promptType);

@interface MessageDialogController : NSObject {
@protected
    // Outlets of the layout (set by its builder). The five buttons have the
    // same size.
    NSButton* m_buttonCancel;
    NSButton* m_buttonNo;
    NSButton* m_buttonOk;
    NSButton* m_buttonYes;
    NSButton* m_buttonYesToAll;
    NSButton* m_checkMark;
    NSImageView* m_icon;
    NSTextField* m_textMessage;
    NSTextField* m_textTitle;
    NSWindow* m_window;
    int m_promptType;
    NSString* m_message;
    NSString* m_checkMessage;
    NSString* m_checkSignature;
    int m_endCode;
    // The button bit Return presses; 0: Yes when offered, else OK.
    int m_defaultButton;
}

// A controller with its window loaded from the layout "MessageDialog",
// autoreleased; nil when the layout cannot be loaded.
+ (MessageDialogController*)_create;

// Prompt type 0x1001 (information, OK), no texts, answer 1 (OK).
- (id)init;
// The message (retained) and the prompt type word (kind bits and buttons).
- (void)_initialize:(NSString*)message withPromptType:(int)promptType;
// The check box's text and the prompt's signature (both retained; either
// may be empty: no text, no check box; no signature, never suppressed).
- (void)_setCheckMessage:(NSString*)checkMessage withSignature:(NSString*)signature;
// The button (a zfPromptType bit) that becomes the window's default button,
// when the prompt offers it; 0 (the start value), or a button the prompt
// does not offer: Yes when offered, else OK.
- (void)_setDefaultButton:(int)button;
// Lays the dialog out for the prompt, runs it modally and returns the
// answer code (1 OK, 2 Cancel, 4 Yes, 8 No, 16 Yes to all). A suppressed
// prompt is answered at once without showing anything. When the box was
// ticked, the prompt is suppressed from now on.
- (int)_doModal;

// The buttons: the answer, then the window closes.
- (void)receiveOk:(id)sender;
- (void)receiveCancel:(id)sender;
- (void)receiveYes:(id)sender;
- (void)receiveNo:(id)sender;
- (void)receiveYesToAll:(id)sender;
// However the window closes, the modal run ends with the last answer.
- (void)windowWillClose:(NSNotification*)notification;

@end

// The outlets, read by the tests and the test drivers.
@interface MessageDialogController (Outlets)
- (NSButton*)buttonCancel;
- (NSButton*)buttonNo;
- (NSButton*)buttonOk;
- (NSButton*)buttonYes;
- (NSButton*)buttonYesToAll;
- (NSButton*)checkMark;
- (NSImageView*)icon;
- (NSTextField*)textMessage;
- (NSTextField*)textTitle;
- (NSWindow*)window;
@end
