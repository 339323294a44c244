// The test kit itself: a prompt is recorded before it is answered, answered
// by the first matching rule, held until the test answers it; drain sees
// everything posted before it; the echo strings show key and arguments; a
// hold of the convert workers ends only once its workers have left it.
#include <gtest/gtest.h>

#include <memory>

#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfConvertManager.h"
#include "ZfConvertWorkerHold.h"
#include "ZfFrameworkTestKit.h"

namespace {

class ZfFrameworkTestKitTest : public zftest::FrameworkTest {};

XpSharedPtr<ZfNotification> Warning(const char* message) {
    auto* w = new ZfNotificationWarning(XpSharedPtr<ZfDocument>(), 10002, XpSharedPtr<ZfObject>());
    w->SetPromptType(zfPromptYes | zfPromptNo);
    w->SetMessage(message);
    return XpSharedPtr<ZfNotification>(w);
}

TEST_F(ZfFrameworkTestKitTest, PromptsAreAnsweredByTheFirstMatchingRuleOrHeld) {
    m_responder.Answer("Alpha", zfPromptNo);
    m_responder.Answer("Al", zfPromptYes);
    m_responder.Hold("Held");
    struct Case {
        const char* message;
        int answer;
    } const cases[] = {{"Alpha one", zfPromptNo}, {"Also", zfPromptYes}, {"Other", zfPromptOK}};
    for (const Case& c : cases) {
        XpSharedPtr<ZfNotification> n = Warning(c.message);
        ZfPostNotification(n);
        ASSERT_EQ(0, n->WaitForAnswer(-1)) << c.message;
        EXPECT_EQ(c.answer, n->GetAnswer()) << c.message;
    }
    XpSharedPtr<ZfNotification> held = Warning("Held one");
    ZfPostNotification(held);
    ASSERT_TRUE(m_responder.WaitForHeld());
    EXPECT_FALSE(held->IsAnswered());
    m_responder.AnswerHeld(zfPromptYes);
    ASSERT_EQ(0, held->WaitForAnswer(-1));
    EXPECT_EQ(zfPromptYes, held->GetAnswer());

    // The recorder is asked before the responder: no record shows an answer.
    const std::vector<zftest::Record> warnings = m_recorder.Of(zfKindWarning, 10002);
    ASSERT_EQ(4u, warnings.size());
    for (const zftest::Record& r : warnings) EXPECT_FALSE(r.answered) << r.message;
}

TEST_F(ZfFrameworkTestKitTest, DrainSeesEverythingPostedBeforeIt) {
    for (int i = 0; i < 50; ++i)
        ZfPostNotification(XpSharedPtr<ZfNotification>(new ZfNotificationInternal(
            XpSharedPtr<ZfDocument>(), 20007, XpSharedPtr<ZfObject>(), false, true)));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(50, m_recorder.Count(zfKindInternal, 20007));
    // Sentinels are not records of their own; nothing else was posted.
    EXPECT_EQ(50u, m_recorder.All().size());
}

TEST_F(ZfFrameworkTestKitTest, EchoStringsShowKeyAndArguments) {
    EXPECT_STREQ("Errors/File/5", ZfGetErrorString(0x8105).c_str());
    EXPECT_STREQ("Errors/DocumentRead/Other", ZfGetErrorString(0x863E).c_str());
    EXPECT_STREQ("Strings/ApplicationName", ZfGetString("Strings/ApplicationName").c_str());
}

// The workers a hold releases are woken together and take its lock one
// after the other; a hold freed before the last of them has left its wait
// would be written to after its end (the heap corrupted in a normal build).
// Its end waits for them: many holds, ended at once or after a release,
// each take every worker again.
TEST_F(ZfFrameworkTestKitTest, AConvertWorkerHoldEndsOnlyOnceItsWorkersLeftIt) {
    const int workers = static_cast<int>(ZfGetApplication()->GetConvertManager()->GetWorkerCount());
    ASSERT_GT(workers, 0);
    for (int round = 0; round < 100; ++round) {
        std::unique_ptr<zftest::ConvertWorkerHold> hold(new zftest::ConvertWorkerHold());
        ASSERT_EQ(workers, hold->Held()) << round;
        if (round % 2 != 0) hold->Release();
        hold.reset();
    }
    EXPECT_EQ(0u, ZfGetApplication()->GetConvertManager()->GetQueueLength());
}

TEST(ZfFrameworkTestKitFixtures, FilesAreWrittenAndTruncated) {
    xptest::TempDir dir;
    zftest::TiffFixture whole, cut;
    cut.missing = 10;
    ASSERT_TRUE(zftest::WriteTiff(dir.file("a.tif"), whole));
    ASSERT_TRUE(zftest::WriteTiff(dir.file("b.tif"), cut));
    EXPECT_EQ(xptest::ReadFile(dir.file("a.tif")).size(), xptest::ReadFile(dir.file("b.tif")).size() + 10);
    zftest::JpegFixture jpeg;
    jpeg.profile = true;
    ASSERT_TRUE(zftest::WriteJpeg(dir.file("a.jpg"), jpeg));
}

} // namespace
