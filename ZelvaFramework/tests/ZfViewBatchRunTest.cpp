// Batch runs over small raw files: the log, failures and their effect on the
// rest of the run, the files left on disk, and the documents of the run.
// Every run is released by the progress view model's start (20033), never by
// the batch thread's timed wait.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TiffEmitter.h"
#include "Wj2Builder.h"
#include "WjxBuilder.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfFakePlug.h"
#include "ZfBatchFolders.h"
#include "ZfFrameworkTestKit.h"
#include "ZfViewBatch.h"
#include "ZfViewProgress.h"

namespace {

// What a run tells everybody, in the order of the ordinary queue: log lines
// as their text, "#failed" for 20035, "#end" for 20034. Keeps the batch
// documents weakly (from their 20001), counts their activations and knows
// which were closed.
class RunLog : public IZfNotificationObserver {
public:
    int OnNotification(XpSharedPtr<ZfNotification> notification) override {
        const int code = notification->GetCode();
        XpSharedPtr<ZfDocument> document = notification->GetDocument();
        // One lock covers everything the log keeps, since notifications are delivered on other
        // threads while the test reads.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (code == zfNotifyLogLine) {
            auto* line = dynamic_cast<ZfData<XpString>*>(notification->GetData().get());
            // A log line whose data is not a string becomes "?", so it shows up as a difference in
            // the compared log instead of getting lost.
            m_lines.push_back(line != nullptr ? line->GetData().c_str() : "?");
        } else if (code == zfNotifyBatchItemFailed) {
            m_lines.push_back("#failed");
        } else if (code == zfNotifyBatchComplete) {
            m_lines.push_back("#end");
            ++m_ends;
            m_changed.notify_all();
        } else if (code == zfNotifyDocumentOpened && document.get() != nullptr && document->IsBatchOwned()) {
            // A strong pointer here would keep the documents alive and make LiveDocuments useless.
            // Only documents reported as opened get in, so a file that cannot be read leaves no
            // entry.
            m_documents.push_back(XpWeakPtr<ZfDocument>(document));
            // The address serves for comparison only and is never followed, as the document may be
            // gone by then.
            m_identities.insert(document.get());
        } else if (code == zfNotifyDocumentActivated && document.get() != nullptr && document->IsBatchOwned()) {
            ++m_activations;
        } else if (code == zfNotifyDocumentClosed && document.get() != nullptr && document->IsBatchOwned()) {
            m_closed.insert(document.get());
            m_changed.notify_all();
        }
        return 0;
    }

    // Counts the ends since the fixture was made, not since the call: a test with two runs waits
    // for 2. Returns at once if they have already happened, and false when the guard time is over.
    [[nodiscard]] bool WaitForEnds(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(zftest::kWaitGuardSeconds),
                                  [&] { return m_ends >= count; });
    }
    // Waits until the document (identity only) has been closed.
    [[nodiscard]] bool WaitForClosed(const void* document) {
        // Closed documents stay in the set, so a close that came before this call is not missed.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(zftest::kWaitGuardSeconds),
                                  [&] { return m_closed.count(document) != 0; });
    }
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    int LiveDocuments() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        int live = 0;
        // Promote gives an empty pointer once the last strong reference is gone. The temporary it
        // returns holds the document only for this check.
        for (const XpWeakPtr<ZfDocument>& weak : m_documents) live += weak.Promote().get() != nullptr ? 1 : 0;
        return live;
    }
    size_t DocumentCount() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_documents.size();
    }
    bool IsBatchDocument(const void* identity) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_identities.count(identity) != 0;
    }
    int Activations() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_activations;
    }

private:
    // Mutable, so that the const getters can lock it as well.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    int m_ends = 0;
    std::vector<XpWeakPtr<ZfDocument>> m_documents;
    std::set<const void*> m_identities;
    std::set<const void*> m_closed;
    int m_activations = 0;
};

