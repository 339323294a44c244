// The development-parameter pasteboard type (declared in ZbPasteboardType.h):
// the one definition of the string, shared with the application.
#include "ZbPasteboardType.h"

#import <Foundation/Foundation.h>

NSString* ZmGetDevelopmentParametersPasteboardType() { return @"Voxa Raw Format Development Parameters"; }
