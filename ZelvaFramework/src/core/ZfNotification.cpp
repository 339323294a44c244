// Notifications: flags, the answer-and-wait exchange of prompts and the time
// arithmetic of progress reports.
#include "ZfNotification.h"

#include "XpDebug_Mac.h"
#include "XpResult.h"
#include "XpThread_Mac.h"
#include "ZfApplication.h"
#include "ZfWaitHelper.h"

namespace {

// Between two tries of an endless answer wait: one served main-thread event,
// then this pause.
constexpr int kAnswerPollMilliseconds = 10;

} // namespace

ZfNotification::ZfNotification(const XpSharedPtr<ZfDocument>& document, int code, const XpSharedPtr<ZfObject>& data,
                               bool waitable, bool deliverToAll)
    : m_document(document), m_code(code), m_data(data), m_waitable(waitable ? 1 : 0),
      m_deliverToAll(deliverToAll ? 1 : 0), m_handled(0), m_cancelled(0), m_answered(0), m_answer(0) {
    // Starts at count 0, so a wait blocks until SetAnswer unlocks it. Without the semaphore
    // SetAnswer only stores its values and WaitForAnswer returns kResultNotWaitable.
    if (waitable) m_answerSemaphore = std::make_unique<XpSemaphore>(0, XpSemaphore::kNoBound);
}

ZfNotification::~ZfNotification() = default;

int ZfNotification::SetHandled(int value) {
    m_handled.store(value, std::memory_order_release);
    return 0;
}

int ZfNotification::SetCancelled() {
    m_cancelled.store(1, std::memory_order_release);
    return 0;
}

int ZfNotification::SetAnswer(int button) {
    // The button goes in before the flag, so a thread that sees m_answered set through an acquire
    // load also sees the button. The unlock comes last, so a woken waiter finds both.
    m_answer.store(button, std::memory_order_release);
    m_answered.store(1, std::memory_order_release);
    if (m_answerSemaphore) m_answerSemaphore->Unlock();
    return 0;
}

int ZfNotification::WaitForAnswer(int timeout) {
    if (!m_answerSemaphore) return kResultNotWaitable;
    // A bounded wait blocks in Lock and serves no main-thread events meanwhile; only -1 takes the
    // polling loop below.
    if (timeout != -1) return m_answerSemaphore->Lock(timeout);
    for (;;) {
        // A try that does not block. Success takes one count, so each SetAnswer releases one
        // waiter; any error other than a timeout also ends the loop.
        int result = m_answerSemaphore->Lock(0);
        if (result != XP_E_THREAD_TIMEOUT) return result;
        // Not answered yet: let the main thread show a pending prompt (it
        // may be this very one), then try again.
        ZfPumpMainThreadEvent();
        XpThread::Sleep(kAnswerPollMilliseconds);
    }
}

ZfNotificationWithPrompt::ZfNotificationWithPrompt(const XpSharedPtr<ZfDocument>& document, int code,
                                                   const XpSharedPtr<ZfObject>& data)
    : ZfNotification(document, code, data, true, false), m_promptType(zfPromptOK),
      m_title(ZfGetString("Strings/ApplicationName")) {}

// Not waitable, so Post puts it on the ordinary queue, and delivered to all, so an observer
// marking it handled does not stop delivery. The clock starts at construction, not at posting.
ZfNotificationProgress::ZfNotificationProgress(const XpSharedPtr<ZfDocument>& document, int code,
                                               const XpSharedPtr<ZfObject>& data)
    : ZfNotification(document, code, data, false, true), m_percent(0), m_startTime(XpTime64()) {}

int64_t ZfNotificationProgress::GetElapsedSeconds() const { return XpTime64() - m_startTime; }

int64_t ZfNotificationProgress::GetRemainingSeconds() const {
    return RemainingSeconds(GetElapsedSeconds(), GetPercent());
}

int64_t ZfNotificationProgress::RemainingSeconds(int64_t elapsed, int percent) {
    if (percent == 0) return -1;
    // Assumes a steady pace: 30 seconds at 25 percent give 30 * 75 / 25 = 90. Multiplying first
    // keeps the precision that dividing first would lose.
    return elapsed * (100 - static_cast<int64_t>(percent)) / percent;
}