// Plays a slow prompt window: holds each error prompt about a document of a
// run until that document has been closed, when the batch thread is done
// with the file and would go on at once. Asked before the batch view when
// registered after it.
class SlowErrorWatcher : public IZfNotificationObserver {
public:
    explicit SlowErrorWatcher(RunLog* log) : m_log(log) {}
    int OnNotification(XpSharedPtr<ZfNotification> notification) override {
        const XpSharedPtr<ZfDocument> document = notification->GetDocument();
        // Prompts that are not errors, or that concern no document of a run, pass without delay.
        if (notification->GetType() != zfKindError || document.get() == nullptr || !document->IsBatchOwned()) return 0;
        // This blocks the thread that delivers the prompt, so the close has to reach the log on
        // another one. If it does not, the wait ends with its guard time and the expectation
        // fails.
        EXPECT_TRUE(m_log->WaitForClosed(document.get()));
        ++m_held;
        return 0;
    }
    int Held() const { return m_held.load(); }

private:
    RunLog* m_log;
    // Raised on the delivering thread and read by the test.
    std::atomic<int> m_held{0};
};

// Joins real batch and progress view models to the test kit's folders, responder and recorder,
// with RunLog listening. A test normally fills m_source, calls Run, and then compares the log
// lines and the files in m_target.
class ZfViewBatchRunTest : public zftest::BatchFoldersTest {
protected:
    void SetUp() override {
        zftest::BatchFoldersTest::SetUp();
        // Registered before the view models, so the log is asked after them and a line in it means
        // that they have already seen the notification.
        Notifications().AddObserver(&m_log);
        // Made after the test kit's observers, so that they are asked first
        // (the newest observer is asked first), as in the application.
        m_progress.reset(new ZfViewProgress);
        m_batch.reset(new ZfViewBatch);
        m_progress->StartObserving();
        m_batch->StartObserving();
    }

    void TearDown() override {
        // The view models go first, while the log and the application they work with still exist.
        // Then the log is taken out, and only after that are the remaining documents closed.
        m_batch.reset();
        m_progress.reset();
        EXPECT_EQ(zfObserverRemoved, Notifications().RemoveObserver(&m_log));
        // Asks anew for the active document after each close and ends when there is none, so it
        // relies on CloseDocument taking the closed document out of the active place.
        for (XpSharedPtr<ZfDocument> d = ZfGetDocumentManager()->GetActiveDocument(); d.get() != nullptr;
             d = ZfGetDocumentManager()->GetActiveDocument())
            (void)ZfGetDocumentController()->CloseDocument(d);
        zftest::BatchFoldersTest::TearDown();
    }

    static void WriteRaw(const std::string& path) {
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.modelIndex = 7;
        // A small picture keeps the runs short, as every file is really read, developed and
        // written.
        plan.width = 120;
        plan.height = 80;
        ASSERT_TRUE(rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes));
    }

    // A model-0 camera file six bytes shorter than the camera writes: its
    // reader asks whether it may be padded.
    static void WriteShortRaw(const std::string& path) {
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.width = 3296;
        plan.height = 2472;
        plan.modelIndex = 0;
        plan.modelName = "ZQC-N512";
        // Built once without padding to learn its size. The padding then fills the file up to
        // 17393344 - 6 = 17393338 bytes, whatever the other blocks take.
        const uint32_t plain = uint32_t(rawtest::BuildWjx(plan).bytes.size());
        plan.block2Padding = 17393344u - 6u - plain;
        ASSERT_TRUE(rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes));
    }

    // Gives the folders and the export type only. The lists of source and target paths are still
    // empty and come from ValidateAndPrepare.
    zfBatchParameters Record(int exportType) {
        zfBatchParameters record;
        record.sourceFolder = m_source.c_str();
        record.targetFolder = m_target.c_str();
        record.includeSubFolders = true;
        record.exportParams.SetType(exportType);
        return record;
    }

    // Validates, starts and lets the progress view model release the run.
    void Run(zfBatchParameters record, int ends = 1) {
        // The record was passed by value, so the lists filled in here do not reach the caller's
        // copy.
        ASSERT_EQ(0, m_batch->ValidateAndPrepare(record));
        ASSERT_EQ(0, m_batch->Start(record));
        // The batch thread started above waits for this call before it takes the first file.
        m_progress->Start(true);
        ASSERT_TRUE(m_log.WaitForEnds(ends));
        // The end of the run may be logged while other notifications are still under way. Both
        // queues are emptied, so that what the test checks next no longer changes.
        ASSERT_TRUE(zftest::Drain(m_recorder, true));
        ASSERT_TRUE(zftest::Drain(m_recorder, false));
    }

    static bool StartsWith(const std::vector<unsigned char>& bytes, const std::vector<unsigned char>& head) {
        // The length is compared first, since std::equal would read past the end of a shorter
        // file. A missing or empty file therefore gives false.
        return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
    }

    RunLog m_log;
    // The view models go as the windows let them go, through Dispose: a
    // dispatcher may still be delivering the run's last notifications to
    // them, and a view model deleted directly would meet that delivery
    // half destroyed.
    struct Disposer {
        void operator()(ZfView* view) const { view->Dispose(); }
    };
    std::unique_ptr<ZfViewProgress, Disposer> m_progress;
    std::unique_ptr<ZfViewBatch, Disposer> m_batch;
};

