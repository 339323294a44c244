// A second start of the program: claiming the one copy's files, handing
// the names to the copy that runs, and that copy's opening of them.
#import <AppKit/AppKit.h>

#include "ZmSecondStart.h"

#include <cstdio>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "BrowserController.h"
#include "FileUtilForMac.h"
#include "PlatformSingleInstance.h"
#include "PlatformWindowActivation.h"
#include "XpAutoreleasePool.h"
#include "XpPathUtil.h"

namespace {

// How long a second start waits for the running copy to take its names: a
// copy that is still launching answers once its launch is done.
constexpr int kAnswerMilliseconds = 60000;

NSString* BundleName() {
    return [[[[NSBundle mainBundle] bundlePath] lastPathComponent] stringByDeletingPathExtension];
}

std::string FileSystemString(NSString* path) {
    const char* bytes = path != nil ? [path fileSystemRepresentation] : nullptr;
    return bytes != nullptr ? std::string(bytes) : std::string();
}

// The names the platform would open at this start, in its order: the
// leading arguments up to the first option, else its "-GSFilePath" or
// "-NSOpen" file; each made absolute here, where a relative name means
// something.
std::vector<std::string> NamesOfThisStart() {
    NSMutableArray* names = [NSMutableArray array];
    NSArray* arguments = [[NSProcessInfo processInfo] arguments];
    for (NSUInteger i = 1; i < [arguments count]; ++i) {
        NSString* argument = [arguments objectAtIndex:i];
        if ([argument length] == 0) continue;
        if ([argument characterAtIndex:0] == '-') break;
        [names addObject:argument];
    }
    if ([names count] == 0) {
        NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
        NSString* file = [defaults stringForKey:@"GSFilePath"];
        if (file == nil) file = [defaults stringForKey:@"NSOpen"];
        if ([file length] > 0) [names addObject:file];
    }
    std::vector<std::string> paths;
    for (NSUInteger i = 0; i < [names count]; ++i) {
        const std::string bytes = FileSystemString(ZmFullPathOfName([names objectAtIndex:i]));
        if (!bytes.empty()) paths.push_back(bytes);
    }
    return paths;
}

// The folders whose files only one copy may write, the cache's first (the
// socket goes there).
platform_layer::InstancePlaces PlacesOfThisUser() {
    platform_layer::InstancePlaces places;
    NSString* bundle = BundleName();
    places.lockName = FileSystemString([NSString stringWithFormat:@".%@.lock", bundle]);
    places.socketFolderName = FileSystemString([NSString stringWithFormat:@".%@.instance", bundle]);
    // The browser's thumbnail cache lives in the user's temporary folder.
    const XpString temporary = XpGetSpecialFolder(kXpFolderTemporary, true);
    if (!temporary.IsEmpty()) {
        places.guardedFolders.push_back(temporary.c_str());
        places.socketParent = temporary.c_str();
    } else {
        places.noSocketParentReason = "it has no temporary folder for its socket (none of $TMPDIR, $TEMP, $TMP and "
                                      "/tmp names a folder the user may write in, or the user's own folder in it "
                                      "is taken)";
    }
    NSString* preferences = [FileUtilForMac _getPreferencePath:YES];
    if (preferences != nil) places.guardedFolders.push_back(FileSystemString(preferences));
    NSString* defaults = GSDefaultsRootForUser(NSUserName());
    if ([defaults length] > 0) {
        (void)[[NSFileManager defaultManager] createDirectoryAtPath:defaults
                                        withIntermediateDirectories:YES
                                                         attributes:nil
                                                              error:NULL];
        places.guardedFolders.push_back(FileSystemString(defaults));
    }
    return places;
}

void ReceiveLaterStart(platform_layer::LaterStart start, const std::vector<std::string>& names, void* context);

} // namespace

// Opens a later start's names and brings the application to the front, at
// a turn of the main run loop in its default mode (not inside a dialog that
// runs, nor inside the launch), then answers the start: it reports success
// only once its names are open. A start the copy quits before serving it
// is let go unanswered and runs in the copy's place.
@interface ZmSecondStart : NSObject
+ (void)_openLaterStart:(NSArray*)startAndNames;
+ (void)_openNames:(NSArray*)names;
+ (void)_applicationDidFinishLaunching:(NSNotification*)notification;
+ (void)_applicationWillTerminate:(NSNotification*)notification;
@end

@implementation ZmSecondStart

+ (void)_openLaterStart:(NSArray*)startAndNames {
    XpAutoreleasePool pool;
    if ([startAndNames count] != 2) return;
    const platform_layer::LaterStart start =
        static_cast<platform_layer::LaterStart>([[startAndNames objectAtIndex:0] unsignedLongValue]);
    NSArray* names = [startAndNames objectAtIndex:1];
    // A start that gave up meanwhile told its user that nothing was opened.
    if (!platform_layer::LaterStartWaits(start)) return;
    [self _openNames:names];
    platform_layer::AnswerLaterStart(start);
}

