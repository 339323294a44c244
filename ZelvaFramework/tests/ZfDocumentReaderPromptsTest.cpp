// The damaged-file questions: the file's display name in the message, the
// buttons, and what the answer gives.
#include <gtest/gtest.h>

#include "XpTestSupport.h"
#include "ZfDocumentReaderPrompts.h"
#include "ZfFrameworkTestKit.h"

namespace {

// Asks the repair question once for each answer and then sends the repaired notice, with a
// responder answering and a recorder keeping each prompt for the checks.
class ZfDocumentReaderPromptsTest : public zftest::FrameworkTest {};

TEST_F(ZfDocumentReaderPromptsTest, RepairIsAgreedOnlyWithYes) {
    xptest::TempDir dir;
    const std::string path = dir.file("cut %s.tif");  // a conversion in the name stays text
    ASSERT_TRUE(xptest::WriteFile(path, {1, 2, 3}));
    struct Case {
        int answer;
        bool agreed;
    } const cases[] = {{zfPromptYes, true}, {zfPromptNo, false}, {zfPromptCancel, false}};
    // Cancel is not among the buttons offered, yet it has to count as a refusal like No.
    for (const Case& c : cases) {
        m_responder.SetDefaultAnswer(c.answer);
        EXPECT_EQ(c.agreed, ZfAskRepairDamagedFile(path.c_str())) << c.answer;
    }
    ZfNotifyDamagedFileRepaired(path.c_str());

    // Three questions and one notice make four records in call order, so index 3 is the notice.
    const std::vector<zftest::Record> warnings = m_recorder.Of(zfKindWarning, 10002);
    ASSERT_EQ(4u, warnings.size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ("Warnings/DocumentRead/TryCorrect[cut %s.tif]", warnings[i].message);
        EXPECT_EQ(zfPromptKindWarning | zfPromptYes | zfPromptNo, warnings[i].promptType);
        // The question is given just a path, so its record names no document.
        EXPECT_EQ(nullptr, warnings[i].document);
    }
    EXPECT_EQ("Warnings/DocumentRead/NotifyCorrected[cut %s.tif]", warnings[3].message);
    EXPECT_EQ(zfPromptKindWarning | zfPromptOK, warnings[3].promptType);
}

} // namespace
