// The main-thread prompt pump. A thread that waits on the main thread (for a
// prompt's answer or a transaction) serves, once per waiting pass, the
// prompt events that other threads sent to the main thread meanwhile: a
// reader's prompt can then be answered while the main thread waits for that
// very reader.
//
// A prompt travels to the main thread as an application-defined event
// (type 15, data2 0) whose data1 is the address of a ZfWaitablePromptRecord.
// The sender makes the record with ZfNewWaitablePromptRecord (which holds a
// reference of the notification); the pump sends the record's selector to
// its target with an NSValue pointing at the record's notification field,
// then releases that reference and deletes the record.
#pragma once

#include "XpSharedPtr.h"

class ZfNotification;

#ifdef __OBJC__
#import <objc/objc.h>
typedef id ZfObjcObject;
typedef SEL ZfObjcSelector;
#else
typedef void* ZfObjcObject;
typedef const void* ZfObjcSelector;
#endif

struct ZfWaitablePromptRecord {
    ZfObjcObject target;
    ZfObjcSelector selector;
    XpSharedPtr<ZfNotification> notification;
};

// A new record (owned by the event it travels in until the pump deletes it).
ZfWaitablePromptRecord* ZfNewWaitablePromptRecord(ZfObjcObject target, ZfObjcSelector selector,
                                                  const XpSharedPtr<ZfNotification>& notification);

// Serves a record taken from a prompt event: sends its selector to its
// target with an NSValue holding the address of the record's notification
// field, then deletes the record, which drops its reference of the
// notification. Null does nothing. Main thread only; the application's
// event routing and the pump below both serve records this way.
void ZfServeWaitablePromptRecord(ZfWaitablePromptRecord* record);

// Takes at most one application-defined event from the application's event
// queue without waiting and serves it: 1 when one was served (or, with a
// null record, dropped), 0 when there was none. Does nothing and returns 0
// off the main thread or when no application object (NSApp) exists.
int ZfPumpMainThreadEvent();

// Replaces the pump for tests (to count waiting passes); null restores it.
// Returns the replacement in place before.
typedef int (*ZfEventPumpFunc)();
ZfEventPumpFunc ZfSetEventPumpForTesting(ZfEventPumpFunc pump);
