// Notifications: what the framework tells its observers. A notification is
// always held as XpSharedPtr<ZfNotification>; it carries a kind (its class),
// a code (zfNotificationCode), the document it is about and an optional
// payload. Prompts (information, warning, error) also carry a message and a
// set of buttons; they are waitable, travel on the notification manager's
// waiting queue, and their poster may block in WaitForAnswer until the user
// has answered.
//
// The flags are read and written on several threads (posters, the two
// dispatcher threads, the main thread) without a lock: each is an atomic
// word, written with release and read with acquire order, so a flag that one
// observer sets is seen before the dispatcher asks the next observer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "XpSharedPtr.h"
#include "XpString.h"
#include "XpSyncObject.h"
#include "ZfData.h"
#include "ZfDocument.h"
#include "ZfNotificationCode.h"
#include "ZfObject.h"

// Notification kinds, the values of ZfNotification::GetType.
enum zfNotificationKind : int {
    zfKindInternal = 0,
    zfKindInformation = 1,
    zfKindProgress = 2,
    zfKindWarning = 3,
    zfKindError = 4,
    zfKindReserved = 5,  // no class reports it; treated like a prompt kind
};

// Buttons of a prompt (bits 0 to 4 of the prompt type) and its kind
// (bits 12 to 15).
enum zfPromptType : int {
    zfPromptOK = 0x1,
    zfPromptCancel = 0x2,
    zfPromptYes = 0x4,
    zfPromptNo = 0x8,
    zfPromptYesToAll = 0x10,
    zfPromptKindMask = 0xF000,
    zfPromptKindInformation = 0x1000,
    zfPromptKindWarning = 0x2000,
    zfPromptKindError = 0x3000,
};

class ZfNotification : public ZfObject {
public:
    // WaitForAnswer on a notification that is not waitable.
    static constexpr int kResultNotWaitable = 0x8100;

    // Copies the two shared pointers; a waitable notification gets its answer
    // semaphore (count 0, no bound) here.
    ZfNotification(const XpSharedPtr<ZfDocument>& document, int code, const XpSharedPtr<ZfObject>& data,
                   bool waitable, bool deliverToAll);
    ~ZfNotification() override;

    virtual int GetType() const = 0;

    XpSharedPtr<ZfDocument> GetDocument() const { return m_document; }
    int GetCode() const { return m_code; }
    XpSharedPtr<ZfObject> GetData() const { return m_data; }

    bool IsWaitable() const { return m_waitable.load(std::memory_order_acquire) != 0; }
    bool IsDeliverToAll() const { return m_deliverToAll.load(std::memory_order_acquire) != 0; }

    // Any int; non-zero means handled. Always 0.
    int SetHandled(int value);
    int IsHandled() const { return m_handled.load(std::memory_order_acquire); }

    // Marks the notification cancelled (it never goes back). Always 0.
    int SetCancelled();
    bool IsCancelled() const { return m_cancelled.load(std::memory_order_acquire) != 0; }

    // Stores the button bit and marks the notification answered; a waitable
    // notification's waiter is released once. The answer is published
    // before the release, so a waiter that wakes reads it. Always 0.
    int SetAnswer(int button);
    int GetAnswer() const { return m_answer.load(std::memory_order_acquire); }
    bool IsAnswered() const { return m_answered.load(std::memory_order_acquire) != 0; }

    // Waits for the answer. Not waitable: 0x8100 at once. timeout >= 0: one
    // wait of that many whole seconds, 0 when answered, 0x8201 when the time
    // ran out (the answer may still come later). -1: waits for ever, serving
    // one pending main-thread prompt event (ZfPumpMainThreadEvent) and
    // sleeping 10 ms between tries, so that a prompt posted from the main
    // thread itself can be shown and answered.
    [[nodiscard]] int WaitForAnswer(int timeout);

    ZfNotification(const ZfNotification&) = delete;
    ZfNotification& operator=(const ZfNotification&) = delete;

private:
    XpSharedPtr<ZfDocument> m_document;
    int m_code;
    XpSharedPtr<ZfObject> m_data;
    std::atomic<int32_t> m_waitable;
    std::atomic<int32_t> m_deliverToAll;
    std::atomic<int32_t> m_handled;
    std::atomic<int32_t> m_cancelled;
    std::atomic<int32_t> m_answered;
    std::atomic<int32_t> m_answer;
    std::unique_ptr<XpSemaphore> m_answerSemaphore;  // waitable notifications only
};