// The start marker of every JPEG file.
const std::vector<unsigned char> kJpegHead = {0xFF, 0xD8};
// "II" for little-endian byte order, then 42 as a 16-bit number, low byte first.
const std::vector<unsigned char> kTiffHead = {'I', 'I', 42, 0};

TEST_F(ZfViewBatchRunTest, AnUnreadableFileFailsAloneAndTheRunStaysHiddenFromTheWindows) {
    // A window's document stays the active one throughout.
    ASSERT_TRUE(zftest::WriteJpeg(m_dir.file("window.jpg"), zftest::JpegFixture()));
    int error = -1;
    XpSharedPtr<ZfDocument> window = ZfGetDocumentController()->OpenDocument(m_dir.file("window.jpg").c_str(), &error);
    ASSERT_EQ(0, error);
    // Not held by a smart pointer: the test lets it go with Dispose at its end, after the last
    // look at the plug's posts.
    ZfView* windowView = new ZfView;
    windowView->SetDocument(window);
    zftest::FakePlug plug;
    plug.Attach(*windowView);

    WriteRaw(m_source + "/a.wjx");
    // 4096 equal bytes carry the right extension but no raw structure, so the file gets into the
    // run and fails when it is read.
    ASSERT_TRUE(xptest::WriteFile(m_source + "/b.wjx", std::vector<unsigned char>(4096, 0x5A)));
    WriteRaw(m_source + "/c.wjx");
    // Kept to show later that the run changed neither a good source file nor the broken one.
    const std::vector<unsigned char> a = xptest::ReadFile(m_source + "/a.wjx");
    const std::vector<unsigned char> b = xptest::ReadFile(m_source + "/b.wjx");
    Run(Record(ZfExportParameters::kTypeJpeg));

    // b gets an error line and "#failed" but no completion, and c is still processed: a read error
    // costs only its own file.
    EXPECT_EQ((std::vector<std::string>{"Messages/Batch/Proccessing[a.wjx]", "Messages/Batch/CompleteProcessing[a.wjx]",
                                        "Messages/Batch/Proccessing[b.wjx]",
                                        "Messages/Batch/ErrorProcessing[b.wjx,Errors/DocumentRead/2]", "#failed",
                                        "Messages/Batch/Proccessing[c.wjx]", "Messages/Batch/CompleteProcessing[c.wjx]",
                                        "Messages/Batch/BatchComplete", "#end"}),
              m_log.Lines());

    EXPECT_EQ((std::vector<std::string>{"a.JPG", "c.JPG"}), xptest::ListFolder(m_target));
    EXPECT_TRUE(StartsWith(xptest::ReadFile(m_target + "/a.JPG"), kJpegHead));
    EXPECT_EQ((std::vector<std::string>{"a.wjx", "b.wjx", "c.wjx"}), xptest::ListFolder(m_source));
    EXPECT_EQ(a, xptest::ReadFile(m_source + "/a.wjx"));
    EXPECT_EQ(b, xptest::ReadFile(m_source + "/b.wjx"));

    // Nobody else was asked about the run's documents.
    for (const std::string& asked : m_responder.Asked()) EXPECT_EQ(std::string::npos, asked.find("Errors/")) << asked;
    // The window kept its place; nothing about the run's documents reached
    // its view model; the run's documents are gone once the progress view
    // lets go of the last one.
    EXPECT_EQ(window.get(), ZfGetDocumentManager()->GetActiveDocument().get());
    // Only the window's document is left in the manager.
    EXPECT_EQ(1, ZfGetDocumentManager()->GetDocumentCount());
    EXPECT_EQ(0, m_log.Activations());
    for (const zftest::FakePlug::Post& post : plug.Posts())
        EXPECT_FALSE(m_log.IsBatchDocument(post.record.document)) << post.record.code;
    // Documents a and c. b was never reported as opened, so the check of the posts above covers
    // only these two.
    EXPECT_EQ(2u, m_log.DocumentCount());
    // The progress view model still shows the last document of the run and so keeps it alive.
    // Without this step LiveDocuments would not be 0.
    m_progress->SetDocument(XpSharedPtr<ZfDocument>());
    EXPECT_EQ(nullptr, m_batch->GetDocument().get());
    EXPECT_EQ(0, m_log.LiveDocuments());
    windowView->Dispose();
}

