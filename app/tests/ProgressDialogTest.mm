// The progress dialog driven by real framework notifications: the weighted
// percentage of a save and of a batch, the ways a single run ends (finished,
// aborted, failed) while the dialog runs modally, the end of a batch with
// Close in Abort's place, title and message from the strings base key and
// the writer in work, the window without the log, a worker thread's flood
// of notifications during the modal run, and an end that arrives while
// another dialog runs over this one.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ApplicationController.h"
#include "ProgressDialogController.h"
#include "XpAutoreleasePool.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfDocumentWriter.h"
#include "ZfFrameworkTestKit.h"
#include "ZmApplication.h"
#include "ZmTestKit.h"
#include "ZmUIPlugCallbacks.h"

namespace {

using Pattern = ZfViewProgress::ProgressPattern;

const Pattern kRawPattern[] = {{10003, 20006, 1.0}};

std::string Str(NSString* text) { return text != nil ? std::string([text UTF8String]) : std::string(); }

XpSharedPtr<ZfDocument> NewDocument(int type, const char* name) {
    XpSharedPtr<ZfDocument> document(new ZfDocument(type));
    document->SetName(name);
    document->SetPath(XpString("/photos/") + name);
    return document;
}

void PostEvent(const XpSharedPtr<ZfDocument>& document, int code,
               const XpSharedPtr<ZfObject>& data = XpSharedPtr<ZfObject>()) {
    ZfPostNotification(XpSharedPtr<ZfNotification>(new ZfNotificationInternal(document, code, data, false, true)));
}

void PostProgress(const XpSharedPtr<ZfDocument>& document, int code, int percent) {
    ZfNotificationProgress* progress = new ZfNotificationProgress(document, code, XpSharedPtr<ZfObject>());
    progress->SetPercent(percent);
    ZfPostNotification(XpSharedPtr<ZfNotification>(progress));
}

void PostLogLine(const XpSharedPtr<ZfDocument>& document, const char* text) {
    PostEvent(document, zfNotifyLogLine, XpSharedPtr<ZfObject>(new ZfData<XpString>(XpString(text))));
}

// The framework's plug while a test of this suite runs: it takes the
// prompts (the error of a save) and shows them to nobody.
int DropPrompt(XpSharedPtr<ZfNotification>* notification, void* data) {
    (void)notification;
    (void)data;
    return 1;
}

// Answers the abort request of a save as the writer does: with the
// cancellation of the write.
class CancellingWriter : public IZfNotificationObserver {
public:
    int OnNotification(XpSharedPtr<ZfNotification> notification) override {
        if (notification->GetCode() != zfNotifyAbortRequested) return 0;
        PostEvent(notification->GetDocument(), zfNotifyWriteCancelled);
        return 0;
    }
};

// A raw writer whose save holds until the test lets it finish, so the test
// sees the writer running.
class HeldWriter : public ZfDocumentWriterWJX {
public:
    HeldWriter() : ZfDocumentWriterWJX(0, 1) {}
    ~HeldWriter() override {
        Finish();
        Stop();
    }
    void Finish() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finish = true;
        }
        m_changed.notify_all();
    }
    bool WaitUntilSaving() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(zftest::kWaitGuardSeconds), [this] { return m_saving; });
    }

protected:
    int SaveInPlace() override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_saving = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(zftest::kWaitGuardSeconds), [this] { return m_finish; });
        return 0;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_saving = false;
    bool m_finish = false;
};

class ProgressDialogGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
        ZfCreateApplication();
        ASSERT_NE(nullptr, ZfGetNotificationManager());
        // An error prompt these tests post would otherwise reach the
        // application controller of a main layout an earlier suite of the
        // process loaded, whose message dialog then waits in a later test
        // for an answer nobody gives; or, before any layout, it is held and
        // handed to the first controller that connects.
        ZfGetApplication()->Connect(&DropPrompt, nullptr, nullptr);
        m_unplugged = true;
        ZfGetNotificationManager()->AddObserver(&m_recorder);
        m_observing = true;
    }

    void TearDown() override {
        if (m_observing) {
            zmtest::DrainEvents();
            EXPECT_TRUE(zftest::Drain(m_recorder));
            EXPECT_TRUE(zftest::Drain(m_recorder, true));
            (void)ZfGetNotificationManager()->RemoveObserver(&m_recorder);
        }
        if (!m_unplugged) return;
        id delegate = [NSApp delegate];
        if ([delegate isKindOfClass:[ApplicationController class]])
            ZfGetApplication()->Connect(&ZmPostNotificationCallback, &ZmUpdateUICallback, static_cast<void*>(delegate));
        else
            ZfGetApplication()->Connect(nullptr, nullptr, nullptr);
    }

    // A dialog after _createWindow and _initialize (released by the test).
    static ProgressDialogController* NewDialog(bool log = false) {
        ProgressDialogController* dialog = [ProgressDialogController _createWindow];
        if (dialog == nil) return nil;
        if (log) [dialog _setLogMode:YES];
        [dialog _initialize];
        return dialog;
    }

    static std::string PercentText(ProgressDialogController* dialog) { return Str([[dialog textProgress] stringValue]); }
    static std::string Message(ProgressDialogController* dialog) { return Str([[dialog textMessage] stringValue]); }

    zftest::RecordingObserver m_recorder;
    bool m_observing = false;
    bool m_unplugged = false;
};

