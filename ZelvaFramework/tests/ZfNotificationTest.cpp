// Notifications on their own: prompt types, the answer-and-wait exchange and
// progress arithmetic.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ZfNotification.h"

namespace {

// Exercises single notifications with no manager involved: each test builds its objects directly,
// sets or reads state and checks the result. The two empty pointers are shared by the tests that
// need neither a document nor a payload. Waiting is checked from several sides: refused, answered
// beforehand, answered by another thread, and timed out. WaitForAnswer gives 0 once there is an
// answer and a nonzero code otherwise.
const XpSharedPtr<ZfDocument> kNoDocument;
const XpSharedPtr<ZfObject> kNoData;

TEST(ZfNotification, KindsFlagsAndPromptTypes) {
    struct Case {
        const char* name;
        ZfNotification* notification;
        int type;
        bool waitable;
        bool deliverToAll;
        int promptType;  // 0: no prompt
    };
    const Case cases[] = {
        {"internal", new ZfNotificationInternal(kNoDocument, 20001, kNoData, false, true), 0, false, true, 0},
        {"internal waitable", new ZfNotificationInternal(kNoDocument, 20021, kNoData, true, false), 0, true, false, 0},
        {"information", new ZfNotificationInformation(kNoDocument, 10024, kNoData), 1, true, false, 0x1001},
        {"progress", new ZfNotificationProgress(kNoDocument, 10002, kNoData), 2, false, true, 0},
        {"warning", new ZfNotificationWarning(kNoDocument, 10003, kNoData), 3, true, false, 0x2001},
        {"error", new ZfNotificationError(kNoDocument, 0, kNoData), 4, true, false, 0x3001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes ownership of the table's raw pointer, so each notification is freed at the end of
        // its own pass.
        XpSharedPtr<ZfNotification> n(c.notification);
        EXPECT_EQ(c.type, n->GetType());
        EXPECT_EQ(c.waitable, n->IsWaitable());
        EXPECT_EQ(c.deliverToAll, n->IsDeliverToAll());
        EXPECT_EQ(0, n->IsHandled());
        EXPECT_FALSE(n->IsCancelled());
        EXPECT_FALSE(n->IsAnswered());
        // The downcast is made only for rows that name a prompt type; rows with 0 never reach it.
        if (c.promptType != 0) {
            EXPECT_EQ(c.promptType, static_cast<ZfNotificationWithPrompt*>(n.get())->GetPromptType());
        }
    }
}

TEST(ZfNotification, SetPromptTypeKeepsTheKind) {
    ZfNotificationWarning warning(kNoDocument, 10003, kNoData);
    warning.SetPromptType(zfPromptYes | zfPromptNo);
    // The new buttons replace the low bits while the kind, 0x2000, stays. Had the old buttons been
    // merged in, the OK bit would remain and give 0x200D.
    EXPECT_EQ(0x200C, warning.GetPromptType());
    warning.SetPromptType(zfPromptOK);
    EXPECT_EQ(0x2001, warning.GetPromptType());
}

TEST(ZfNotification, PayloadAndDocumentAreShared) {
    XpSharedPtr<ZfDocument> document(new ZfDocument(zfDocumentTypeJpeg));
    XpSharedPtr<ZfObject> data(new ZfData<XpString>("line"));
    ZfNotificationInternal n(document, zfNotifyLogLine, data, false, true);
    EXPECT_TRUE(n.GetDocument() == document);
    XpSharedPtr<ZfData<XpString>> box = XpStaticPtrCast<ZfData<XpString>>(n.GetData());
    EXPECT_STREQ("line", box->GetData().c_str());
    EXPECT_EQ(3, data.UseCount());  // ours, the notification's and the cast's
}

TEST(ZfNotification, WaitForAnswerOnANotificationThatIsNotWaitable) {
    ZfNotificationProgress progress(kNoDocument, 10002, kNoData);
    // Even the endless wait (-1) must come back here, as nobody will ever answer.
    EXPECT_EQ(0x8100, progress.WaitForAnswer(-1));
    EXPECT_EQ(0x8100, progress.WaitForAnswer(1));
}

TEST(ZfNotification, AnAnswerGivenBeforeTheWaitIsKept) {
    ZfNotificationWarning warning(kNoDocument, 10003, kNoData);
    warning.SetAnswer(zfPromptNo);
    // No other thread exists to wake this wait, so a lost answer would hang the test.
    EXPECT_EQ(0, warning.WaitForAnswer(-1));
    EXPECT_TRUE(warning.IsAnswered());
    EXPECT_EQ(zfPromptNo, warning.GetAnswer());
}

TEST(ZfNotification, EndlessWaitReturnsWhenAnotherThreadAnswers) {
    XpSharedPtr<ZfNotification> n(new ZfNotificationError(kNoDocument, 10002, kNoData));
    // The lambda copies the pointer, so the thread holds its own reference. The answer may land
    // before or during the wait; both orders must pass.
    std::thread answerer([n] { n->SetAnswer(zfPromptOK); });
    EXPECT_EQ(0, n->WaitForAnswer(-1));
    EXPECT_EQ(zfPromptOK, n->GetAnswer());
    answerer.join();
}

TEST(ZfNotification, TimedWaitOnAnUnansweredPromptTimesOut) {
    ZfNotificationInformation information(kNoDocument, 10024, kNoData);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0x8201, information.WaitForAnswer(2));
    // The wait ends at a whole second of the clock: at least one second.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    // A late answer is still stored.
    information.SetAnswer(zfPromptOK);
    EXPECT_EQ(0, information.WaitForAnswer(0));
}

TEST(ZfNotification, ProgressRemainingSeconds) {
    struct Case {
        int64_t elapsed;
        int percent;
        int64_t remaining;
    } const cases[] = {
        {30, 25, 90}, {30, 0, -1}, {0, 0, -1}, {10, 100, 0}, {7, 33, 14},
        {int64_t(3) << 32, 50, int64_t(3) << 32},  // no 32-bit overflow
    };
    // Expected values follow elapsed * (100 - percent) / percent, rounded down: 30 s at 25 % gives
    // 30 * 75 / 25 = 90, and 7 s at 33 % gives 469 / 33 = 14. At 0 % there is nothing to divide
    // by, hence -1.
    for (const Case& c : cases)
        EXPECT_EQ(c.remaining, ZfNotificationProgress::RemainingSeconds(c.elapsed, c.percent))
            << c.elapsed << " s at " << c.percent << " %";

    ZfNotificationProgress fresh(kNoDocument, 10003, kNoData);
    EXPECT_EQ(-1, fresh.GetRemainingSeconds());
    fresh.SetPercent(40);
    EXPECT_EQ(40, fresh.GetPercent());
    // Elapsed time depends on the clock, so only its sign is checked.
    EXPECT_GE(fresh.GetElapsedSeconds(), 0);
}

} // namespace