TEST_F(ZfViewBatchRunTest, AReadErrorIsLoggedUnderItsFileBeforeTheNextFileStarts) {
    // Each unreadable file is followed by a good one; the error prompts are
    // held by a slow observer until the batch thread is done with the file.
    const std::vector<unsigned char> broken(4096, 0x5A);
    // Broken and good files take turns, so that each late error prompt has a following file whose
    // lines it could wrongly land behind.
    ASSERT_TRUE(xptest::WriteFile(m_source + "/a.wjx", broken));
    WriteRaw(m_source + "/b.wjx");
    ASSERT_TRUE(xptest::WriteFile(m_source + "/c.wjx", broken));
    WriteRaw(m_source + "/d.wjx");
    SlowErrorWatcher slow(&m_log);
    // Added after the batch view model and therefore asked before it: the batch view model learns
    // of an error only when the document has been closed.
    Notifications().AddObserver(&slow);
    Run(Record(ZfExportParameters::kTypeJpeg));
    // The watcher is a local object, so it has to be taken out before the test ends.
    EXPECT_EQ(zfObserverRemoved, Notifications().RemoveObserver(&slow));

    // One prompt for each broken file. With 0 the watcher would have held nothing and the order
    // below would prove little.
    EXPECT_EQ(2, slow.Held());
    EXPECT_EQ((std::vector<std::string>{"Messages/Batch/Proccessing[a.wjx]",
                                        "Messages/Batch/ErrorProcessing[a.wjx,Errors/DocumentRead/2]", "#failed",
                                        "Messages/Batch/Proccessing[b.wjx]", "Messages/Batch/CompleteProcessing[b.wjx]",
                                        "Messages/Batch/Proccessing[c.wjx]",
                                        "Messages/Batch/ErrorProcessing[c.wjx,Errors/DocumentRead/2]", "#failed",
                                        "Messages/Batch/Proccessing[d.wjx]", "Messages/Batch/CompleteProcessing[d.wjx]",
                                        "Messages/Batch/BatchComplete", "#end"}),
              m_log.Lines());
    EXPECT_EQ((std::vector<std::string>{"b.JPG", "d.JPG"}), xptest::ListFolder(m_target));
}

TEST_F(ZfViewBatchRunTest, TiffWithDevelopmentSettingsIntoNewSubfolders) {
    ASSERT_EQ(0, ::mkdir((m_source + "/day1").c_str(), 0755));
    // The extension is in capitals here, and the file has to be found all the same.
    WriteRaw(m_source + "/day1/x.WJX");
    WriteRaw(m_source + "/y.wjx");
    const std::vector<unsigned char> x = xptest::ReadFile(m_source + "/day1/x.WJX");
    zfBatchParameters record = Record(ZfExportParameters::kTypeTiff);
    record.useDevelopParams = true;
    record.usePrefix = true;
    record.prefix = "T";
    Run(record);

    // The files of a folder come before those of its subfolders: y is first although day1 sorts
    // before it.
    EXPECT_EQ((std::vector<std::string>{"Messages/Batch/Proccessing[y.wjx]", "Messages/Batch/CompleteProcessing[y.wjx]",
                                        "Messages/Batch/Proccessing[x.WJX]", "Messages/Batch/CompleteProcessing[x.WJX]",
                                        "Messages/Batch/BatchComplete", "#end"}),
              m_log.Lines());
    // The prefix is followed by a five-digit number that runs on across folders: y becomes T00001
    // and x in day1 becomes T00002.
    EXPECT_TRUE(StartsWith(xptest::ReadFile(m_target + "/T00001.TIF"), kTiffHead));
    // Only the source had a day1 folder, so the run made the one in the target.
    EXPECT_TRUE(StartsWith(xptest::ReadFile(m_target + "/day1/T00002.TIF"), kTiffHead));
    EXPECT_EQ((std::vector<std::string>{"T00001.TIF", "day1"}), xptest::ListFolder(m_target));
    EXPECT_EQ((std::vector<std::string>{"T00002.TIF"}), xptest::ListFolder(m_target + "/day1"));
    EXPECT_EQ(x, xptest::ReadFile(m_source + "/day1/x.WJX"));
}