// One notification of a run and what the dialog shows after it: the
// percentage text, or (empty text) that the window has closed.
struct Step {
    enum What { kProgress, kEvent } what;
    int document;  // index into the run's documents
    int code;
    int percent;
    const char* expected;
};

TEST_F(ProgressDialogGui, PercentageFollowsTheWeightedStepsAndPasses) {
    struct Case {
        const char* name;
        bool batch;
        int loops;
        std::vector<Pattern> pattern;  // empty: the dialog's default
        std::vector<Step> steps;
    } const cases[] = {
        {"JPEG save: conversion weighs 10, writing 1",
         false,
         1,
         {},
         {{Step::kProgress, 0, 20008, 50, "45.5%"},
          {Step::kEvent, 0, 20022, 0, "90.9%"},
          {Step::kProgress, 0, 10003, 50, "95.5%"},
          {Step::kEvent, 0, 20006, 0, ""}}},
        {"batch of 4 raw files: a quarter per file",
         true,
         4,
         {kRawPattern[0]},
         {{Step::kEvent, 0, 20001, 0, "0.0%"},
          {Step::kProgress, 0, 10003, 50, "12.5%"},
          {Step::kEvent, 0, 20006, 0, "25.0%"},
          {Step::kEvent, 1, 20001, 0, "25.0%"},
          {Step::kEvent, 1, 20006, 0, "50.0%"},
          {Step::kEvent, 2, 20001, 0, "50.0%"},
          {Step::kEvent, 2, 20006, 0, "75.0%"},
          {Step::kEvent, 3, 20001, 0, "75.0%"},
          {Step::kEvent, 3, 20006, 0, "100.0%"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XpAutoreleasePool pool;
        const XpSharedPtr<ZfDocument> documents[] = {
            NewDocument(zfDocumentTypeRaw, "A.WJX"), NewDocument(zfDocumentTypeRaw, "B.WJX"),
            NewDocument(zfDocumentTypeRaw, "C.WJX"), NewDocument(zfDocumentTypeRaw, "D.WJX")};
        ProgressDialogController* dialog = NewDialog(c.batch);
        ASSERT_NE(nil, dialog);
        [dialog _setCommandType:10003];
        if (!c.batch) [dialog _setDocument:&documents[0]];
        [dialog _setLoopCount:c.loops];
        if (!c.pattern.empty())
            [dialog _setProgressPattern:c.pattern.data() withCount:static_cast<int>(c.pattern.size())];
        [dialog _setBatchMode:c.batch ? YES : NO];
        [[dialog window] orderFront:nil];
        [dialog _startProgress];
        EXPECT_EQ("0.0%", PercentText(dialog));
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.code);
            if (step.what == Step::kProgress)
                PostProgress(documents[step.document], step.code, step.percent);
            else
                PostEvent(documents[step.document], step.code);
            if (*step.expected == '\0') {
                EXPECT_TRUE(zmtest::RunUntil([&] { return ![[dialog window] isVisible]; }));
            } else {
                EXPECT_TRUE(zmtest::RunUntil([&] { return PercentText(dialog) == step.expected; }))
                    << PercentText(dialog);
            }
            if (c.batch && step.code == 20001) {
                EXPECT_TRUE(zmtest::RunUntil([&] {
                    return Message(dialog).find(documents[step.document]->GetName().c_str()) != std::string::npos;
                })) << Message(dialog);
            }
        }
        EXPECT_FALSE([dialog _isAborted]);
        if (c.batch) {
            // The end of a batch: Close stands where Abort was and the
            // dialog waits for it.
            EXPECT_TRUE(zmtest::RunUntil([&] { return [[dialog buttonClose] isEnabled] == YES; }));
            EXPECT_TRUE([[dialog window] isVisible]);
            EXPECT_TRUE(NSEqualRects(NSZeroRect, [[dialog buttonAbort] frame]));
            EXPECT_FALSE([[dialog buttonAbort] isEnabled]);
            EXPECT_EQ("100.0%", PercentText(dialog));
            EXPECT_DOUBLE_EQ(100.0, [[dialog progress] doubleValue]);
            EXPECT_EQ([dialog buttonClose], [[dialog window] firstResponder]);
            [[dialog buttonClose] performClick:nil];
            EXPECT_FALSE([[dialog window] isVisible]);
        }
        [dialog release];
    }
}

TEST_F(ProgressDialogGui, ASingleRunEndsByItselfAndSaysWhetherItFailed) {
    CancellingWriter writer;
    ZfGetNotificationManager()->AddObserver(&writer);
    struct Case {
        const char* name;
        // Runs inside the modal run.
        std::function<void(ProgressDialogController*, const XpSharedPtr<ZfDocument>&)> act;
        bool aborted;
    } const cases[] = {
        {"finished",
         [](ProgressDialogController*, const XpSharedPtr<ZfDocument>& document) {
             PostEvent(document, 20022);
             PostEvent(document, 20006);
         },
         false},
        {"aborted: Abort is off at once, the window stays until the writer cancels",
         [](ProgressDialogController* dialog, const XpSharedPtr<ZfDocument>&) {
             [[dialog buttonAbort] performClick:nil];
             EXPECT_FALSE([[dialog buttonAbort] isEnabled]);
             EXPECT_TRUE([[dialog window] isVisible]);
         },
         true},
        {"an error prompt of the save",
         [](ProgressDialogController*, const XpSharedPtr<ZfDocument>& document) {
             ZfPostNotification(
                 XpSharedPtr<ZfNotification>(new ZfNotificationError(document, 10003, XpSharedPtr<ZfObject>())));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XpAutoreleasePool pool;
        const XpSharedPtr<ZfDocument> document = NewDocument(zfDocumentTypeJpeg, "IMG.JPG");
        ProgressDialogController* dialog = NewDialog();
        ASSERT_NE(nil, dialog);
        [dialog _setCommandType:10003];
        [dialog _setDocument:&document];
        [dialog _setLoopCount:1];
        [dialog _startProgress];
        zmtest::ModalGuard guard;
        zmtest::PerformLater([&] { c.act(dialog, document); });
        const NSInteger code = [NSApp runModalForWindow:[dialog window]];
        EXPECT_FALSE(guard.Fired());
        EXPECT_NE(zmtest::kModalGuardCode, code);
        EXPECT_FALSE([[dialog window] isVisible]);
        EXPECT_EQ(c.aborted ? YES : NO, [dialog _isAborted]);
        [dialog release];
    }
    ASSERT_TRUE(zftest::Drain(m_recorder));
    ASSERT_TRUE(zftest::Drain(m_recorder, true));
    (void)ZfGetNotificationManager()->RemoveObserver(&writer);
}

TEST_F(ProgressDialogGui, TitleAndMessageComeFromTheBaseKey) {
    const XpSharedPtr<ZfDocument> document = NewDocument(zfDocumentTypeJpeg, "12/30.JPG");
    const std::string laidOut = ZfGetString("Strings/ApplicationName").c_str();
    struct Case {
        const char* baseKey;  // null: the default
        std::string title;
        std::string message;
    } const cases[] = {
        {nullptr, ZfGetString("Messages/DocumentWrite/Progress/Title").c_str(),
         ZfFormatString("Messages/DocumentWrite/Progress/0", "12/30.JPG").c_str()},
        {"Messages/DocumentPrint", ZfGetString("Messages/DocumentPrint/Progress/Title").c_str(),
         ZfFormatString("Messages/DocumentPrint/Progress/0", "12/30.JPG").c_str()},
        {"", laidOut, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseKey != nullptr ? c.baseKey : "default");
        XpAutoreleasePool pool;
        ProgressDialogController* dialog = NewDialog();
        ASSERT_NE(nil, dialog);
        [dialog _setDocument:&document];
        if (c.baseKey != nullptr) [dialog _setStringsBaseKey:c.baseKey];
        [dialog _startProgress];
        EXPECT_FALSE(c.title.empty());
        EXPECT_EQ(c.title, Str([[dialog window] title]));
        EXPECT_EQ(c.message, Message(dialog));
        EXPECT_EQ("0.0%", PercentText(dialog));
        [dialog release];
    }
}

TEST_F(ProgressDialogGui, WhileWritingTheMessageNamesTheTargetOfARunningWriterOnly) {
    const XpSharedPtr<ZfDocument> document = NewDocument(zfDocumentTypeRaw, "IMG.WJX");
    XpAutoreleasePool pool;
    ProgressDialogController* dialog = NewDialog();
    ASSERT_NE(nil, dialog);
    [dialog _setDocument:&document];
    // The writing step alone; its end is left out, so that the writer's
    // outcome does not end the run.
    const Pattern writing[] = {{10003, 20022, 1.0}};
    [dialog _setProgressPattern:writing withCount:1];

    // A writer of an earlier save that has finished (never started here):
    // the message names the document.
    XpSharedPtr<ZfDocumentWriter> finished(new ZfDocumentWriterWJX(0, 1));
    document->SetWriter(finished);
    [dialog _startProgress];
    EXPECT_EQ(ZfFormatString("Messages/DocumentWrite/Progress/0", "IMG.WJX").c_str(), Message(dialog));

    // A running writer: its target's name as the file system holds it (a
    // ':' in it stays one).
    xptest::TempDir dir;
    HeldWriter* held = new HeldWriter();
    XpSharedPtr<ZfDocumentWriter> running(held);
    document->SetWriter(running);
    ASSERT_EQ(0, running->Start(document, XpString(dir.file("12:30.WJ2").c_str())));
    ASSERT_TRUE(held->WaitUntilSaving());
    [dialog _updateControls:nil];
    EXPECT_EQ(ZfFormatString("Messages/DocumentWrite/Progress/1", "12:30.WJ2").c_str(), Message(dialog));
    held->Finish();
    ASSERT_TRUE(zmtest::RunUntil([&] { return !running->IsRunning(); }));
    [dialog _updateControls:nil];
    EXPECT_EQ(ZfFormatString("Messages/DocumentWrite/Progress/0", "IMG.WJX").c_str(), Message(dialog));

    document->SetWriter(XpSharedPtr<ZfDocumentWriter>());
    [dialog release];
}

TEST_F(ProgressDialogGui, WithoutTheLogTheWindowIsShorterByTheLog) {
    XpAutoreleasePool pool;
    ProgressDialogController* withLog = NewDialog(true);
    ProgressDialogController* without = NewDialog(false);
    ASSERT_NE(nil, withLog);
    ASSERT_NE(nil, without);
    NSScrollView* log = [[withLog tableLog] enclosingScrollView];
    ASSERT_NE(nil, log);
    const CGFloat logHeight = [log frame].size.height;
    EXPECT_GT(logHeight, 0);
    const NSRect full = [[withLog window] frame];
    const NSRect shortened = [[without window] frame];
    EXPECT_DOUBLE_EQ(full.size.height - logHeight, shortened.size.height);
    EXPECT_DOUBLE_EQ(full.origin.y, shortened.origin.y);
    EXPECT_EQ(0, [[withLog tabLog] indexOfTabViewItem:[[withLog tabLog] selectedTabViewItem]]);
    EXPECT_EQ(1, [[without tabLog] indexOfTabViewItem:[[without tabLog] selectedTabViewItem]]);
    // What remains is whole: the message, the bar and Abort inside the
    // content, not overlapping.
    const NSRect content = [[[without window] contentView] bounds];
    for (NSView* view : {static_cast<NSView*>([without textMessage]), static_cast<NSView*>([without progress]),
                         static_cast<NSView*>([without textProgress]), static_cast<NSView*>([without buttonAbort])})
        EXPECT_TRUE(NSContainsRect(content, [view frame])) << Str(NSStringFromRect([view frame]));
    EXPECT_GT(NSMinY([[without progress] frame]), NSMaxY([[without buttonAbort] frame]));
    // Close has no frame until a batch ends.
    EXPECT_TRUE(NSEqualRects(NSZeroRect, [[without buttonClose] frame]));
    EXPECT_FALSE([[without buttonClose] isEnabled]);
    [withLog release];
    [without release];
}

TEST_F(ProgressDialogGui, ABatchPostedFromAWorkerDuringTheModalRunArrivesWhole) {
    constexpr int kFiles = 4;
    XpSharedPtr<ZfDocument> documents[kFiles];
    for (int i = 0; i < kFiles; ++i)
        documents[i] = NewDocument(zfDocumentTypeRaw, ("F" + std::to_string(i) + ".WJX").c_str());
    XpAutoreleasePool pool;
    ProgressDialogController* dialog = NewDialog(true);
    ASSERT_NE(nil, dialog);
    [dialog _setCommandType:10003];
    [dialog _setLoopCount:kFiles];
    [dialog _setProgressPattern:kRawPattern withCount:1];
    [dialog _setBatchMode:YES];
    [dialog _startProgress];

    // The worker posts a whole batch, many progress reports in between,
    // then waits until every delivery (the waited end included) is over
    // and presses Close. A dispatcher stuck on the main thread would leave
    // the modal run to the guard.
    std::thread worker([&] {
        for (int i = 0; i < kFiles; ++i) {
            PostEvent(documents[i], 20001);
            PostLogLine(documents[i], ("file " + std::to_string(i)).c_str());
            for (int percent = 0; percent <= 100; percent += 5) PostProgress(documents[i], 10003, percent);
            PostLogLine(XpSharedPtr<ZfDocument>(), ("batch " + std::to_string(i)).c_str());
            PostEvent(documents[i], 20006);
        }
        EXPECT_TRUE(zftest::Drain(m_recorder));
        zmtest::PerformLater([&] { [[dialog buttonClose] performClick:nil]; });
    });
    zmtest::ModalGuard guard;
    (void)[NSApp runModalForWindow:[dialog window]];
    worker.join();
    EXPECT_FALSE(guard.Fired());
    EXPECT_FALSE([[dialog window] isVisible]);
    ASSERT_EQ(2 * kFiles, [dialog numberOfRowsInTableView:[dialog tableLog]]);
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ("- file " + std::to_string(i),
                  Str([dialog tableView:[dialog tableLog] objectValueForTableColumn:nil row:2 * i]));
        EXPECT_EQ("batch " + std::to_string(i),
                  Str([dialog tableView:[dialog tableLog] objectValueForTableColumn:nil row:2 * i + 1]));
    }
    EXPECT_EQ(nil, [dialog tableView:[dialog tableLog] objectValueForTableColumn:nil row:2 * kFiles]);
    EXPECT_EQ(nil, [dialog tableView:[dialog tableLog] objectValueForTableColumn:nil row:-1]);
    EXPECT_EQ("100.0%", PercentText(dialog));
    EXPECT_FALSE([dialog _isAborted]);
    [dialog release];
}

TEST_F(ProgressDialogGui, AnEndWhileAnotherDialogRunsOverItLeavesThatOneAlone) {
    const XpSharedPtr<ZfDocument> document = NewDocument(zfDocumentTypeRaw, "IMG.WJ2");
    XpAutoreleasePool pool;
    ProgressDialogController* dialog = NewDialog();
    ASSERT_NE(nil, dialog);
    [dialog _setCommandType:10003];
    [dialog _setDocument:&document];
    [dialog _setProgressPattern:kRawPattern withCount:1];
    [dialog _startProgress];
    NSPanel* prompt = xptest::NewTestPanel(NSMakeRect(100, 100, 200, 80));
    constexpr NSInteger kPromptCode = 77;
    NSInteger promptCode = 0;
    std::thread worker;
    zmtest::ModalGuard guard;
    zmtest::PerformLater([&] {
        // A prompt over the progress dialog; meanwhile the save ends, and
        // only then the user answers the prompt.
        worker = std::thread([&] {
            PostEvent(document, 20006);
            EXPECT_TRUE(zftest::Drain(m_recorder));
            zmtest::PerformLater([&] { zmtest::StopModal(kPromptCode); });
        });
        promptCode = [NSApp runModalForWindow:prompt];
    });
    const NSInteger code = [NSApp runModalForWindow:[dialog window]];
    worker.join();
    EXPECT_FALSE(guard.Fired());
    EXPECT_EQ(kPromptCode, promptCode);
    EXPECT_EQ(NSRunAbortedResponse, code);
    EXPECT_FALSE([[dialog window] isVisible]);
    EXPECT_FALSE([dialog _isAborted]);
    [prompt close];
    [prompt release];
    [dialog release];
}

} // namespace
