// The two callbacks every Cocoa owner of a framework view model installs in
// the view model's plug (ZfUIPlug::Connect with the owner as data), and the
// owner's side of that contract.
//
// The callbacks run on the framework's dispatcher threads. An owner's
// PostNotification: may read the notification and must copy the shared
// pointer to keep it beyond the call; it hands every change of a Cocoa
// object to the main thread. An owner makes its view model, connects the
// view model's plug with these callbacks and itself, and only then lets it
// observe (ZfView::StartObserving), once both are complete; it ends the view
// model with ZfView::Dispose (which disconnects) before it goes away, and
// never deletes it.
#pragma once

#ifndef __OBJC__
#error "ZmUIPlugCallbacks.h is for Objective-C++ sources"
#endif

#import <Foundation/Foundation.h>

#include "XpSharedPtr.h"
#include "ZfNotification.h"

@protocol ZmViewModelOwner
// YES: the window took the notification. Runs on a dispatcher thread; the
// pointer and the shared pointer it points to live for the call only.
- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification;
// The view model asks for its controls to be refreshed (any thread).
- (void)UpdateUI;
@end

// Sends PostNotification: to the owner (data); non-zero exactly when the
// owner answered non-zero. Inside an autorelease pool of its own.
int ZmPostNotificationCallback(XpSharedPtr<ZfNotification>* notification, void* data);
// Sends UpdateUI to the owner (data). Inside an autorelease pool of its own.
void ZmUpdateUICallback(void* data);
