// The view-model plug callbacks: framework thread to Cocoa owner.
#import <Foundation/Foundation.h>

#include "ZmUIPlugCallbacks.h"

#include "XpAutoreleasePool.h"

int ZmPostNotificationCallback(XpSharedPtr<ZfNotification>* notification, void* data) {
    XpAutoreleasePool pool;
    id<ZmViewModelOwner> owner = static_cast<id<ZmViewModelOwner> >(data);
    if (owner == nil || notification == nullptr) return 0;
    return [owner PostNotification:notification] ? 1 : 0;
}

void ZmUpdateUICallback(void* data) {
    XpAutoreleasePool pool;
    id<ZmViewModelOwner> owner = static_cast<id<ZmViewModelOwner> >(data);
    [owner UpdateUI];
}
