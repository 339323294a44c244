// ZfViewBatch: the view model of the batch dialog and the engine of a batch
// run. ValidateAndPrepare checks a zfBatchParameters record in a fixed order
// (talking to the user through warnings with the batch operation code
// 10025), lists the raw sources and names their targets; Start copies the
// record and starts the batch thread, which opens each source as a hidden
// (batch-owned) document, reads it, optionally applies the record's
// development settings, exports it into the target folder, closes it and
// writes a log line (20032) for every step. The progress dialog's view model
// shows the lines; its start (20033) releases the thread's first wait and its
// Abort (20028) ends the run.
//
// While a run lasts and afterwards, the view answers the prompts about the
// documents of its run itself (Yes; error texts go to the log, naming the
// file), so a run needs no user. A reader or writer that fails posts its
// error prompt without waiting for it; the batch thread waits until that
// prompt has been logged before it goes on, so the file's error line comes
// after its start line and before its failure (20035) and the next file.
// A prompt that names no document is never answered here: it reaches the
// user.
//
// Threads: ValidateAndPrepare and Start on the main thread (both may wait:
// for the user's answer, for an earlier run); the run on its own thread;
// OnNotification on the dispatcher threads. The flags are atomic words, the
// event has its own lock, the current document sits behind the base's lock.
//
// Lifetime: the destructor waits for a running batch thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "XpSharedPtr.h"
#include "XpString.h"
#include "XpSyncObject.h"
#include "XpThread_Mac.h"
#include "ZfBatchParameters.h"
#include "ZfView.h"

class ZfViewBatch : public ZfView {
public:
    // Results of ValidateAndPrepare (besides the folder creation's codes).
    static constexpr int kResultRefused = 0x8000;        // invalid name, Cancel, nothing to convert
    static constexpr int kResultFolderMissing = 0x8106;  // the source folder does not exist
    static constexpr int kResultAlreadyOpen = 0x8107;    // a source or target is open in a window
    static constexpr int kResultNotFullPath = 0x8112;    // a target folder not beginning with "/"
    // Start's result when the batch thread cannot be made.
    static constexpr int kResultNoThread = 0x8200;
    // How long the thread waits for the progress dialog's start (20033).
    static constexpr int kProgressWaitSeconds = 3;

    // No document, an empty record, no thread, flags false, event reset.
    ZfViewBatch();
    // Waits for the batch thread of the last start, then unregisters.
    ~ZfViewBatch() override;

    // Checks and completes `record` (changed in place; a failed validation
    // leaves it as far as it got): trims the prefix, settles sourceFolder,
    // replaces both lists. 0 when the run may start, else the code of the
    // failing check after its prompt.
    [[nodiscard]] int ValidateAndPrepare(zfBatchParameters& record);

    // Appends the files of root/relative to `out` as names relative to root,
    // sorted, followed (when recursive) by those of its subfolders, each
    // sorted and depth first. Only real folders are entered: links, also
    // links to folders, count as files. 0, or the enumeration's code for
    // root/relative itself (subfolders that cannot be read are skipped).
    static int EnumerateSources(const XpString& root, const XpString& relative, bool recursive,
                                std::vector<XpString>& out);
    // Removes every name whose document type is not raw.
    static void FilterRawFiles(std::vector<XpString>& names);
    // Rebuilds targetPathList from sourcePathList, usePrefix, prefix and the
    // export type.
    static void BuildTargetNames(zfBatchParameters& record);

    // Waits for the thread of an earlier start, copies the record, clears
    // stop and abort, sets running, resets the event and starts the batch
    // thread. 0, or 0x8200 when no thread could be made (nothing runs).
    [[nodiscard]] int Start(const zfBatchParameters& record);

    // While running: prompts about a document of the run are answered Yes
    // (error texts logged with the file's name), 20029 about the current one
    // stops the run after the file;
    // 20033 sets the progress-started event, 20028 aborts. Returns 0.
    int OnNotification(XpSharedPtr<ZfNotification> notification) override;

    // Posts one log line (20032, the text as ZfData<XpString>) about the
    // document (or none).
    static void Log(const XpSharedPtr<ZfDocument>& document, const XpString& text);

    // The thread entry; `view` is the ZfViewBatch. 0.
    static int BatchThread(void* view);

    // ---- test seam ----
    // The wait for 20033 in whole seconds (kProgressWaitSeconds unless set).
    void SetProgressWaitForTests(int seconds) { m_progressWaitSeconds = seconds; }

    ZfViewBatch(const ZfViewBatch&) = delete;
    ZfViewBatch& operator=(const ZfViewBatch&) = delete;

private:
    // The run on the batch thread.
    void Run();
    // Converts source i; true when it was converted.
    bool ProcessSource(size_t index);
    bool ShouldEnd() const;
    // Remembers a document of a run (before it can be the subject of a
    // prompt). The list lasts for the view's life: a late prompt about a
    // document of an earlier run is still answered.
    void AddRunDocument(const XpSharedPtr<ZfDocument>& document);
    // True when the notification is about a document of this run.
    bool IsRunDocument(const XpSharedPtr<ZfNotification>& notification) const;
    // Logs an error about a file of the run: its name and the message.
    static void LogError(const XpSharedPtr<ZfDocument>& document, const XpString& name, const XpString& message);
    // Waits until OnNotification has logged an error prompt about the
    // document (its reader or writer posted one before it finished) and
    // takes that record.
    void TakeErrorPrompt(const XpSharedPtr<ZfDocument>& document);

    // A document of the run, known by its counter: the weak reference keeps
    // the counter (never the document) alive, so no other object can ever
    // have the same counter while it is listed.
    struct RunDocument {
        XpWeakPtr<ZfDocument> weak;
        const void* counter;
    };

    zfBatchParameters m_parameters;
    XpThread* m_pThread;
    std::atomic<bool> m_running;
    std::atomic<bool> m_stop;
    std::atomic<bool> m_abort;
    XpManualEvent m_progressStarted;
    int m_progressWaitSeconds;
    mutable std::mutex m_runDocumentsLock;
    std::vector<RunDocument> m_runDocuments;
    // Lower-cased full paths of the targets this run has written.
    std::vector<std::string> m_written;
    // The documents (by counter) whose error prompt OnNotification logged and
    // the batch thread has not taken yet; signalled on each new one.
    std::mutex m_loggedErrorsLock;
    std::condition_variable m_errorLogged;
    std::vector<const void*> m_loggedErrors;
};
