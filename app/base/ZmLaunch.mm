// The set-up before the application object: the allocator policy,
// registered look defaults and the layout loader.
#import <Foundation/Foundation.h>

#include "ZmLaunch.h"

#include "XpAutoreleasePool.h"
#include "ZfApplication.h"
#include "ZmLayoutLoader.h"

void ZmPrepareLaunch(void) {
    ZfApplyAllocatorPolicy();
    XpAutoreleasePool pool;
    NSMutableDictionary* defaults = [NSMutableDictionary dictionary];
    [defaults setObject:@"NSMacintoshInterfaceStyle" forKey:@"NSMenuInterfaceStyle"];
    [defaults setObject:@"YES" forKey:@"GSSuppressAppIcon"];
    [[NSUserDefaults standardUserDefaults] registerDefaults:defaults];
    ZmRegisterLayoutLoader();
}
