// ZmApplication: the application class.
#import <AppKit/AppKit.h>

#include "ZmApplication.h"

@implementation ZmApplication
@end
