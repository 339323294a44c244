// The about box's layout ("AboutBox"): the application's icon above its
// name, its version, what it does, and an OK button.
#import <AppKit/AppKit.h>

#include "AboutBoxWindowController.h"
#include "ZfApplication.h"
#include "ZmControlKit.h"
#include "ZmLayoutLoader.h"

@interface AboutBoxWindowController (AboutBoxLayout)
- (void)_buildAboutBoxLayout:(ZmLayoutBuild*)build;
@end

using zmkit::LabelStyle;
using zmkit::NewLabel;

@implementation AboutBoxWindowController (AboutBoxLayout)

- (void)_buildAboutBoxLayout:(ZmLayoutBuild*)build {
    const XpString name = ZfGetString("Strings/ApplicationName");
    NSPanel* panel = [build addTopLevelObject:[[NSPanel alloc] initWithContentRect:NSMakeRect(0, 0, 360, 264)
                                                                          styleMask:NSTitledWindowMask | NSClosableWindowMask
                                                                            backing:NSBackingStoreBuffered
                                                                              defer:YES]];
    [panel setTitle:ZfFormatString("Strings/About/Title", name.c_str()).GetNSString()];
    [panel setReleasedWhenClosed:NO];
    NSView* content = [panel contentView];

    // The application's own icon (the bundle's image that Info-gnustep.plist's
    // NSIcon names).
    NSImageView* icon = [[[NSImageView alloc] initWithFrame:NSMakeRect(148, 184, 64, 64)] autorelease];
    [icon setImage:[NSApp applicationIconImage]];
    [icon setImageScaling:NSScaleProportionally];
    [icon setEditable:NO];
    [content addSubview:icon];

    NewLabel(content, NSMakeRect(20, 140, 320, 32), name.GetNSString(),
             LabelStyle().WithFont([NSFont boldSystemFontOfSize:22]).WithAlignment(NSCenterTextAlignment));
    NewLabel(content, NSMakeRect(20, 114, 320, 20), ZfGetString("Strings/About/Version").GetNSString(),
             LabelStyle().WithFont([NSFont systemFontOfSize:12]).WithAlignment(NSCenterTextAlignment));
    NSTextField* description =
        NewLabel(content, NSMakeRect(20, 58, 320, 48), ZfGetString("Strings/About/Description").GetNSString(),
                 LabelStyle().WithFont([NSFont systemFontOfSize:11]).WithAlignment(NSCenterTextAlignment));
    [[description cell] setWraps:YES];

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
