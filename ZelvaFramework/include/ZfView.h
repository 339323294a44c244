// ZfView: the base of every view model, the framework object behind one
// window, view, palette or dialog of the Mac application. A view model
// observes the notifications, keeps the little state its window needs and
// passes on to its Cocoa object, through the callbacks of its UI plug, either
// a notification (post) or a bare request to refresh (update). It contains no
// user-interface toolkit code.
//
// A plain ZfView is in use as it is: the Cocoa document object owns one and
// receives through it every notification about its document and every
// notification about no document.
//
// Lifetime, in three steps the owner takes: it makes the object (which then
// hears nothing yet), connects the plug, and calls StartObserving, which
// registers the object with the application's notification manager (in
// front of every other observer). Only then can a dispatcher thread call
// OnNotification, so no delivery ever reaches a partly built subclass. When
// it is done the owner calls Dispose instead of deleting the object: Dispose
// disconnects the plug (waiting for callbacks still running on other
// threads) and hands the object to the manager, whose ordinary dispatcher
// deletes it after its next delivery. Until then the object still receives
// notifications; nothing it posts reaches the window any more.
//
// Threads: OnNotification runs on the dispatcher threads (both at once is
// possible); everything else on the main thread. The attached document is
// read on both, so it sits behind a small lock of its own.
#pragma once

#include <mutex>

#include "XpSharedPtr.h"
#include "ZfDocument.h"
#include "ZfNotification.h"
#include "ZfUIPlug.h"

class ZfView : public IZfNotificationObserver, public ZfUIPlug {
public:
    // No document, plug unconnected, not observing.
    ZfView();
    // Unregisters (nothing when not registered; waits while another
    // dispatcher thread is inside OnNotification), then releases the
    // document. Owners call Dispose instead; delete directly only an object
    // that no dispatcher can be delivering to.
    ~ZfView() override;

    // Registers the object with the application's notification manager;
    // from now on the dispatcher threads deliver to it. The owner calls it
    // once, on the main thread, when the object (its most derived class
    // included) is complete and its plug is connected. A second call, or a
    // call without an application, does nothing.
    void StartObserving();

    // Attaches the document (an empty pointer detaches); the view model keeps
    // it alive while attached. The document released by the change goes
    // outside the lock.
    void SetDocument(const XpSharedPtr<ZfDocument>& document);
    // A shared copy of the attached document; empty when none.
    XpSharedPtr<ZfDocument> GetDocument() const;

    // A notification about the attached document, or about no document, goes
    // to the plug and is marked handled when the window took it (non-zero
    // answer). Anything else is left alone. Returns 0.
    int OnNotification(XpSharedPtr<ZfNotification> notification) override;

    // Disconnects the plug and hands the object over for deferred deletion
    // (deleted at once when there is no notification manager). The caller
    // must not use the object afterwards.
    void Dispose();

    ZfView(const ZfView&) = delete;
    ZfView& operator=(const ZfView&) = delete;

protected:
    // True when the notification names a document and that document is the
    // attached one (compared by object identity).
    bool IsAttachedDocument(const XpSharedPtr<ZfNotification>& notification) const;

private:
    bool m_observing = false;
    mutable std::mutex m_documentLock;
    XpSharedPtr<ZfDocument> m_pDocument;
};
