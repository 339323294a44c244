// FileUtilForMac: the application's preferences folder.
#import <Foundation/Foundation.h>

#include "FileUtilForMac.h"

#include "XpFileOperation.h"
#include "XpPathUtil.h"

@implementation FileUtilForMac

+ (NSString*)_getPreferencePath:(BOOL)create {
    const XpString preferences = XpGetSpecialFolder(kXpFolderPreferences, create);
    if (preferences.IsEmpty()) return nil;
    NSString* bundle = [[[[NSBundle mainBundle] bundlePath] lastPathComponent] stringByDeletingPathExtension];
    const XpString path = XpPathAppend(XpPathAppend(preferences, XpString(bundle)), "1.0");
    if (create && !XpIsDirectory(path)) (void)XpCreateFolders(path);
    return path.GetNSString();
}

@end
