// Browser notifications: what happened to the contents tree (an enumeration
// started, completed or failed; files appeared, vanished or changed; a folder
// went away; a file's data arrived), and the interface of their observers.
//
// A notification is immutable once made and shared as
// XpSharedPtr<ZbContentsNotification>: the sender's queue, its delivery
// thread and every observer hold one record, and the nodes and sets it
// points to live at least as long.
#pragma once

#include "XpSharedPtr.h"
#include "ZbContents.h"

// What a notification is about.
enum ZbNotificationType : int {
    zbNotifyEnumeration = 1,  // value: the enumeration's state (below)
    zbNotifyRemoved = 3,      // contents: the folder; set: the removed node
    zbNotifyAdded = 5,        // contents: the folder; set: the new node
    zbNotifyChanged = 6,      // contents: the folder; set: the changed node
    zbNotifyDataArrived = 7,  // contents: the file; code: the command type that read it
    zbNotifyFolderGone = 8,   // contents: the vanished folder's parent; set: the folder
};

// The value of an enumeration notification; every other type has value 1.
enum ZbEnumerationState : int {
    zbEnumerationStarted = 2,    // no set, code 0
    zbEnumerationCompleted = 4,  // set: the folder's new children set (empty for an empty folder)
    zbEnumerationFailed = 5,     // no set; code: the folder read's error, or the code below
};

// The code of a failed enumeration that a newer enumeration stopped.
constexpr int zbEnumerationAbortedCode = 5;

class ZbContentsNotification {
public:
    // A notification without a set (an empty set pointer).
    ZbContentsNotification(int type, int value, const XpSharedPtr<ZbContents>& contents, int code);
    ZbContentsNotification(int type, int value, const XpSharedPtr<ZbContents>& contents,
                           const ZbContentsSetPtr& contentsSet, int code);
    virtual ~ZbContentsNotification();

    ZbContentsNotification(const ZbContentsNotification&) = delete;
    ZbContentsNotification& operator=(const ZbContentsNotification&) = delete;

    int GetType() const { return m_type; }
    int GetValue() const { return m_value; }
    // Copies of the pointers; the set itself is shared.
    XpSharedPtr<ZbContents> GetContents() const { return m_pContents; }
    ZbContentsSetPtr GetContentsSet() const { return m_pContentsSet; }
    int GetCode() const { return m_code; }

private:
    const int m_type;
    const int m_value;
    const XpSharedPtr<ZbContents> m_pContents;
    const ZbContentsSetPtr m_pContentsSet;
    const int m_code;
};

// Receives browser notifications on the sender's delivery thread, one at a
// time and in posting order. A handler may register or unregister observers
// (itself included) but must not wait for another thread that does.
class ZbContentsObserver {
public:
    virtual ~ZbContentsObserver() {}
    // The notification is shared; keep the pointer to keep it.
    virtual void OnContentsNotification(const XpSharedPtr<ZbContentsNotification>& notification) = 0;
};
