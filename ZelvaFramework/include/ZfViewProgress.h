// ZfViewProgress: the view model of the progress dialog shown during a long
// operation (saving, converting for print, a batch run). The dialog describes
// the job as a list of weighted steps (the progress pattern) repeated a
// number of times (passes; a batch run has one pass per file). Progress
// notifications move the percentage within the current step, a step's end
// notification closes it, and the overall percentage is the weighted sum
// over steps and passes. The view model also relays the watched operation's
// warning and error prompts, the write cancellation, the batch log lines and
// the batch's end to the dialog, tells the waiting batch thread that the
// dialog has started (20033) and posts the user's abort (20028).
//
// The notifications it makes for its dialog (20025 step, 20026 pass, 20027
// finished, 20030 error, 20031 warning) go to its own plug only, never to
// the notification manager.
//
// Threads: the dialog calls on the main thread, OnNotification runs on the
// dispatcher threads. The job state sits behind a lock of its own that is
// never held while the plug or the notification manager is called. One
// object serves one job: the abort and error flags are never cleared.
#pragma once

#include <mutex>
#include <vector>

#include "ZfView.h"

class ZfViewProgress : public ZfView {
public:
    // One step of the job.
    struct ProgressPattern {
        int commandType;       // the code this step's progress notifications carry
        int notificationCode;  // the code of the notification that ends the step
        double stepWeight;     // the step's share of one pass
    };

    // No steps, one pass, not running, no watched operation (-1).
    ZfViewProgress() = default;
    ~ZfViewProgress() override = default;

    // Copies `count` steps from `patterns` (the caller keeps its array) and
    // sums their weights; the current step and pass stay as they are. A null
    // array changes nothing.
    void SetProgressPattern(const ProgressPattern* patterns, int count);
    void SetLoopCount(int loopCount);
    // The operation code whose warning and error prompts are relayed; -1:
    // none.
    void SetCommandType(int commandType);
    // The command type of step `index`; -1 when there is no such step.
    int GetPatternCommandType(int index) const;
    int GetCurrentStep() const;
    // The overall percentage, 0 to 100.
    double GetPercent() const;

    // Marks the job running. In batch mode, posts 20033 (no document) to
    // every observer: the batch thread waits for it before it starts.
    void Start(bool batchMode);
    // Marks the job no longer running (and leaves batch mode); later
    // progress notifications no longer move the percentage.
    void End();
    // The user's abort, reported once: ends the job, then posts 20028 for
    // the attached document with the watched command type as its payload
    // (ZfData<zfNotificationCode>). Later calls do nothing.
    void Abort();
    bool IsAborted() const;
    // True once an error prompt of the watched operation arrived.
    bool HasError() const;

    // Follows the job; see the source file for the order of the rules.
    // Returns 0.
    int OnNotification(XpSharedPtr<ZfNotification> notification) override;

private:
    // What the locked part of a rule hands to the unlocked part.
    struct Outcome {
        int dialogCode = 0;  // a notification to make for the dialog; 0: none
        bool update = false;
    };

    // With m_lock held. A step of `percent` % within the current step; the
    // percentage stays when there is no step or the weights sum to nothing.
    void UpdatePercentLocked(int percent);
    // With m_lock held. Closes the current step (and the pass when the flag
    // is set or it was the last step); returns the code for the dialog, 0
    // when the job had already finished (nothing changes then).
    int NextStepLocked(bool endOfPass);
    void EndLocked();
    // Hands a notification of `code` about the attached document, with the
    // payload, to the own plug.
    void PostToDialog(int code, const XpSharedPtr<ZfObject>& payload = XpSharedPtr<ZfObject>());

    mutable std::mutex m_lock;
    std::vector<ProgressPattern> m_patterns;
    double m_totalWeight = 0.0;
    int m_loopCount = 1;
    int m_pass = 0;
    int m_step = 0;
    double m_percent = 0.0;
    bool m_batchMode = false;
    bool m_running = false;
    bool m_aborted = false;
    bool m_error = false;
    int m_commandType = -1;
};
