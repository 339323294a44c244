// The file-system data source's file operations on real files in a private
// folder and a private Trash: the name-clash questions of copy and move,
// destinations, the one-folder Trash, the result codes of turning images, and
// the raw-only copy and paste of development parameters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "WJX.h"
#include "WjxBuilder.h"
#include "XpDevelopmentParameters.h"
#include "XpFileOperation.h"
#include "XpGnustepDaemons.h"
#include "XpImageIoWJX.h"
#include "XpTestSupport.h"
#include "ZbContentsTree.h"
#include "ZbFileOperations.h"
#include "ZbPasteboardType.h"
#include "ZbResult.h"
#include "ZbSettingsTestKit.h"

namespace {

// Runs the copy, move, trash, turn and parameter calls of ZbFileOperations on small files and
// checks both the returned code and what is then on disk. The fixture makes the folders src and
// dst inside a temporary folder, and its helpers turn a relative name into a path, a file URL or
// the file's text. Questions go to a responder whose answer a test sets beforehand and whose
// record keeps growing during the test. Development parameters travel through the pasteboard,
// which the helper reading a contrast also overwrites, so the order of those calls matters.
// Permission cases set the mode bits first and then make the call as an unprivileged user.
typedef std::vector<unsigned char> Bytes;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class ZbFileOperationsTest : public zbtest::BrowserTest {
protected:
    // The base class is set up first. A failed mkdir is a fatal failure here, and googletest then
    // skips the test body, so no test runs without its two folders.
    void SetUp() override {
        zbtest::BrowserTest::SetUp();
        ASSERT_EQ(0, mkdir(m_dir.file("src").c_str(), 0777));
        ASSERT_EQ(0, mkdir(m_dir.file("dst").c_str(), 0777));
    }

    std::string Path(const std::string& name) const { return m_dir.file(name); }
    // The name is joined on unescaped, so tests keep to plain characters. A final "/" in the name
    // is passed through, which is how a test chooses between "dst" and "dst/".
    XpString Url(const std::string& name) const { return XpString(("file://" + m_dir.file(name)).c_str()); }
    std::vector<XpString> Urls(const std::vector<std::string>& names) const {
        std::vector<XpString> urls;
        for (const std::string& name : names) urls.push_back(Url(name));
        return urls;
    }
    // The ASSERT leaves only this helper. After a failed write the failure is recorded, but the
    // calling test carries on.
    void Put(const std::string& name, const std::string& text) const {
        ASSERT_TRUE(xptest::WriteFile(Path(name), Text(text))) << name;
    }
    // A file that does not exist has to read as empty text, because the cancel rows below compare
    // an item that was never copied with "". An empty file and a missing one therefore look the
    // same here, and tests that care also check FileExists or the folder listing.
    std::string Get(const std::string& name) const {
        const Bytes bytes = xptest::ReadFile(Path(name));
        return std::string(bytes.begin(), bytes.end());
    }
    // The name may contain a subfolder, as in "album/c.jpg" for a folder that was trashed whole.
    std::string Trash(const std::string& name) const {
        const Bytes bytes = xptest::ReadFile(std::string(XpGetTrashFolder().c_str()) + "/" + name);
        return std::string(bytes.begin(), bytes.end());
    }
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. The path
    // comes back even when writing failed.
    std::string WriteWjx(const std::string& name) const {
        const std::string path = Path(name);
        EXPECT_TRUE(rawtest::WriteBytes(path, rawtest::BuildWjx(rawtest::WjxPlan::Default()).bytes));
        return path;
    }
    // A WJ2 developed from a fresh WJX with a contrast of its own.
    std::string WriteWj2(const std::string& name, float contrast) const {
        // The intermediate WJX sits beside the result under a longer name and is unlinked before
        // returning, so a later folder listing shows the WJ2 alone.
        const std::string source = WriteWjx(name + ".source.wjx");
        voxa_tavik::WJX raw;
        EXPECT_EQ(voxa_tavik::kRawOk, raw.Open(source.c_str()));
        // The settings are copied by value before Close, so the code below does not lean on the
        // pointer the reader handed out.
        voxa_tavik::Adjuster adjuster = *raw.GetCurrentAdjuster();
        raw.Close();
        adjuster.m_contrast = contrast;
        XpDevelopmentParameters parameters;
        // The changed settings are stored under their own colour mode and that mode is selected,
        // which makes them the current ones when the WJ2 is written.
        parameters.SetAdjuster(adjuster.GetColorMode(), adjuster);
        parameters.SelectColorMode(adjuster.GetColorMode());
        XpImageIoWJX io;
        EXPECT_EQ(0, io.WriteWj2(XpString(source.c_str()), &parameters, 1, 0, 0, XpString(Path(name).c_str()), nullptr,
                                 nullptr));
        EXPECT_EQ(0, unlink(source.c_str()));
        return Path(name);
    }
    // The contrast of a raw file's development settings, read through the
    // pasteboard as the browser copies them.
    float Contrast(const std::string& name) {
        // This replaces whatever development parameters the pasteboard held. Tests use that on
        // purpose to load the pasteboard, and the pasteboard server has to be running by then.
        EXPECT_EQ(0, ZbFileOperations::CopyDevelopmentParameters(Url(name)));
        XpDevelopmentParameters back;
        EXPECT_EQ(0, back.LoadFromPasteboard(ZmGetDevelopmentParametersPasteboardType()));
        // The value -99 stands for having no current adjuster, so a comparison with a real
        // contrast fails instead of a null pointer being followed.
        return back.GetCurrentAdjuster() ? back.GetCurrentAdjuster()->m_contrast : -99.0f;
    }

    xptest::TempDir m_dir;
};

// Each row copies or moves a, b and c while b and c are already taken in dst. Answering No or Yes
// leads to a question for each taken name, and Yes to all settles both with one. Cancel leaves
// even a uncopied although its name is free, which shows that the questions come before the first
// item is written. The call returns 0 in every row, Cancel included.
TEST_F(ZbFileOperationsTest, TakenNamesAreAskedAboutInListOrder) {
    struct Case {
        bool move;
        int answer;
        size_t prompts;
        const char* a;  // what dst/a, dst/b and dst/c hold afterwards
        const char* b;
        const char* c;
    };
    const Case cases[] = {
        {false, zfPromptNo, 2, "new a", "old b", "old c"},
        {false, zfPromptYes, 2, "new a", "new b", "new c"},
        {false, zfPromptYesToAll, 1, "new a", "new b", "new c"},
        {false, zfPromptCancel, 1, "", "old b", "old c"},
        {true, zfPromptNo, 2, "new a", "old b", "old c"},
        {true, zfPromptYesToAll, 1, "new a", "new b", "new c"},
        {true, zfPromptCancel, 1, "", "old b", "old c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.move ? "move, answer " : "copy, answer ") + std::to_string(c.answer));
        // Rows share the two folders, so each starts by rebuilding them. A previous move may have
        // emptied src, and dst may hold new texts. The result of unlink is ignored because the
        // file need not be there.
        for (const char* n : {"a", "b", "c"}) {
            Put(std::string("src/") + n, std::string("new ") + n);
            (void)unlink(Path(std::string("dst/") + n).c_str());
        }
        Put("dst/b", "old b");
        Put("dst/c", "old c");
        m_responder.SetDefaultAnswer(c.answer);
        // The responder's record is not cleared between rows, so the questions of this row are the
        // ones past this count.
        const size_t askedBefore = m_responder.Asked().size();

        const std::vector<XpString> urls = Urls({"src/a", "src/b", "src/c"});
        const int result = c.move ? ZbFileOperations::MoveContents(urls, Url("dst/"))
                                  : ZbFileOperations::CopyContents(urls, Url("dst/"));
        EXPECT_EQ(0, result);
        const std::vector<std::string> asked = m_responder.Asked();
        // This has to be fatal, since the lines below index into the new questions. With one
        // prompt, askedBefore + 1 would lie past the end.
        ASSERT_EQ(c.prompts, asked.size() - askedBefore);
        // The first question names the taken file by its display name.
        EXPECT_EQ("Errors/File/10[b]", asked[askedBefore]);
        if (c.prompts == 2) {
            EXPECT_EQ("Errors/File/10[c]", asked[askedBefore + 1]);
        }
        EXPECT_EQ(c.a, Get("dst/a"));
        EXPECT_EQ(c.b, Get("dst/b"));
        EXPECT_EQ(c.c, Get("dst/c"));
        // A moved item has left its folder; a kept one is still there.
        const std::string expected[] = {c.a, c.b, c.c};
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            // Whether an item moved is read from the text expected in dst. For a move answered No,
            // dst/a is to hold "new a", so src/a must be gone, while dst/b keeps "old b" and src/b
            // must remain. In the copy rows this is false for all three.
            const bool moved = c.move && expected[i] == std::string("new ") + names[i];
            EXPECT_EQ(!moved, xptest::FileExists(Path(std::string("src/") + names[i]))) << names[i];
        }
    }
}

TEST_F(ZbFileOperationsTest, DestinationsAreFoldersOnly) {
    Put("src/a.jpg", "a");
    // With Yes as the standing answer, a question about the item's own name would not protect it,
    // so the text has to survive because the item is left alone.
    m_responder.SetDefaultAnswer(zfPromptYes);
    // Into its own folder: the same item, untouched.
    EXPECT_EQ(0, ZbFileOperations::CopyContents(Urls({"src/a.jpg"}), Url("src/")));
    EXPECT_EQ(0, ZbFileOperations::MoveContents(Urls({"src/a.jpg"}), Url("src/")));
    EXPECT_EQ("a", Get("src/a.jpg"));
    // The listing must hold exactly one name, so a duplicate under another name would be noticed.
    EXPECT_EQ((std::vector<std::string>{"a.jpg"}), xptest::ListFolder(Path("src")));

    // A folder URL without its final "/" is that folder.
    EXPECT_EQ(0, ZbFileOperations::CopyContents(Urls({"src/a.jpg"}), Url("dst")));
    EXPECT_EQ("a", Get("dst/a.jpg"));
    EXPECT_EQ((std::vector<std::string>{"a.jpg"}), xptest::ListFolder(Path("dst")));

    // Anything else is refused, and nothing changes anywhere (the item is not
    // put beside it under a made-up name).
    Put("file", "f");
    // A missing path and a plain file are each tried with and without the final "/", so the slash
    // alone cannot make something count as a folder.
    for (const char* destination : {"missing", "missing/", "file", "file/"}) {
        EXPECT_EQ(ZB_E_COPY, ZbFileOperations::CopyContents(Urls({"src/a.jpg"}), Url(destination))) << destination;
        EXPECT_EQ(ZB_E_MOVE, ZbFileOperations::MoveContents(Urls({"src/a.jpg"}), Url(destination))) << destination;
    }
    EXPECT_EQ("a", Get("src/a.jpg"));
    EXPECT_EQ("f", Get("file"));
    EXPECT_EQ((std::vector<std::string>{"dst", "file", "src"}), xptest::ListFolder(m_dir.path()));
    EXPECT_EQ(ZB_E_COPY, ZbFileOperations::CopyContents(Urls({"src/a.jpg"}), XpString("file://")));

    // A folder item is copied under its own name.
    ASSERT_EQ(0, mkdir(Path("src/album").c_str(), 0777));
    Put("src/album/b.jpg", "b");
    // The final "/" on the item does not spill its contents into dst: b.jpg arrives as
    // dst/album/b.jpg.
    EXPECT_EQ(0, ZbFileOperations::CopyContents(Urls({"src/album/"}), Url("dst/")));
    EXPECT_EQ("b", Get("dst/album/b.jpg"));
}

TEST_F(ZbFileOperationsTest, AMoveThatCannotWriteItsDestinationChangesNothing) {
    Put("src/a.jpg", "a");
    ASSERT_EQ(0, chmod(Path("src/a.jpg").c_str(), 0666));
    // Another user needs search permission on this outer folder to reach src and dst at all.
    // Without it the move would fail before it ever met the write-protected destination.
    ASSERT_EQ(0, chmod(m_dir.path().c_str(), 0755));
    // Mode 0555 lets the folder be read and entered but no entry be created in it. Root is not
    // held back by these bits, hence the unprivileged call below.
    ASSERT_EQ(0, chmod(Path("dst").c_str(), 0555));
    const std::vector<XpString> urls = Urls({"src/a.jpg"});
    const XpString destination = Url("dst/");
    // The lambda maps the expected code to 0 and any other to 1, so the outer check still compares
    // with 0.
    EXPECT_EQ(0, xptest::RunAsUnprivileged([&] {
        return ZbFileOperations::MoveContents(urls, destination) == ZB_E_MOVE ? 0 : 1;
    }));
    EXPECT_EQ("a", Get("src/a.jpg"));
    EXPECT_TRUE(xptest::ListFolder(Path("dst")).empty());
}

TEST_F(ZbFileOperationsTest, TheTrashTakesItemsOfOneFolderOnly) {
    Put("src/a.jpg", "a1");
    EXPECT_EQ(0, ZbFileOperations::DeleteContents(Urls({"src/a.jpg"})));
    EXPECT_EQ("a1", Trash("a.jpg"));

    // A name already in the Trash: both kept, the newcomer numbered.
    Put("src/a.jpg", "a2");
    Put("src/b.jpg", "b");
    ASSERT_EQ(0, mkdir(Path("src/album").c_str(), 0777));
    Put("src/album/c.jpg", "c");
    EXPECT_EQ(0, ZbFileOperations::DeleteContents(Urls({"src/a.jpg", "src/b.jpg", "src/album/"})));
    EXPECT_EQ("a1", Trash("a.jpg"));
    // The number goes in front of the extension, so a.jpg becomes a.2.jpg and keeps its type.
    EXPECT_EQ("a2", Trash("a.2.jpg"));
    EXPECT_EQ("b", Trash("b.jpg"));
    EXPECT_EQ("c", Trash("album/c.jpg"));
    // The source folder is emptied but must itself stay, which the next line checks.
    EXPECT_TRUE(xptest::ListFolder(Path("src")).empty());
    EXPECT_TRUE(xptest::FileExists(Path("src")));

    // Items of two folders: refused before anything moves (taking every name
    // from the first folder would trash dst/x.jpg's namesake src/x.jpg).
    Put("src/x.jpg", "src x");
    Put("dst/x.jpg", "dst x");
    Put("dst/y.jpg", "y");
    // Both x.jpg files carry different texts, so the checks below would show which of the two had
    // been taken by mistake.
    EXPECT_EQ(ZB_E_TRASH, ZbFileOperations::DeleteContents(Urls({"src/x.jpg", "dst/x.jpg", "dst/y.jpg"})));
    EXPECT_EQ("src x", Get("src/x.jpg"));
    EXPECT_EQ("dst x", Get("dst/x.jpg"));
    EXPECT_EQ("y", Get("dst/y.jpg"));

    EXPECT_EQ(ZB_E_TRASH, ZbFileOperations::DeleteContents(Urls({"src/missing.jpg"})));
    // An empty list is a success with nothing to do, whereas a missing item is an error.
    EXPECT_EQ(0, ZbFileOperations::DeleteContents({}));
}

TEST_F(ZbFileOperationsTest, TurningImagesGivesTheBrowsersCodes) {
    zftest::JpegFixture jpeg;
    ASSERT_TRUE(zftest::WriteJpeg(Path("src/a.jpg"), jpeg));
    const Bytes before = xptest::ReadFile(Path("src/a.jpg"));
    // The last argument counts quarter turns. Four calls with 3 make twelve quarter turns, which
    // is three full circles, so the file has to end up byte for byte as it began.
    EXPECT_EQ(0, ZbFileOperations::RotateContents(Url("src/a.jpg"), zbFileJpeg, 3));
    const Bytes once = xptest::ReadFile(Path("src/a.jpg"));
    ASSERT_EQ(before.size(), once.size());
    // Equal size and at most four differing bytes mean that a small field was changed in place and
    // the image data was not encoded again. The lower bound proves that the call did something.
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i) changed += before[i] != once[i];
    EXPECT_GE(changed, 1);
    EXPECT_LE(changed, 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, ZbFileOperations::RotateContents(Url("src/a.jpg"), zbFileJpeg, 3));
    EXPECT_EQ(before, xptest::ReadFile(Path("src/a.jpg")));

