// ZmApplication: the application class (the bundle's principal class).
#pragma once

#ifndef __OBJC__
#error "ZmApplication.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

@interface ZmApplication : NSApplication
@end