+ (void)_openNames:(NSArray*)names {
    // A hidden application comes back first: activating alone leaves its
    // windows with the window manager, iconified, where a desktop without a
    // task bar shows nothing of them.
    if ([NSApp isHidden]) [NSApp unhide:nil];
    [NSApp activateIgnoringOtherApps:YES];
    id delegate = [NSApp delegate];
    if ([names count] > 0) {
        // The way the names given at launch go.
        if ([delegate respondsToSelector:@selector(application:openFiles:)]) {
            [delegate application:NSApp openFiles:names];
        } else if ([delegate respondsToSelector:@selector(application:openFile:)]) {
            for (NSUInteger i = 0; i < [names count]; ++i) [delegate application:NSApp openFile:[names objectAtIndex:i]];
        }
    }
    // The window the user works in: the one opened last, else the one that
    // was key or main, else the browser when it shows.
    NSWindow* window = [NSApp keyWindow];
    if (window == nil || ![window canBecomeMainWindow]) window = [NSApp mainWindow];
    if (window == nil && [delegate isKindOfClass:[ApplicationController class]]) {
        NSWindow* browser = [[static_cast<ApplicationController*>(delegate) browserController] window];
        if ([browser isVisible]) window = browser;
    }
    if (window == nil) return;
    [window makeKeyAndOrderFront:nil];
    (void)platform_layer::AskToActivateWindow(window);
}

+ (void)_applicationDidFinishLaunching:(NSNotification*)notification {
    (void)notification;
    // A start that came meanwhile waits (its connection is queued) until the
    // launch is done and the controller can open what it names.
    platform_layer::ServeLaterStarts(&ReceiveLaterStart, nullptr);
}

+ (void)_applicationWillTerminate:(NSNotification*)notification {
    (void)notification;
    // A start from now on waits for this process to end and runs in its
    // place, rather than handing names to a copy that is going.
    platform_layer::StopServingLaterStarts();
}

@end

namespace {

void ReceiveLaterStart(platform_layer::LaterStart start, const std::vector<std::string>& names, void* context) {
    (void)context;
    XpAutoreleasePool pool;
    NSFileManager* files = [NSFileManager defaultManager];
    NSMutableArray* paths = [NSMutableArray array];
    for (const std::string& name : names) {
        NSString* path = [files stringWithFileSystemRepresentation:name.data() length:name.size()];
        if (path != nil) [paths addObject:path];
    }
    NSArray* startAndNames =
        [NSArray arrayWithObjects:[NSNumber numberWithUnsignedLong:static_cast<unsigned long>(start)], paths, nil];
    [[ZmSecondStart class] performSelector:@selector(_openLaterStart:)
                                withObject:startAndNames
                                afterDelay:0
                                   inModes:[NSArray arrayWithObject:NSDefaultRunLoopMode]];
}

} // namespace

bool ZmClaimOrHandOverStart(int* exitStatus) {
    XpAutoreleasePool pool;
    *exitStatus = 0;
    const std::vector<std::string> names = NamesOfThisStart();
    platform_layer::HandOverFailure failure;
    switch (platform_layer::ClaimOrHandOver(PlacesOfThisUser(), names, kAnswerMilliseconds, &failure)) {
    case platform_layer::InstanceClaim::kClaimed: {
        NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
        [center addObserver:[ZmSecondStart class]
                   selector:@selector(_applicationDidFinishLaunching:)
                       name:NSApplicationDidFinishLaunchingNotification
                     object:nil];
        [center addObserver:[ZmSecondStart class]
                   selector:@selector(_applicationWillTerminate:)
                       name:NSApplicationWillTerminateNotification
                     object:nil];
        return true;
    }
    case platform_layer::InstanceClaim::kHandedOver:
        return false;
    case platform_layer::InstanceClaim::kNoAnswer:
        break;
    }
    const std::string program = FileSystemString([[NSProcessInfo processInfo] processName]);
    if (failure.heldLock.empty()) {
        std::fprintf(stderr,
                     "%s: the program runs already, and the names given are too long or too many to hand to it; "
                     "nothing was opened.\n",
                     program.c_str());
    } else if (failure.asked) {
        std::fprintf(stderr,
                     "%s: the program runs already (it holds %s) but did not answer within a minute; nothing was "
                     "opened. Only one copy runs on the same settings and cache.\n",
                     program.c_str(), failure.heldLock.c_str());
    } else {
        std::fprintf(stderr,
                     "%s: the program runs already (it holds %s) but cannot be reached: %s; nothing was opened. "
                     "Only one copy runs on the same settings and cache.\n",
                     program.c_str(), failure.heldLock.c_str(), failure.why.c_str());
    }
    *exitStatus = 1;
    return false;
}