TEST_F(ZfViewBatchRunTest, AbortWhileTheFirstFileIsReadSkipsTheRest) {
    WriteShortRaw(m_source + "/a.wjx");
    WriteRaw(m_source + "/b.wjx");
    WriteRaw(m_source + "/c.wjx");
    const std::vector<unsigned char> a = xptest::ReadFile(m_source + "/a.wjx");
    // The question about the short file stays unanswered, which stops the batch thread in the
    // middle of reading a.wjx.
    m_responder.Hold("TryCorrect");

    zfBatchParameters record = Record(ZfExportParameters::kTypeJpeg);
    ASSERT_EQ(0, m_batch->ValidateAndPrepare(record));
    ASSERT_EQ(0, m_batch->Start(record));
    m_progress->Start(true);
    // The damaged-file question names no document: it reaches the user.
    ASSERT_TRUE(m_responder.WaitForHeld());
    m_progress->Abort();
    // Delivers what is queued before the question is answered, so that the abort takes effect
    // while a.wjx is still being read. Answered earlier, the run might already have gone on to
    // b.wjx.
    ASSERT_TRUE(zftest::Drain(m_recorder, false));
    // No refuses the padding, so reading a.wjx fails.
    m_responder.AnswerHeld(zfPromptNo);
    ASSERT_TRUE(m_log.WaitForEnds(1));
    ASSERT_TRUE(zftest::Drain(m_recorder, true));

    // The file being read ends with its error. The files after it are logged as skipped and have
    // no "#failed", and the run still reports its end.
    EXPECT_EQ((std::vector<std::string>{"Messages/Batch/Proccessing[a.wjx]",
                                        "Messages/Batch/ErrorProcessing[a.wjx,Errors/DocumentRead/2]", "#failed",
                                        "Messages/Batch/SkipProcessing[b.wjx]", "Messages/Batch/SkipProcessing[c.wjx]",
                                        "Messages/Batch/BatchComplete", "#end"}),
              m_log.Lines());
    EXPECT_TRUE(xptest::ListFolder(m_target).empty());
    EXPECT_EQ(a, xptest::ReadFile(m_source + "/a.wjx"));
    // The abort left no document of the run open.
    EXPECT_EQ(0, ZfGetDocumentManager()->GetDocumentCount());
}

TEST_F(ZfViewBatchRunTest, AFailedSaveStopsTheRunAndATargetAnsweredNoIsLeftAlone) {
    for (const char* name : {"a.wjx", "b.wjx", "c.wjx", "d.wjx"}) WriteRaw(m_source + "/" + name);
    // A folder stands at a's target; b's target exists and is kept.
    ASSERT_EQ(0, ::mkdir((m_target + "/a.JPG").c_str(), 0755));
    const std::vector<unsigned char> old = {'o', 'l', 'd'};
    ASSERT_TRUE(xptest::WriteFile(m_target + "/b.JPG", old));
    // Yes lets a.wjx into the run, where writing to a name held by a folder then fails.
    m_responder.Answer("OverWrite[a.JPG]", zfPromptYes);
    // No takes b.wjx out before the run begins. That is why the log does not name it at all, while
    // c and d are logged as skipped.
    m_responder.Answer("OverWrite[b.JPG]", zfPromptNo);
    Run(Record(ZfExportParameters::kTypeJpeg));

    // The writer's error prompt is logged under its file.
    EXPECT_EQ((std::vector<std::string>{"Messages/Batch/Proccessing[a.wjx]",
                                        "Messages/Batch/ErrorProcessing[a.wjx,Errors/File/8]", "#failed",
                                        "Messages/Batch/SkipProcessing[c.wjx]", "Messages/Batch/SkipProcessing[d.wjx]",
                                        "Messages/Batch/BatchComplete", "#end"}),
              m_log.Lines());
    EXPECT_EQ((std::vector<std::string>{"a.JPG", "b.JPG"}), xptest::ListFolder(m_target));
    // The folder in the way is neither replaced nor filled.
    EXPECT_TRUE(xptest::ListFolder(m_target + "/a.JPG").empty());
    EXPECT_EQ(old, xptest::ReadFile(m_target + "/b.JPG"));
}

