// The progress dialog's view model: the weighted steps and passes of a job,
// the percentage, and the rules by which notifications of the framework move
// the job on or reach the dialog.
#include "ZfViewProgress.h"

#include "ZfApplication.h"
#include "ZfData.h"

namespace {

constexpr int kHandled = 1;
constexpr int kNoCommandType = -1;

XpSharedPtr<ZfNotification> MakeInternal(const XpSharedPtr<ZfDocument>& document, int code,
                                         const XpSharedPtr<ZfObject>& payload) {
    return XpSharedPtr<ZfNotification>(new ZfNotificationInternal(document, code, payload, false, true));
}

} // namespace

void ZfViewProgress::SetProgressPattern(const ProgressPattern* patterns, int count) {
    if (patterns == nullptr) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_patterns.assign(patterns, patterns + (count > 0 ? count : 0));
    m_totalWeight = 0.0;
    for (const ProgressPattern& pattern : m_patterns) m_totalWeight += pattern.stepWeight;
}

void ZfViewProgress::SetLoopCount(int loopCount) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_loopCount = loopCount;
}

void ZfViewProgress::SetCommandType(int commandType) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_commandType = commandType;
}

int ZfViewProgress::GetPatternCommandType(int index) const {
    std::lock_guard<std::mutex> lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_patterns.size())) return kNoCommandType;
    return m_patterns[static_cast<size_t>(index)].commandType;
}

int ZfViewProgress::GetCurrentStep() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_step;
}

double ZfViewProgress::GetPercent() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_percent;
}

void ZfViewProgress::Start(bool batchMode) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_running = true;
        m_batchMode = batchMode;
    }
    if (batchMode)
        ZfPostNotification(MakeInternal(XpSharedPtr<ZfDocument>(), zfNotifyProgressStarted, XpSharedPtr<ZfObject>()));
}

void ZfViewProgress::End() {
    std::lock_guard<std::mutex> lock(m_lock);
    EndLocked();
}

void ZfViewProgress::EndLocked() {
    m_batchMode = false;
    m_running = false;
}

void ZfViewProgress::Abort() {
    int commandType;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_aborted) return;
        EndLocked();
        // Set before posting, so a second abort meanwhile cannot report again.
        m_aborted = true;
        commandType = m_commandType;
    }
    XpSharedPtr<ZfObject> payload(new ZfData<zfNotificationCode>(static_cast<zfNotificationCode>(commandType)));
    ZfPostNotification(MakeInternal(GetDocument(), zfNotifyAbortRequested, payload));
}

bool ZfViewProgress::IsAborted() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_aborted;
}

bool ZfViewProgress::HasError() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_error;
}

void ZfViewProgress::UpdatePercentLocked(int percent) {
    // Without steps, weights or passes there is nothing to weigh by: the
    // percentage stays where it was.
    const int steps = static_cast<int>(m_patterns.size());
    if (m_step < 0 || m_step >= steps || !(m_totalWeight > 0.0) || m_loopCount <= 0) return;
    double done = 0.0;
    for (int i = 0; i < m_step; ++i) done += m_patterns[static_cast<size_t>(i)].stepWeight;
    const double loops = static_cast<double>(m_loopCount);
    const double within = percent / 100.0 * m_patterns[static_cast<size_t>(m_step)].stepWeight + done;
    m_percent = 100.0 * (m_pass / loops + within / m_totalWeight / loops);
}

int ZfViewProgress::NextStepLocked(bool endOfPass) {
    // A finished job takes no more steps. An end notification may still
    // come in after the last pass closed: a conversion's completion is
    // posted by the convert worker after its transaction counts as finished,
    // by which time the writer waiting on it may have saved the file and
    // closed the pass. Counted, it would carry the bar beyond 100 %.
    if (m_pass > 0 && m_pass >= m_loopCount) return 0;
    bool passEnded = false;
    bool finished = false;
    m_step += 1;
    if (m_step >= static_cast<int>(m_patterns.size()) || endOfPass) {
        m_step = 0;
        m_pass += 1;
        passEnded = true;
        if (m_pass >= m_loopCount) {
            EndLocked();
            m_percent = 100.0;
            finished = true;
        }
    }
    UpdatePercentLocked(0);
    if (finished) return zfNotifyProgressFinished;
    return passEnded ? zfNotifyProgressPass : zfNotifyProgressStep;
}