    jpeg.exif = false;
    ASSERT_TRUE(zftest::WriteJpeg(Path("src/plain.jpg"), jpeg));
    // Three failures are kept apart from here on: a JPEG written without Exif has nothing to
    // change, a text file has no reader, and a file typed as JPEG with other bytes fails in
    // reading and keeps its bytes.
    EXPECT_EQ(ZB_E_NOTHING_TO_CHANGE, ZbFileOperations::RotateContents(Url("src/plain.jpg"), zbFileJpeg, 1));
    Put("src/notes.txt", "text");
    EXPECT_EQ(ZB_E_NO_IMAGE_READER, ZbFileOperations::RotateContents(Url("src/notes.txt"), zbFileOther, 1));
    Put("src/fake.jpg", "not a JPEG");
    EXPECT_EQ(ZB_E_IMAGE_IO, ZbFileOperations::RotateContents(Url("src/fake.jpg"), zbFileJpeg, 1));
    EXPECT_EQ("not a JPEG", Get("src/fake.jpg"));

    // A file the user may not write (read-only files do not exist here).
    ASSERT_EQ(0, chmod(m_dir.path().c_str(), 0755));
    // The umask may have trimmed the mode given to mkdir, so it is set outright. In a folder open
    // to all, the file could be replaced by a rename, so the refusal has to come from the file's
    // own 0444.
    ASSERT_EQ(0, chmod(Path("src").c_str(), 0777));
    ASSERT_EQ(0, chmod(Path("src/a.jpg").c_str(), 0444));
    const XpString url = Url("src/a.jpg");
    EXPECT_EQ(0, xptest::RunAsUnprivileged([&] {
        return ZbFileOperations::RotateContents(url, zbFileJpeg, 1) == ZB_E_NOT_ACCESSIBLE ? 0 : 1;
    }));
    EXPECT_EQ(before, xptest::ReadFile(Path("src/a.jpg")));

