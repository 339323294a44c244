// ZmDocumentController: menu titles, validation, the open panel and where it
// starts, extension lookup and the about box.
#import <AppKit/AppKit.h>

#include "ZmDocumentController.h"

#include "AboutBoxWindowController.h"
#include "XpAutoreleasePool.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "ZmCommandTags.h"

namespace {

// The user default that keeps the folder of the file opened last.
NSString* const kLastOpenedFolderKey = @"LastOpenedFileFolder";

bool IsFolder(NSString* path) {
    return [path isKindOfClass:[NSString class]] && [path isAbsolutePath] && XpIsDirectory(XpString(path));
}

NSString* LaidOutTitle(int tag, NSString* fallback) {
    NSMenu* edit = [[[NSApp mainMenu] itemWithTag:kTagEditMenu] submenu];
    NSString* title = [[edit itemWithTag:tag] title];
    return title != nil ? title : fallback;
}

} // namespace

@implementation ZmDocumentController

- (void)awakeFromNib {
    [m_originalUndoName release];
    [m_originalRedoName release];
    m_originalUndoName = [LaidOutTitle(kTagUndo, @"Undo") copy];
    m_originalRedoName = [LaidOutTitle(kTagRedo, @"Redo") copy];
}

- (void)dealloc {
    [m_originalUndoName release];
    [m_originalRedoName release];
    [super dealloc];
}

- (NSString*)_getOriginalUndoName {
    return m_originalUndoName != nil ? m_originalUndoName : @"Undo";
}

- (NSString*)_getOriginalRedoName {
    return m_originalRedoName != nil ? m_originalRedoName : @"Redo";
}

- (BOOL)_validateCommandUI:(id)sender tag:(int)tag isEnabled:(BOOL*)enabled isChecked:(BOOL*)checked {
    id document = [self currentDocument];
    if (![document respondsToSelector:@selector(_validateCommandUI:tag:isEnabled:isChecked:)]) return NO;
    return [static_cast<id<ZmCommandValidator> >(document) _validateCommandUI:sender
                                                                         tag:tag
                                                                   isEnabled:enabled
                                                                   isChecked:checked];
}

- (BOOL)validateMenuItem:(NSMenuItem*)item {
    switch ([item tag]) {
    case kTagUndo:
        [item setTitle:[self _getOriginalUndoName]];
        return NO;
    case kTagRedo:
        [item setTitle:[self _getOriginalRedoName]];
        return NO;
    case kTagAbout:
        return YES;
    default:
        return [super validateMenuItem:item];
    }
}

// Every document opened, however (the open panel, the browser, a name given
// at start), leaves its folder for the open panel, this run and the next.
- (void)addDocument:(NSDocument*)document {
    [super addDocument:document];
    NSString* folder = [[document fileName] stringByDeletingLastPathComponent];
    if (!IsFolder(folder)) return;
    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
    [defaults setObject:folder forKey:kLastOpenedFolderKey];
    // Written now: the next start finds it even after a run that did not end
    // by Quit.
    [defaults synchronize];
}

- (NSString*)_openPanelFolder {
    NSString* last = [[NSUserDefaults standardUserDefaults] objectForKey:kLastOpenedFolderKey];
    if (IsFolder(last)) return last;
    id delegate = [NSApp delegate];
    if ([delegate conformsToProtocol:@protocol(ZmBrowserFolderSource)]) {
        NSString* browsed = [static_cast<id<ZmBrowserFolderSource> >(delegate) _browserFolderPath];
        if (IsFolder(browsed)) return browsed;
    }
    NSString* home = XpGetSpecialFolder(kXpFolderHome, false).GetNSString();
    return IsFolder(home) ? home : nil;
}

// One file at a time, starting where the user was (the platform started in
// the program's working folder); the panel lists the files of every
// document type whatever the case of their extension ("Photo.Jpg"), and
// folders.
- (NSInteger)runModalOpenPanel:(NSOpenPanel*)openPanel forTypes:(NSArray*)types {
    (void)types;
    [openPanel setAllowsMultipleSelection:NO];
    NSString* folder = [self _openPanelFolder];
    if (folder != nil) [openPanel setDirectory:folder];
    // The open panel is shared: its delegate is put back afterwards.
    id delegate = [openPanel delegate];
    [openPanel setDelegate:self];
    const NSInteger result = [super runModalOpenPanel:openPanel forTypes:nil];
    [openPanel setDelegate:delegate];
    return result;
}

- (BOOL)panel:(id)sender shouldShowFilename:(NSString*)filename {
    (void)sender;
    BOOL folder = NO;
    if ([[NSFileManager defaultManager] fileExistsAtPath:filename isDirectory:&folder] && folder) return YES;
    return [self typeFromFileExtension:[filename pathExtension]] != nil;
}

// GNUstep matches extensions exactly; the document types here are matched
// without regard to case.
- (NSString*)typeFromFileExtension:(NSString*)extension {
    NSString* type = [super typeFromFileExtension:extension];
    if (type != nil || [extension length] == 0) return type;
    NSArray* types = [[[NSBundle mainBundle] infoDictionary] objectForKey:@"NSTypes"];
    if (![types isKindOfClass:[NSArray class]]) return nil;
    for (NSUInteger i = 0; i < [types count]; ++i) {
        NSDictionary* info = [types objectAtIndex:i];
        if (![info isKindOfClass:[NSDictionary class]]) continue;
        NSArray* extensions = [info objectForKey:@"NSUnixExtensions"];
        if (![extensions isKindOfClass:[NSArray class]]) continue;
        for (NSUInteger j = 0; j < [extensions count]; ++j) {
            NSString* candidate = [extensions objectAtIndex:j];
            if ([candidate isKindOfClass:[NSString class]] &&
                [candidate caseInsensitiveCompare:extension] == NSOrderedSame) {
                NSString* name = [info objectForKey:@"NSName"];
                return [name isKindOfClass:[NSString class]] ? name : nil;
            }
        }
    }
    return nil;
}

- (void)receiveHelpAboutBox:(id)sender {
    (void)sender;
    XpAutoreleasePool pool;
    AboutBoxWindowController* about = [AboutBoxWindowController _createWindow];
    NSWindow* window = [about window];
    if (window == nil) return;
    [window center];
    [NSApp runModalForWindow:window];
}

- (void)receiveEditUndo:(id)sender {
    (void)sender;
}

- (void)receiveEditRedo:(id)sender {
    (void)sender;
}

- (void)didCloseAllSelector:(id)controller didCloseAll:(BOOL)didCloseAll contextInfo:(void*)contextInfo {
    (void)controller;
    (void)didCloseAll;
    (void)contextInfo;
}

@end