void ZfViewProgress::PostToDialog(int code, const XpSharedPtr<ZfObject>& payload) {
    (void)PostNotification(MakeInternal(GetDocument(), code, payload));
}

// The rules, in order; more than one may apply to the same notification:
// 1. In batch mode: 20001 attaches the batch file's document and goes to the
//    dialog; 20035 (a file failed) ends the pass.
// 2. About the attached document: a progress notification is marked
//    cancelled after an abort and moves the percentage when it carries the
//    current step's command type (only while running); it is always marked
//    handled. Otherwise the first that matches: the current step's end code
//    closes the step; the last step's end code closes the pass; a warning or
//    error prompt of the watched operation is relayed (20031, 20030) and
//    left for the observers behind; 20029 goes to the dialog.
// 3. About any document: 20034 ends the job and goes to the dialog.
// 4. About any document: 20032 (a log line) goes to the dialog.
int ZfViewProgress::OnNotification(XpSharedPtr<ZfNotification> notification) {
    const int code = notification->GetCode();
    const int kind = notification->GetType();

    bool batchMode;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        batchMode = m_batchMode;
    }
    if (batchMode) {
        if (code == zfNotifyDocumentOpened) {
            SetDocument(notification->GetDocument());
            (void)PostNotification(notification);
        } else if (code == zfNotifyBatchItemFailed) {
            int dialogCode;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                dialogCode = NextStepLocked(true);
            }
            if (dialogCode != 0) PostToDialog(dialogCode);
        }
    }

    if (IsAttachedDocument(notification)) {
        if (kind == zfKindProgress) {
            bool update = false;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_running) {
                    if (m_aborted) notification->SetCancelled();
                    const bool hasStep = m_step >= 0 && m_step < static_cast<int>(m_patterns.size());
                    if (hasStep && code == m_patterns[static_cast<size_t>(m_step)].commandType) {
                        const auto* progress = static_cast<const ZfNotificationProgress*>(notification.get());
                        UpdatePercentLocked(progress->GetPercent());
                        update = true;
                    }
                }
            }
            if (update) UpdateUI();
            notification->SetHandled(kHandled);
        } else {
            enum { kNothing, kCloseStep, kRelayPrompt, kWriteCancelled } action = kNothing;
            int dialogCode = 0;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                const bool hasStep = m_step >= 0 && m_step < static_cast<int>(m_patterns.size());
                if (hasStep && code == m_patterns[static_cast<size_t>(m_step)].notificationCode) {
                    dialogCode = NextStepLocked(false);
                    action = kCloseStep;
                } else if (!m_patterns.empty() && code == m_patterns.back().notificationCode) {
                    dialogCode = NextStepLocked(true);
                    action = kCloseStep;
                } else if (m_commandType != kNoCommandType && code == m_commandType) {
                    if (kind == zfKindError) {
                        m_error = true;
                        dialogCode = zfNotifyProgressError;
                    } else if (kind == zfKindWarning) {
                        dialogCode = zfNotifyProgressWarning;
                    }
                    action = kRelayPrompt;
                } else if (code == zfNotifyWriteCancelled) {
                    action = kWriteCancelled;
                }
            }
            switch (action) {
            case kCloseStep:
                if (dialogCode != 0) PostToDialog(dialogCode);
                notification->SetHandled(kHandled);
                break;
            case kRelayPrompt:
                // The prompt stays unhandled: the observers behind still
                // have to answer it.
                if (dialogCode != 0) PostToDialog(dialogCode, XpStaticPtrCast<ZfObject>(notification));
                break;
            case kWriteCancelled:
                (void)PostNotification(notification);
                notification->SetHandled(kHandled);
                break;
            case kNothing:
                break;
            }
        }
    }

    if (code == zfNotifyBatchComplete) {
        End();
        (void)PostNotification(notification);
    }
    if (code == zfNotifyLogLine) {
        (void)PostNotification(notification);
        notification->SetHandled(kHandled);
    }
    return 0;
}
