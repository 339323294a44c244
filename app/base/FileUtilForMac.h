// FileUtilForMac: where the application keeps its own files (config.xml,
// ExportParameter.xml, BatchParameter*.xml): the folder "1.0" inside a
// folder named after the bundle (Tervalon) in the user's preferences folder
// ($XDG_CONFIG_HOME, else ~/.config).
#pragma once

#ifndef __OBJC__
#error "FileUtilForMac.h is for Objective-C++ sources"
#endif

#import <Foundation/Foundation.h>

@interface FileUtilForMac : NSObject

// The application's preferences folder as a POSIX path (autoreleased).
// With create YES the folder is made with every missing level (a failure is
// left for the file operation that follows to report). nil when the user
// has no preferences folder (with create NO: none exists yet; with create
// YES: it could not be made), so that no file is ever looked for or written
// relative to the current folder.
+ (NSString*)_getPreferencePath:(BOOL)create;

@end