    // A developed raw file is turned by the raw reader.
    const std::string wj2 = WriteWj2("src/d.wj2", 0.5f);
    voxa_tavik::WJX raw;
    // Both readings start at -1. If neither were filled in, the check at the end would compare (-1
    // + 1) % 4 = 0 with -1 and fail.
    int turns = -1;
    ASSERT_EQ(voxa_tavik::kRawOk, raw.Open(wj2.c_str()));
    raw.GetOrientation(&turns);
    // The file is closed before the turn and opened again afterwards, so the second reading comes
    // from what was written to disk.
    raw.Close();
    EXPECT_EQ(0, ZbFileOperations::RotateContents(Url("src/d.wj2"), zbFileWj2, 1));
    int turned = -1;
    ASSERT_EQ(voxa_tavik::kRawOk, raw.Open(wj2.c_str()));
    raw.GetOrientation(&turned);
    raw.Close();
    // The remainder wraps the count, so an orientation of 3 turned once more gives 0.
    EXPECT_EQ((turns + 1) % 4, turned);
}

TEST_F(ZbFileOperationsTest, DevelopmentParametersTravelFromRawFilesIntoWj2FilesOnly) {
    // The server has to be up before the first call of Contrast, which copies to the pasteboard
    // and loads from it.
    ASSERT_TRUE(xptest::StartPasteboardServer());
    WriteWjx("src/a.wjx");
    const std::string wj2 = WriteWj2("src/b.wj2", 0.5f);
    zftest::JpegFixture jpeg;
    ASSERT_TRUE(zftest::WriteJpeg(Path("src/c.jpg"), jpeg));
    // Mode 0640 differs from what a newly created file gets under the common umask 022, so a WJ2
    // replaced without restoring its mode would be noticed.
    ASSERT_EQ(0, chmod(wj2.c_str(), 0640));
    const float wjxContrast = Contrast("src/a.wjx");
    // If both files had the same contrast, the paste at the end could not be told from no paste at
    // all.
    ASSERT_NE(0.5f, wjxContrast);
    ASSERT_FLOAT_EQ(0.5f, Contrast("src/b.wj2"));

    // From a JPEG: nothing, and the pasteboard keeps what it had.
    EXPECT_FLOAT_EQ(0.5f, Contrast("src/b.wj2"));
    // Copying from a JPEG returns 0 although nothing is copied, so only the pasteboard's unchanged
    // 0.5 shows what happened.
    EXPECT_EQ(0, ZbFileOperations::CopyDevelopmentParameters(Url("src/c.jpg")));
    XpDevelopmentParameters kept;
    ASSERT_EQ(0, kept.LoadFromPasteboard(ZmGetDevelopmentParametersPasteboardType()));
    ASSERT_NE(nullptr, kept.GetCurrentAdjuster());
    EXPECT_FLOAT_EQ(0.5f, kept.GetCurrentAdjuster()->m_contrast);

    // Into a JPEG or a WJX: untouched (a WJX is never rewritten as WJ2).
    const std::vector<std::string> listing = xptest::ListFolder(Path("src"));
    const Bytes jpegBytes = xptest::ReadFile(Path("src/c.jpg"));
    const Bytes wjxBytes = xptest::ReadFile(Path("src/a.wjx"));
    // The pasteboard still holds the WJ2's settings here, which differ from those of the WJX, so
    // there is something to paste and the bytes must stay the same regardless.
    EXPECT_EQ(0, ZbFileOperations::PasteDevelopmentParameters(Url("src/c.jpg")));
    EXPECT_EQ(0, ZbFileOperations::PasteDevelopmentParameters(Url("src/a.wjx")));
    EXPECT_EQ(jpegBytes, xptest::ReadFile(Path("src/c.jpg")));
    EXPECT_EQ(wjxBytes, xptest::ReadFile(Path("src/a.wjx")));

    // Into the WJ2: written again in place with the WJX's settings, its
    // permission bits kept, nothing else in the folder.
    (void)Contrast("src/a.wjx");
    EXPECT_EQ(0, ZbFileOperations::PasteDevelopmentParameters(Url("src/b.wj2")));
    // Contrast copies from the file anew, so the value comes from the rewritten WJ2 and not from
    // what the pasteboard held before.
    EXPECT_FLOAT_EQ(wjxContrast, Contrast("src/b.wj2"));
    EXPECT_EQ(0640u, xptest::FileMode(wj2));
    EXPECT_EQ(listing, xptest::ListFolder(Path("src")));
}

TEST_F(ZbFileOperationsTest, AddingAUrlAddsItsFoldersWhenThePathExists) {
    ZbContentsTree tree;
    // The tree gets only the root for file URLs. The folders src and album are then expected to
    // appear as a result of adding the file below them.
    ASSERT_EQ(0, tree.AddContents("file://", ""));
    ASSERT_EQ(0, mkdir(Path("src/album").c_str(), 0777));
    Put("src/album/a.jpg", "a");
    EXPECT_EQ(1, ZbFileOperations::AddContents(tree, Url("src/album/a.jpg")));
    EXPECT_EQ(1, tree.HasContents(Url("src/album/")));
    EXPECT_EQ(1, tree.HasContents(Url("src/")));
    // Adding the same URL again still answers 1, so the result tells that the path could be added
    // and not that a node is new.
    EXPECT_EQ(1, ZbFileOperations::AddContents(tree, Url("src/album/a.jpg")));
    EXPECT_EQ(0, ZbFileOperations::AddContents(tree, Url("src/album/missing.jpg")));
    EXPECT_EQ(0, tree.HasContents(Url("src/album/missing.jpg")));
    EXPECT_EQ(0, ZbFileOperations::AddContents(tree, XpString("http://example/a.jpg")));
}

} // namespace
