// Batch validation, source enumeration and target naming. No raw content is
// needed: the sources are empty files with raw extensions.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "XpTestSupport.h"
#include "ZfCommand.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfBatchFolders.h"
#include "ZfFrameworkTestKit.h"
#include "ZfViewBatch.h"

namespace {

// Runs ZfViewBatch on real folders and checks three results: the lists it writes back into a
// zfBatchParameters record, the code it returns and the prompts it raises. Most tests fill a
// record with FolderRecord, pass it to ValidateAndPrepare and read sourcePathList and
// targetPathList back through Strings. Answers must be registered with a responder before that
// call, since the prompts are raised during it. Prompts then drains the notification queue and
// reads the log in m_recorder, which table tests clear before a case so that counts start at zero.
// BuildTargetNames and EnumerateSources are also called on their own.
std::vector<std::string> Strings(const std::vector<XpString>& list) {
    std::vector<std::string> result;
    for (const XpString& s : list) result.push_back(s.c_str());
    return result;
}

// Counterpart of Strings: the tables hold std::string, which gtest compares and prints readably,
// and the record's lists take XpString.
std::vector<XpString> Xp(const std::vector<std::string>& list) {
    std::vector<XpString> result;
    for (const std::string& s : list) result.push_back(s.c_str());
    return result;
}

// gtest builds a new fixture for each test, but the cases of one table share m_batch, so a later
// case also shows that an earlier run or refusal left nothing behind in it.
class ZfViewBatchTest : public zftest::BatchFoldersTest {
protected:
    // Documents go first, while the base fixture is still up. This also covers a test that a
    // failed ASSERT ended before its own RemoveDocument.
    void TearDown() override {
        zftest::RemoveAllDocuments();
        zftest::BatchFoldersTest::TearDown();
    }

    // An ASSERT in a helper returns only from the helper: a failed write marks the test as failed,
    // but the test body runs on.
    void Touch(const std::string& path, const std::string& content = "") {
        ASSERT_TRUE(xptest::WriteFile(path, std::vector<unsigned char>(content.begin(), content.end())));
    }

    // IMG_0002.WJX, img_0010.wjx, IMG_0001.JPG and B/X.WJ2 in the source
    // folder.
    void MakeExampleFolder() {
        Touch(m_source + "/IMG_0002.WJX");
        Touch(m_source + "/img_0010.wjx");
        Touch(m_source + "/IMG_0001.JPG");
        // By name B sorts before IMG_0002.WJX, so finding B/X.WJ2 last in the list shows that a
        // folder's own files come before those of its subfolders.
        ASSERT_EQ(0, ::mkdir((m_source + "/B").c_str(), 0755));
        Touch(m_source + "/B/X.WJ2");
    }

    // Build a fresh record for each run, because ValidateAndPrepare rewrites it: the prefix is
    // trimmed, both lists are replaced, and with a selection sourceFolder changes too. Prefix and
    // selection stay at their defaults here; tests that need them set them.
    zfBatchParameters FolderRecord(int exportType = ZfExportParameters::kTypeJpeg) {
        zfBatchParameters record;
        record.sourceFolder = m_source.c_str();
        record.targetFolder = m_target.c_str();
        record.includeSubFolders = true;
        record.exportParams.SetType(exportType);
        return record;
    }

    // The batch prompts delivered so far (waiting queue drained first).
    std::vector<zftest::Record> Prompts() {
        // EXPECT, because ASSERT does not compile in a function that returns a value. After a
        // failed drain the records so far are still returned.
        EXPECT_TRUE(zftest::Drain(m_recorder, true));
        return m_recorder.Of(zfKindWarning, zfCommandKindBatch);
    }

