// The about box's layout ("AboutBox"): the application's name, its version,
// what it does, and an OK button.
#import <AppKit/AppKit.h>

#include "AboutBoxWindowController.h"
#include "ZfApplication.h"
#include "ZmLayoutLoader.h"

@interface AboutBoxWindowController (AboutBoxLayout)
- (void)_buildAboutBoxLayout:(ZmLayoutBuild*)build;
@end

namespace {

NSTextField* NewLabel(NSRect frame, NSString* text, NSFont* font) {
    NSTextField* label = [[[NSTextField alloc] initWithFrame:frame] autorelease];
    [label setStringValue:text];
    [label setFont:font];
    [label setAlignment:NSCenterTextAlignment];
    [label setEditable:NO];
    [label setSelectable:NO];
    [label setBezeled:NO];
    [label setBordered:NO];
    [label setDrawsBackground:NO];
    return label;
}

} // namespace

@implementation AboutBoxWindowController (AboutBoxLayout)

- (void)_buildAboutBoxLayout:(ZmLayoutBuild*)build {
    const XpString name = ZfGetString("Strings/ApplicationName");
    NSPanel* panel = [build addTopLevelObject:[[NSPanel alloc] initWithContentRect:NSMakeRect(0, 0, 360, 200)
                                                                          styleMask:NSTitledWindowMask | NSClosableWindowMask
                                                                            backing:NSBackingStoreBuffered
                                                                              defer:YES]];
    [panel setTitle:ZfFormatString("Strings/About/Title", name.c_str()).GetNSString()];
    [panel setReleasedWhenClosed:NO];
    NSView* content = [panel contentView];

    [content addSubview:NewLabel(NSMakeRect(20, 140, 320, 32), name.GetNSString(), [NSFont boldSystemFontOfSize:22])];
    [content addSubview:NewLabel(NSMakeRect(20, 114, 320, 20), ZfGetString("Strings/About/Version").GetNSString(),
                                 [NSFont systemFontOfSize:12])];
    NSTextField* description = NewLabel(NSMakeRect(20, 58, 320, 48), ZfGetString("Strings/About/Description").GetNSString(),
                                        [NSFont systemFontOfSize:11]);
    [[description cell] setWraps:YES];
    [content addSubview:description];

    NSButton* ok = [[[NSButton alloc] initWithFrame:NSMakeRect(260, 14, 84, 28)] autorelease];
    [ok setTitle:ZfGetString("Strings/OK").GetNSString()];
    [ok setKeyEquivalent:@"\r"];
    [ok setTarget:self];
    [ok setAction:@selector(receiveOk:)];
    [content addSubview:ok];
    [panel setDefaultButtonCell:[ok cell]];

    [self setWindow:panel];
}

@end
