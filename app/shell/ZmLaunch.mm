// The set-up before the application object: registered look defaults and
// the layout loader.
#import <Foundation/Foundation.h>

#include "ZmLaunch.h"

#include "XpAutoreleasePool.h"
#include "ZmLayoutLoader.h"

void ZmPrepareLaunch(void) {
    XpAutoreleasePool pool;
    NSMutableDictionary* defaults = [NSMutableDictionary dictionary];
    [defaults setObject:@"NSMacintoshInterfaceStyle" forKey:@"NSMenuInterfaceStyle"];
    [defaults setObject:@"YES" forKey:@"GSSuppressAppIcon"];
    [[NSUserDefaults standardUserDefaults] registerDefaults:defaults];
    ZmRegisterLayoutLoader();
}