TEST_F(ZfViewBatchRunTest, APromptWithoutADocumentIsLeftToTheUserBeforeTheFirstFile) {
    WriteRaw(m_source + "/a.wjx");
    zfBatchParameters record = Record(ZfExportParameters::kTypeJpeg);
    // Run is not used here, because the question has to be posted between the start of the batch
    // and its release.
    ASSERT_EQ(0, m_batch->ValidateAndPrepare(record));
    ASSERT_EQ(0, m_batch->Start(record));
    // The thread waits for the progress dialog: no file is current yet.
    m_responder.Answer("window question", zfPromptNo);
    // The bare pointer is kept only for the setters of the derived class. The shared pointer made
    // next owns the warning.
    auto* warning = new ZfNotificationWarning(XpSharedPtr<ZfDocument>(), zfCommandKindOpen, XpSharedPtr<ZfObject>());
    XpSharedPtr<ZfNotification> question(warning);
    warning->SetMessage("window question");
    warning->SetPromptType(zfPromptYes | zfPromptNo);
    // Message and prompt type are set by now. The responder finds its answer by the text, so
    // posting earlier could miss it.
    ZfPostNotification(question);
    // 0 means that the answer came within the guard time. Had the batch view model taken the
    // prompt for one of its own, the prepared No would not have arrived.
    ASSERT_EQ(0, question->WaitForAnswer(zftest::kWaitGuardSeconds));
    EXPECT_EQ(zfPromptNo, question->GetAnswer());
    m_progress->Start(true);
    ASSERT_TRUE(m_log.WaitForEnds(1));
    // The question has left no trace in the run's log.
    EXPECT_EQ((std::vector<std::string>{"Messages/Batch/Proccessing[a.wjx]", "Messages/Batch/CompleteProcessing[a.wjx]",
                                        "Messages/Batch/BatchComplete", "#end"}),
              m_log.Lines());
}

TEST_F(ZfViewBatchRunTest, ARunNeverWritesOneTargetTwice) {
    WriteRaw(m_source + "/a.wjx");
    WriteRaw(m_source + "/b.wjx");
    // A record whose targets differ only in case (not one the validation
    // would build).
    zfBatchParameters record = Record(ZfExportParameters::kTypeJpeg);
    // The two lists belong together by position: a.wjx goes to same.JPG and b.wjx to SAME.jpg.
    record.sourcePathList = {"a.wjx", "b.wjx"};
    record.targetPathList = {"same.JPG", "SAME.jpg"};
    // ValidateAndPrepare is left out on purpose, as it would replace the lists set above.
    ASSERT_EQ(0, m_batch->Start(record));
    m_progress->Start(true);
    ASSERT_TRUE(m_log.WaitForEnds(1));

    // The second file is skipped and counted as failed, but the run is not stopped and ends
    // normally.
    EXPECT_EQ((std::vector<std::string>{"Messages/Batch/Proccessing[a.wjx]", "Messages/Batch/CompleteProcessing[a.wjx]",
                                        "Messages/Batch/SkipProcessing[b.wjx]", "#failed",
                                        "Messages/Batch/BatchComplete", "#end"}),
              m_log.Lines());
    // On a file system that tells case apart a second write would show as a second file, so the
    // single name proves that b was not written.
    EXPECT_EQ((std::vector<std::string>{"same.JPG"}), xptest::ListFolder(m_target));
}