// Base of the three prompt classes: waitable, not delivered to all. The
// title is the application's name from the strings file ("" before the
// application exists).
class ZfNotificationWithPrompt : public ZfNotification {
public:
    ZfNotificationWithPrompt(const XpSharedPtr<ZfDocument>& document, int code, const XpSharedPtr<ZfObject>& data);

    int GetPromptType() const { return m_promptType; }
    // Replaces the buttons; the kind bits stay.
    void SetPromptType(int buttons) { m_promptType = (m_promptType & zfPromptKindMask) | buttons; }

    const XpString& GetTitle() const { return m_title; }
    const XpString& GetMessage() const { return m_message; }
    void SetMessage(const XpString& message) { m_message = message; }
    // Text of the "do not show again" check box; empty: no check box.
    const XpString& GetCheckMessage() const { return m_checkMessage; }
    void SetCheckMessage(const XpString& message) { m_checkMessage = message; }
    // Name under which the check box's choice is remembered.
    const XpString& GetSignature() const { return m_signature; }
    void SetSignature(const XpString& signature) { m_signature = signature; }
    // The button (one zfPromptType bit) the dialog makes its default, the
    // one Return presses; 0, the start value: the dialog's own rule (Yes
    // when offered, else OK). Set before the prompt is posted.
    int GetDefaultButton() const { return m_defaultButton; }
    void SetDefaultButton(int button) { m_defaultButton = button; }

protected:
    // For the subclasses: adds the kind bits to the OK-only start value.
    void AddPromptKind(int kind) { m_promptType |= kind; }

private:
    int m_promptType;
    XpString m_title;
    XpString m_message;
    XpString m_checkMessage;
    XpString m_signature;
    int m_defaultButton = 0;
};

// Kind 0: framework events; waitable and deliver-to-all as the poster says.
class ZfNotificationInternal : public ZfNotification {
public:
    ZfNotificationInternal(const XpSharedPtr<ZfDocument>& document, int code, const XpSharedPtr<ZfObject>& data,
                           bool waitable, bool deliverToAll)
        : ZfNotification(document, code, data, waitable, deliverToAll) {}
    int GetType() const override { return zfKindInternal; }
};

class ZfNotificationInformation : public ZfNotificationWithPrompt {
public:
    ZfNotificationInformation(const XpSharedPtr<ZfDocument>& document, int code, const XpSharedPtr<ZfObject>& data)
        : ZfNotificationWithPrompt(document, code, data) {
        AddPromptKind(zfPromptKindInformation);
    }
    int GetType() const override { return zfKindInformation; }
};

// Kind 2: progress of an operation, posted again with each new percentage;
// not waitable, delivered to all.
class ZfNotificationProgress : public ZfNotification {
public:
    ZfNotificationProgress(const XpSharedPtr<ZfDocument>& document, int code, const XpSharedPtr<ZfObject>& data);
    int GetType() const override { return zfKindProgress; }

    int GetPercent() const { return m_percent.load(std::memory_order_acquire); }
    void SetPercent(int percent) { m_percent.store(percent, std::memory_order_release); }
    // Seconds since the notification was made.
    int64_t GetElapsedSeconds() const;
    // -1 at 0 %; else elapsed * (100 - percent) / percent, truncated.
    int64_t GetRemainingSeconds() const;

    // The arithmetic of GetRemainingSeconds, for a given elapsed time.
    static int64_t RemainingSeconds(int64_t elapsed, int percent);

private:
    std::atomic<int> m_percent;
    int64_t m_startTime;
};

class ZfNotificationWarning : public ZfNotificationWithPrompt {
public:
    ZfNotificationWarning(const XpSharedPtr<ZfDocument>& document, int code, const XpSharedPtr<ZfObject>& data)
        : ZfNotificationWithPrompt(document, code, data) {
        AddPromptKind(zfPromptKindWarning);
    }
    int GetType() const override { return zfKindWarning; }
};

class ZfNotificationError : public ZfNotificationWithPrompt {
public:
    ZfNotificationError(const XpSharedPtr<ZfDocument>& document, int code, const XpSharedPtr<ZfObject>& data)
        : ZfNotificationWithPrompt(document, code, data) {
        AddPromptKind(zfPromptKindError);
    }
    int GetType() const override { return zfKindError; }
};

// An object that receives notifications. OnNotification runs on the
// notification manager's dispatcher threads (possibly on both at once), never
// on the main thread; it must not wait for the main thread. Its result is
// ignored by the dispatchers.
class IZfNotificationObserver {
public:
    virtual ~IZfNotificationObserver() = default;
    virtual int OnNotification(XpSharedPtr<ZfNotification> notification) = 0;
};