    ZfViewBatch m_batch;
};

// Numbers run on across folders instead of restarting: B/X.WJ2 is the third source, so it becomes
// B/Trip_00003.JPG, with the prefix on the file name and not on the folder.
TEST_F(ZfViewBatchTest, SourcesAreSortedRawFilesFolderFirstAndPrefixNamesNumberThem) {
    MakeExampleFolder();
    struct Case {
        bool subFolders;
        std::vector<std::string> sources, targets;
    } const cases[] = {
        {true,
         {"IMG_0002.WJX", "img_0010.wjx", "B/X.WJ2"},
         {"Trip_00001.JPG", "Trip_00002.JPG", "B/Trip_00003.JPG"}},
        {false, {"IMG_0002.WJX", "img_0010.wjx"}, {"Trip_00001.JPG", "Trip_00002.JPG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subFolders);
        zfBatchParameters record = FolderRecord();
        record.includeSubFolders = c.subFolders;
        record.usePrefix = true;
        // The leading spaces must be gone from the target names and from the record itself.
        record.prefix = "  Trip_";
        ASSERT_EQ(0, m_batch.ValidateAndPrepare(record));
        EXPECT_EQ("Trip_", std::string(record.prefix.c_str()));
        EXPECT_EQ(c.sources, Strings(record.sourcePathList));
        EXPECT_EQ(c.targets, Strings(record.targetPathList));
    }
    // The log is not cleared between the cases, so this one check covers both runs.
    EXPECT_TRUE(Prompts().empty());

    // A prefix of white space only stays as it is.
    zfBatchParameters record = FolderRecord();
    record.usePrefix = true;
    record.prefix = "  ";
    // ASSERT, because the next line reads element 0 of the list this call fills.
    ASSERT_EQ(0, m_batch.ValidateAndPrepare(record));
    EXPECT_EQ("  00001.JPG", std::string(record.targetPathList[0].c_str()));
}

// Two sources clash when folder and stem match, ignoring case. Both then get their own extension,
// in capitals, added to the stem: a.wjx beside A.wj2 gives A_WJX.TIF and A_WJ2.TIF. A source
// without a rival keeps its plain name, as B.wjx gives B.JPG in the same run. Raw targets end in
// WJ2 whatever the source, so A.WJX becomes A_WJX.WJ2.
TEST_F(ZfViewBatchTest, TargetNamesWithoutPrefixSettleTheRawClash) {
    struct Case {
        int type;
        std::vector<std::string> sources, targets;
    } const cases[] = {
        {ZfExportParameters::kTypeTiff, {"A.WJ2", "A.WJX"}, {"A_WJ2.TIF", "A_WJX.TIF"}},
        {ZfExportParameters::kTypeTiff, {"a.wjx", "A.wj2"}, {"A_WJX.TIF", "A_WJ2.TIF"}},
        {ZfExportParameters::kTypeJpeg, {"s/A.WJ2", "s/A.WJX", "B.wjx"}, {"s/A_WJ2.JPG", "s/A_WJX.JPG", "B.JPG"}},
        {ZfExportParameters::kTypeRaw, {"A.WJ2"}, {"A.WJ2"}},
        {ZfExportParameters::kTypeRaw, {"A.WJ2", "A.WJX"}, {"A_WJ2.WJ2", "A_WJX.WJ2"}},
        // Different folders do not clash.
        {ZfExportParameters::kTypeJpeg, {"A.WJ2", "s/A.WJX"}, {"A.JPG", "s/A.JPG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sources.front() + " " + c.sources.back());
        zfBatchParameters record;
        record.exportParams.SetType(c.type);
        record.sourcePathList = Xp(c.sources);
        // The old entry must be replaced; if names were appended, the list would be one too long.
        record.targetPathList = Xp({"stale"});
        ZfViewBatch::BuildTargetNames(record);
        EXPECT_EQ(c.targets, Strings(record.targetPathList));
    }
}

// Each case spoils a record that would otherwise pass, so the code and message belong to that
// change. For the Errors/File messages in this table the low byte of the code is the message
// number: 0x8112 goes with Errors/File/18, as 0x12 is 18.
TEST_F(ZfViewBatchTest, EveryRefusalPromptsWithItsMessageAndCode) {
    MakeExampleFolder();
    // Gives the last case a folder that holds a file, but not a raw one.
    Touch(m_dir.file("plain.txt"));
    struct Case {
        const char* name;
        std::function<void(zfBatchParameters&)> change;
        int result;
        std::string message;
    } const cases[] = {
        {"slash in prefix", [](zfBatchParameters& r) { r.usePrefix = true; r.prefix = " a/b"; }, 0x8000,
         "Errors/File/InvalidFileName[/ ]"},
        {"missing source folder", [this](zfBatchParameters& r) { r.sourceFolder = m_dir.file("none").c_str(); },
         0x8106, "Errors/File/6"},
        {"empty target", [](zfBatchParameters& r) { r.targetFolder = ""; }, 0x8000, "Errors/MakeFolder/InvalidName"},
        {"relative target that exists", [](zfBatchParameters& r) { r.targetFolder = "."; }, 0x8112, "Errors/File/18"},
        {"relative target that is missing", [](zfBatchParameters& r) { r.targetFolder = "no/such/folder"; }, 0x8112,
         "Errors/File/18"},
        {"no selected file", [](zfBatchParameters& r) { r.useSelectedPathList = true; }, 0x8000,
         "Messages/Batch/EmptyFile"},
        {"no raw file in the folder",
         [this](zfBatchParameters& r) { r.sourceFolder = m_dir.path().c_str(), r.includeSubFolders = false; }, 0x8000,
         "Messages/Batch/EmptyFile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the previous case's prompt would be counted again and the check for exactly
        // one would fail.
        m_recorder.Clear();
        zfBatchParameters record = FolderRecord();
        c.change(record);
        EXPECT_EQ(c.result, m_batch.ValidateAndPrepare(record));
        const std::vector<zftest::Record> prompts = Prompts();
        // Exactly one prompt also means that a missing relative target is refused without the
        // offer to create it.
        ASSERT_EQ(1u, prompts.size());
        EXPECT_EQ(c.message, prompts[0].message);
        EXPECT_EQ(zfPromptKindWarning | zfPromptOK, prompts[0].promptType);
        EXPECT_EQ(nullptr, prompts[0].document);
    }
}

TEST_F(ZfViewBatchTest, AnOpenSourceOrTargetRefusesTheRun) {
    MakeExampleFolder();
    // This name is one of the run's targets, so the overwrite question could come up here. The Yes
    // stands ready, yet the single prompt expected below shows that the open document refuses the
    // run without that question.
    Touch(m_target + "/img_0010.JPG");
    m_responder.Answer("Messages/Batch/OverWrite", zfPromptYes);
    // The second path differs from the file on disk in case only (IMG_0010.jpg, img_0010.JPG) and
    // must still count as the same target.
    const std::string open[] = {m_source + "/B/X.WJ2", m_target + "/IMG_0010.jpg"};
    for (const std::string& path : open) {
        SCOPED_TRACE(path);
        m_recorder.Clear();
        XpSharedPtr<ZfDocument> document = ZfGetDocumentManager()->CreateDocument(path.c_str(), true);
        ASSERT_NE(nullptr, document.get());
        zfBatchParameters record = FolderRecord();
        EXPECT_EQ(0x8107, m_batch.ValidateAndPrepare(record));
        const std::vector<zftest::Record> prompts = Prompts();
        ASSERT_EQ(1u, prompts.size());
        EXPECT_EQ("Messages/Batch/AlreadyOpened", prompts[0].message);
        // The document has to leave the manager before the next case, or the open source would
        // also refuse the run meant to test the open target.
        ASSERT_EQ(1, ZfGetDocumentManager()->RemoveDocument(document));
    }
}

TEST_F(ZfViewBatchTest, AMissingTargetFolderIsCreatedOnlyWhenTheUserSaysOK) {
    MakeExampleFolder();
    // Three levels are missing, so saying OK has to create the whole chain and not just the last
    // folder.
    const std::string deep = m_dir.file("new/a/b");
    // The order matters: Cancel runs first, while the folder is still missing. After the OK case
    // it exists and nothing would be asked.
    struct Case {
        int answer, result;
        bool created;
    } const cases[] = {{zfPromptCancel, 0x8000, false}, {zfPromptOK, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        m_recorder.Clear();
        zftest::PromptResponder responder;
        Notifications().AddObserver(&responder);
        responder.Answer("Warnings/MakeFolder/NotExists", c.answer);
        zfBatchParameters record = FolderRecord();
        record.targetFolder = deep.c_str();
        EXPECT_EQ(c.result, m_batch.ValidateAndPrepare(record));
        EXPECT_EQ(c.created, xptest::FileExists(deep));
        const std::vector<zftest::Record> prompts = Prompts();
        // Removed after the drain, so that it can answer until then, and before the ASSERT below,
        // whose early return would leave a pointer to a destroyed responder registered.
        EXPECT_EQ(zfObserverRemoved, Notifications().RemoveObserver(&responder));
        ASSERT_EQ(1u, prompts.size());
        EXPECT_EQ("Warnings/MakeFolder/NotExists[" + deep + "]", prompts[0].message);
        EXPECT_EQ(zfPromptKindWarning | zfPromptOK | zfPromptCancel, prompts[0].promptType);
    }
}

TEST_F(ZfViewBatchTest, ATargetFolderThatCannotBeMadeEndsWithTheCreationsCode) {
    MakeExampleFolder();
    // A file stands where the target folder should be.
    Touch(m_dir.file("occupied"));
    m_responder.Answer("Warnings/MakeFolder/NotExists", zfPromptOK);
    zfBatchParameters record = FolderRecord();
    record.targetFolder = m_dir.file("occupied").c_str();
    // The code comes from the failed creation, not the 0x8000 of a cancelled question; its low
    // byte 0x0A is the 10 in the message.
    EXPECT_EQ(0x810A, m_batch.ValidateAndPrepare(record));
    const std::vector<zftest::Record> prompts = Prompts();
    // The question comes first, then the error. A file at that path still counts as a missing
    // folder, so the user is asked before the creation fails.
    ASSERT_EQ(2u, prompts.size());
    EXPECT_EQ("Errors/File/10[" + m_dir.file("occupied") + "]", prompts[1].message);
    EXPECT_EQ(zfPromptKindWarning | zfPromptOK, prompts[1].promptType);
}

// A No drops the pair and leaves a gap in the numbers. In the first case S2 goes, S3 keeps
// P_00003.TIF, and Yes to all there covers P_00005.TIF unasked: four pairs remain after two
// questions. Cancel ends the whole run at the first question.
TEST_F(ZfViewBatchTest, ExistingTargetsAreAskedAboutUntilYesToAll) {
    for (int i = 1; i <= 5; ++i) Touch(m_source + "/S" + std::to_string(i) + ".wjx");
    // Targets 2, 3 and 5 exist (numbered before the check).
    for (int i : {2, 3, 5}) Touch(m_target + "/P_0000" + std::to_string(i) + ".TIF", "keep");
    struct Case {
        const char* name;
        // Each answer is keyed by a part of the message, here the target's name, so one case can
        // answer its files differently.
        std::vector<std::pair<std::string, int>> answers;
        int result;
        std::vector<std::string> sources, targets;
        size_t asked;
    } const cases[] = {
        {"No then Yes to all",
         {{"P_00002", zfPromptNo}, {"P_00003", zfPromptYesToAll}},
         0,
         {"S1.wjx", "S3.wjx", "S4.wjx", "S5.wjx"},
         {"P_00001.TIF", "P_00003.TIF", "P_00004.TIF", "P_00005.TIF"},
         2},
        {"Yes, No, No",
         {{"P_00002", zfPromptYes}, {"P_00003", zfPromptNo}, {"P_00005", zfPromptNo}},
         0,
         {"S1.wjx", "S2.wjx", "S4.wjx"},
         {"P_00001.TIF", "P_00002.TIF", "P_00004.TIF"},
         3},
        {"Cancel", {{"P_00002", zfPromptCancel}}, 0x8000, {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder.Clear();
        zftest::PromptResponder responder;
        Notifications().AddObserver(&responder);
        for (const auto& answer : c.answers) responder.Answer(answer.first, answer.second);
        zfBatchParameters record = FolderRecord(ZfExportParameters::kTypeTiff);
        record.usePrefix = true;
        record.prefix = "P_";
        EXPECT_EQ(c.result, m_batch.ValidateAndPrepare(record));
        const std::vector<zftest::Record> prompts = Prompts();
        EXPECT_EQ(zfObserverRemoved, Notifications().RemoveObserver(&responder));
        ASSERT_EQ(c.asked, prompts.size());
        EXPECT_EQ("Messages/Batch/OverWrite[P_00002.TIF]", prompts[0].message);
        EXPECT_EQ(zfPromptKindWarning | 30, prompts[0].promptType);
        // After a cancelled run the lists are not compared; only the code and the prompts count.
        if (c.result == 0) {
            EXPECT_EQ(c.sources, Strings(record.sourcePathList));
            EXPECT_EQ(c.targets, Strings(record.targetPathList));
        }
    }
    // Asking changed nothing on disk.
    EXPECT_EQ("keep", std::string(reinterpret_cast<const char*>(xptest::ReadFile(m_target + "/P_00002.TIF").data()), 4));

    // Every pair answered No leaves nothing to convert.
    m_recorder.Clear();
    zftest::PromptResponder responder;
    Notifications().AddObserver(&responder);
    responder.Answer("Messages/Batch/OverWrite", zfPromptNo);
    zfBatchParameters record = FolderRecord(ZfExportParameters::kTypeTiff);
    record.sourcePathList = Xp({m_source + "/S2.wjx"});
    record.useSelectedPathList = true;
    record.usePrefix = true;
    record.prefix = "P_0000";
    // S2 becomes P_000000001.TIF, which does not exist: a real file is asked.
    Touch(m_target + "/P_000000001.TIF");
    // The only pair is dropped, so the run ends with the same code and message as one that found
    // no raw file.
    EXPECT_EQ(0x8000, m_batch.ValidateAndPrepare(record));
    const std::vector<zftest::Record> prompts = Prompts();
    EXPECT_EQ(zfObserverRemoved, Notifications().RemoveObserver(&responder));
    ASSERT_EQ(2u, prompts.size());
    EXPECT_EQ("Messages/Batch/EmptyFile", prompts[1].message);
}

TEST_F(ZfViewBatchTest, SelectedFilesAreNamedRelativeToTheFolderTheyShare) {
    ASSERT_EQ(0, ::mkdir((m_source + "/x").c_str(), 0755));
    // The names x and xy share their first letter. Cutting the paths at the last common character
    // would give a folder ending in /x; the shared folder must end at a slash, one level up.
    ASSERT_EQ(0, ::mkdir((m_source + "/xy").c_str(), 0755));
    Touch(m_source + "/x/A.WJX");
    Touch(m_source + "/xy/A.WJX");
    Touch(m_source + "/x/B.wj2");
    // Selected along with raw files, this one must be dropped without a prompt or an error.
    Touch(m_source + "/x/C.jpg");
    struct Case {
        std::vector<std::string> selected;
        std::string folder;
        std::vector<std::string> sources, targets;
    } const cases[] = {
        // One folder: plain names, in the order of the selection.
        {{m_source + "/x/B.wj2", m_source + "/x/C.jpg", m_source + "/x/A.WJX"},
         m_source + "/x/",
         {"B.wj2", "A.WJX"},
         {"B.JPG", "A.JPG"}},
        // Two folders: same-named files stay apart.
        {{m_source + "/x/A.WJX", m_source + "/xy/A.WJX"},
         m_source + "/",
         {"x/A.WJX", "xy/A.WJX"},
         {"x/A.JPG", "xy/A.JPG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        zfBatchParameters record = FolderRecord();
        record.useSelectedPathList = true;
        // A selection sets the source folder itself, so this value must be overwritten by the
        // shared folder.
        record.sourceFolder = "ignored";
        // The selection's order is kept, not sorted: B.wj2 stays ahead of A.WJX, unlike files
        // found by listing a folder.
        record.sourcePathList = Xp(c.selected);
        ASSERT_EQ(0, m_batch.ValidateAndPrepare(record));
        EXPECT_EQ(c.folder, std::string(record.sourceFolder.c_str()));
        EXPECT_EQ(c.sources, Strings(record.sourcePathList));
        EXPECT_EQ(c.targets, Strings(record.targetPathList));
    }
}

// Named pipes (and links to them) are no sources: a batch would wait on
// them for ever.
TEST_F(ZfViewBatchTest, LinksAreListedAsFilesAndNeverEnteredAndPipesNotAtAll) {
    Touch(m_source + "/a.wjx");
    ASSERT_EQ(0, ::mkdir((m_source + "/sub").c_str(), 0755));
    Touch(m_source + "/sub/b.WJX");
    // This link points back to the source folder, so entering it would lead round in a circle.
    ASSERT_EQ(0, ::symlink(m_source.c_str(), (m_source + "/sub/loop").c_str()));
    ASSERT_EQ(0, ::symlink((m_source + "/a.wjx").c_str(), (m_source + "/sub/link.wjx").c_str()));
    ASSERT_EQ(0, ::mkfifo((m_source + "/sub/pipe.wjx").c_str(), 0600));
    // The name ends like a raw file and the link itself is no pipe, so it can be left out only by
    // looking at what it points to. The link to a.wjx stays in.
    ASSERT_EQ(0, ::symlink((m_source + "/sub/pipe.wjx").c_str(), (m_source + "/pipe-link.WJX").c_str()));

    std::vector<XpString> names;
    EXPECT_EQ(0, ZfViewBatch::EnumerateSources(m_source.c_str(), "", true, names));
    // Enumeration does not filter by extension: sub/loop is listed although it has none.
    EXPECT_EQ((std::vector<std::string>{"a.wjx", "sub/b.WJX", "sub/link.wjx", "sub/loop"}), Strings(names));

    zfBatchParameters record = FolderRecord();
    // Here the raw extension filter applies as well, which removes sub/loop and keeps the other
    // three.
    ASSERT_EQ(0, m_batch.ValidateAndPrepare(record));
    EXPECT_EQ((std::vector<std::string>{"a.wjx", "sub/b.WJX", "sub/link.wjx"}), Strings(record.sourcePathList));

    // A folder that cannot be enumerated reports the enumeration's code.
    names.clear();
    EXPECT_NE(0, ZfViewBatch::EnumerateSources(m_dir.file("none").c_str(), "", true, names));
    EXPECT_TRUE(names.empty());
}

} // namespace
