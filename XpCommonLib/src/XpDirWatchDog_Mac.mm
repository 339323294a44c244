// The folder watcher's run on its thread, inside an autorelease pool of its
// own; each poll gets a nested pool, so that what the callbacks autorelease
// is given back every poll and not only when the watcher stops.
#import <Foundation/Foundation.h>

#include "XpDirWatchDog.h"

int XpDirWatchDog::Run() {
    if (!m_pCallback)
        return XP_E_FILE_INVALID_ARG;
    NSAutoreleasePool* runPool = [[NSAutoreleasePool alloc] init];
    m_pRunPool = runPool;
    int rc = InitialScan();
    if (rc == 0) {
        while (WaitNext()) {
            NSAutoreleasePool* pollPool = [[NSAutoreleasePool alloc] init];
            (void)Scan(true);
            [pollPool release];
        }
    }
    m_pRunPool = nullptr;
    [runPool release];
    return rc;
}
