// The folder watcher's run on its thread, inside an autorelease pool of its
// own; each poll gets a nested pool, so that what the callbacks autorelease
// is given back every poll and not only when the watcher stops.
#import <Foundation/Foundation.h>

#include "XpAutoreleasePool.h"
#include "XpDirWatchDog.h"

int XpDirWatchDog::Run() {
    if (!m_pCallback)
        return XP_E_FILE_INVALID_ARG;
    XpAutoreleasePool runPool;
    m_pRunPool = &runPool;
    int rc = InitialScan();
    if (rc == 0) {
        while (WaitNext()) {
            XpAutoreleasePool pollPool;
            (void)Scan(true);
        }
    }
    m_pRunPool = nullptr;
    return rc;
}