TEST_F(ZfViewBatchRunTest, AWj2ConvertedInPlaceKeepsItsMosaic) {
    rawtest::Wj2Plan plan = rawtest::Wj2Plan::Full({"Standard", "Vivid"});
    plan.modelIndex = 7;
    const std::string path = m_source + "/A.WJ2";
    ASSERT_TRUE(rawtest::SaveWj2(plan, path));
    // Opens the file, copies the mosaic out and closes the document again, so that the run finds
    // no open document on the file it replaces.
    auto mosaic = [&path]() {
        int error = -1;
        XpSharedPtr<ZfDocument> d = ZfGetDocumentController()->OpenDocument(path.c_str(), &error);
        EXPECT_EQ(0, error);
        // EXPECT_EQ does not leave the function, so a failed open has to be caught before the
        // document is used.
        if (d.get() == nullptr) return std::vector<unsigned char>();
        XpSharedPtr<ZfPixmap> full = d->GetImage(0)->GetPixmap(ZF_PIXMAP_WJX, 3);
        std::vector<unsigned char> bytes(full->GetBuffer(), full->GetBuffer() + full->GetPixelStore()->GetBufferSize());
        (void)ZfGetDocumentController()->CloseDocument(d);
        return bytes;
    };
    const std::vector<unsigned char> before = mosaic();
    // Rules out that two empty results are compared as equal at the end.
    ASSERT_FALSE(before.empty());

    m_responder.Answer("OverWrite[A.WJ2]", zfPromptYes);
    zfBatchParameters record = Record(ZfExportParameters::kTypeRaw);
    // Source and target are the same folder, so the file's target is the file itself and the
    // overwrite question comes up.
    record.targetFolder = m_source.c_str();
    Run(record);

    EXPECT_EQ((std::vector<std::string>{"Messages/Batch/Proccessing[A.WJ2]", "Messages/Batch/CompleteProcessing[A.WJ2]",
                                        "Messages/Batch/BatchComplete", "#end"}),
              m_log.Lines());
    // No second file stays behind beside the converted one.
    EXPECT_EQ((std::vector<std::string>{"A.WJ2"}), xptest::ListFolder(m_source));
    EXPECT_EQ(before, mosaic());
}

TEST_F(ZfViewBatchRunTest, ASecondStartWaitsForTheFirstRun) {
    // The question about the short file serves as a brake: the first run cannot end until the test
    // answers it.
    WriteShortRaw(m_source + "/a.wjx");
    m_responder.Hold("TryCorrect");
    zfBatchParameters record = Record(ZfExportParameters::kTypeJpeg);
    ASSERT_EQ(0, m_batch->ValidateAndPrepare(record));
    ASSERT_EQ(0, m_batch->Start(record));
    m_progress->Start(true);
    ASSERT_TRUE(m_responder.WaitForHeld());

    // The second run needs no progress dialog.
    m_batch->SetProgressWaitForTests(0);
    std::atomic<bool> returned(false);
    // Start blocks while the first run is going on, so it is called on a thread of its own. Called
    // here, it would keep the test from giving the answer it waits for.
    std::thread second([&] {
        EXPECT_EQ(0, m_batch->Start(record));
        returned = true;
    });
    // Both queues deliver while the first run still waits for its answer.
    ASSERT_TRUE(zftest::Drain(m_recorder, false));
    ASSERT_TRUE(zftest::Drain(m_recorder, true));
    // Both drains have come through by now, so the waiting Start holds up neither queue, and it
    // has not returned either.
    EXPECT_FALSE(returned.load());
    // Ends the first run, which in turn lets the second Start return. Only then can the join
    // succeed.
    m_responder.AnswerHeld(zfPromptNo);
    second.join();
    EXPECT_TRUE(returned.load());
    // The second run reads the same file and asks the same question again, which shows that it
    // really started.
    ASSERT_TRUE(m_responder.WaitForHeld());
    m_responder.AnswerHeld(zfPromptNo);
    ASSERT_TRUE(m_log.WaitForEnds(2));

    const std::vector<std::string> run = {"Messages/Batch/Proccessing[a.wjx]",
                                          "Messages/Batch/ErrorProcessing[a.wjx,Errors/DocumentRead/2]", "#failed",
                                          "Messages/Batch/BatchComplete", "#end"};
    std::vector<std::string> both = run;
    both.insert(both.end(), run.begin(), run.end());
    // The two logs stand one after the other. Any overlap of the runs would mix their lines.
    EXPECT_EQ(both, m_log.Lines());
}

} // namespace
