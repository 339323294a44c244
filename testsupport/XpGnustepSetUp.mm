// GNUstep's process-wide objects made once, ahead of the tests, with leak
// checking paused around them in an address build.
#import <Foundation/Foundation.h>

#include "XpGnustepSetUp.h"

#include "XpAutoreleasePool.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace xptest {

void SetUpGnustepOnce() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    {
        XpAutoreleasePool pool;
        [[NSUserDefaults standardUserDefaults] dictionaryRepresentation];
        [NSLocale currentLocale];
        [NSTimeZone localTimeZone];
        NSTemporaryDirectory();
        [NSFileManager defaultManager];
        [NSProcessInfo processInfo];
    }
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

} // namespace xptest
