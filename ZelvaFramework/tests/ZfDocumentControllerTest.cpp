// Opening documents through the controller (the open limit, unsupported and
// unreadable files, the first-open hints), walking the history, the saved
// mark, activation, and documents released once they are removed.
#include <gtest/gtest.h>

#include "XpPathUtil.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfCommandTestKit.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfFrameworkTestKit.h"

namespace {

// Fixture for driving the document controller and manager, both reached through global accessors,
// so whatever a test opens stays registered there until TearDown removes it. Tests write image
// files into m_dir, open them through Open, and read the resulting notifications from the
// inherited m_recorder. Notifications arrive asynchronously, so a test drains or waits before it
// counts records, and clears the recorder first when earlier activity would blur the count.
class ZfDocumentControllerTest : public zftest::FrameworkTest {
protected:
    void TearDown() override {
        // Whatever a test left open goes, so the next one starts empty.
        for (XpSharedPtr<ZfDocument> d = Manager()->GetActiveDocument(); d.get() != nullptr;
             d = Manager()->GetActiveDocument()) {
            // The result of the removal is discarded, so the loop relies on each pass changing the
            // active document; a null active document is its only way out.
            d->GetCommandHistory()->Clear();
            (void)Manager()->RemoveDocument(d);
        }
        // The base teardown comes last so that the removals above still run with the fixture set
        // up.
        zftest::FrameworkTest::TearDown();
    }

    static ZfDocumentController* Controller() { return ZfGetDocumentController(); }
    static ZfDocumentManager* Manager() { return ZfGetDocumentManager(); }

    // Uses EXPECT because gtest's fatal assertions need a void function; a failed write is
    // reported, but the path is still returned.
    std::string Jpeg(const std::string& name) {
        const std::string path = m_dir.file(name);
        EXPECT_TRUE(zftest::WriteJpeg(path, zftest::JpegFixture()));
        return path;
    }

    // The local stands in when the caller passes no error pointer, so the controller is handed a
    // valid address every time.
    XpSharedPtr<ZfDocument> Open(const std::string& path, int* error = nullptr) {
        int ignored = 0;
        return Controller()->OpenDocument(path.c_str(), error ? error : &ignored);
    }

    // Destroyed after TearDown has run, so the directory object outlives the documents opened from
    // it.
    xptest::TempDir m_dir;
};

TEST_F(ZfDocumentControllerTest, ASixthDocumentIsRefusedWithOneWarning) {
    std::vector<XpSharedPtr<ZfDocument>> open;
    for (int i = 0; i < 5; ++i) {
        // Starts nonzero so that the check for 0 proves a successful open writes the code.
        int error = -1;
        open.push_back(Open(Jpeg("p" + std::to_string(i) + ".jpg"), &error));
        ASSERT_NE(nullptr, open.back().get()) << i;
        EXPECT_EQ(0, error);
        EXPECT_TRUE(ZfDocumentController::IsValidDocument(open.back()));
        EXPECT_EQ(open.back(), Manager()->GetActiveDocument());
    }
    // Drops what the five successful opens recorded, leaving the refusal's warning to be counted
    // alone.
    m_recorder.Clear();
    int error = 0;
    EXPECT_EQ(nullptr, Open(Jpeg("sixth.jpg"), &error).get());
    EXPECT_EQ(0x810D, error);
    EXPECT_EQ(5, Manager()->GetDocumentCount());
    ASSERT_TRUE(zftest::Drain(m_recorder, true));
    const std::vector<zftest::Record> warnings = m_recorder.Of(zfKindWarning, 10002);
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ("Warnings/DocumentRead/CantOpenMoreFiles[sixth.jpg,5]", warnings[0].message);
    EXPECT_EQ(nullptr, warnings[0].document);

    // Room again after one goes.
    ASSERT_EQ(1, Manager()->RemoveDocument(open[0]));
    // Reopens the very file that was refused: the count went from 5 to 4, so one more fits.
    EXPECT_NE(nullptr, Open(m_dir.file("sixth.jpg")).get());
}

TEST_F(ZfDocumentControllerTest, UnsupportedAndUnreadableFilesLeaveNothingBehind) {
    ASSERT_TRUE(xptest::WriteFile(m_dir.file("notes.txt"), {'x'}));
    // Neither file holds an image, but the .jpg name gets this one as far as a read error, while
    // notes.txt is turned down as unsupported.
    ASSERT_TRUE(xptest::WriteFile(m_dir.file("junk.jpg"), {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'}));
    struct Case {
        const char* name;
        // 0x810D is also the code for exceeding the open limit, so the message is what tells the
        // two refusals apart.
        int error;
        const char* message;
    } const cases[] = {
        {"notes.txt", 0x810D, "Errors/DocumentRead/NonSupportedFile[notes.txt]"},
        {"junk.jpg", 0x8602, "Errors/DocumentRead/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder.Clear();
        int error = 0;
        XpWeakPtr<ZfDocument> weak;
        {
            XpSharedPtr<ZfDocument> d = Open(m_dir.file(c.name), &error);
            EXPECT_EQ(nullptr, d.get());
        }
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(0, Manager()->GetDocumentCount());
        ASSERT_TRUE(zftest::Drain(m_recorder, true));
        const std::vector<zftest::Record> errors = m_recorder.Of(zfKindError, 10002);
        ASSERT_EQ(1u, errors.size());
        EXPECT_EQ(c.message, errors[0].message);
        // A failed open must not give the first-open hint either.
        EXPECT_EQ(0, m_recorder.Count(zfKindInformation, 10002));
        // The opener's transaction is gone: the next one made is the only
        // one the manager keeps.
        XpSharedPtr<ZfTransaction> probe =
            ZfGetApplication()->GetTransactionManager()->CreateTransaction(XpSharedPtr<ZfDocument>());
        // Relies on ids counting up from 1: if the probe got id 4, ids 1, 2 and 3 must all find
        // nothing.
        for (int id = 1; id < probe->GetId(); ++id)
            EXPECT_EQ(nullptr, ZfGetApplication()->GetTransactionManager()->FindTransaction(id).get()) << id;
        // Without this, the next case would find this probe among the lower ids and fail.
        ZfGetApplication()->GetTransactionManager()->RemoveTransaction(probe);
    }
}

TEST_F(ZfDocumentControllerTest, FirstOpenHintsForJpegAndTiffOnly) {
    // The upper-case extension checks that the type is recognised whatever the case of the name.
    ASSERT_TRUE(zftest::WriteTiff(m_dir.file("a.TIFF"), zftest::TiffFixture()));
    struct Case {
        std::string path;
        int type;
        const char* message;
        const char* signature;
    } const cases[] = {
        {Jpeg("a.jpg"), zfDocumentTypeJpeg, "Messages/DocumentRead/OpenJPEGFileAtFirst", "OpenJPEGFileAtFirst"},
        {m_dir.file("a.TIFF"), zfDocumentTypeTiff, "Messages/DocumentRead/OpenTIFFFileAtFirst", "OpenTIFFFileAtFirst"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        m_recorder.Clear();
        XpSharedPtr<ZfDocument> d = Open(c.path);
        ASSERT_NE(nullptr, d.get());
        EXPECT_EQ(c.type, d->GetType());
        ASSERT_TRUE(m_recorder.WaitFor(zfKindInformation, 10002, d.get()));
        // Indexing is valid only because the wait above has already seen a matching record.
        const zftest::Record hint = m_recorder.Of(zfKindInformation, 10002)[0];
        EXPECT_EQ(c.message, hint.message);
        EXPECT_EQ(c.signature, hint.signature);
        EXPECT_EQ("Messages/NotDisplayedAgain", hint.checkMessage);
    }
}

TEST_F(ZfDocumentControllerTest, HistoryWalksAreClampedAndTheSavedMarkIsPosted) {
    XpSharedPtr<ZfDocument> d = Open(Jpeg("h.jpg"));
    ASSERT_NE(nullptr, d.get());
    std::vector<XpSharedPtr<ZfCommand>> commands;
    for (int i = 0; i < 3; ++i) {
        commands.push_back(zftest::MakeCommand(10010 + i, i, d));
        ASSERT_EQ(0, d->GetCommandProcessor()->Execute(commands.back()));
    }
    EXPECT_EQ(0, Controller()->MultiUndo(d, 10));  // clamped to the 3 there are
    EXPECT_EQ(0, d->GetCommandHistory()->GetUndoCount());
    for (const XpSharedPtr<ZfCommand>& c : commands) EXPECT_EQ(1, zftest::AsTest(c).undone);
    EXPECT_EQ(0x8000, Controller()->Undo(d));  // nothing left
    // A walk of zero steps succeeds, unlike the single undo on an empty history just above.
    EXPECT_EQ(0, Controller()->MultiUndo(d, 0));

    // Redo starts with the command undone last, so two steps bring back commands 0 and 1 and leave
    // 2 waiting.
    EXPECT_EQ(0, Controller()->MultiRedo(d, 2));
    EXPECT_EQ(1, zftest::AsTest(commands[0]).redone);
    EXPECT_EQ(1, zftest::AsTest(commands[1]).redone);
    EXPECT_EQ(0, zftest::AsTest(commands[2]).redone);

    // A failing step does not end the walk; the last step's result is given.
    zftest::AsTest(commands[1]).undoResult = 0x8123;
    // The failed undo leaves commands[1] on top, so both steps hit it and commands[0] is never
    // reached.
    EXPECT_EQ(0x8123, Controller()->MultiUndo(d, 2));
    // One undo from the full walk plus two failed attempts makes 3.
    EXPECT_EQ(3, zftest::AsTest(commands[1]).undone);  // tried twice more, stays on top
    EXPECT_EQ(2, d->GetCommandHistory()->GetUndoCount());

    // Delivers the notifications from the walks before clearing, or they would be counted with the
    // one from MarkSaved.
    ASSERT_TRUE(zftest::Drain(m_recorder));
    m_recorder.Clear();
    Controller()->MarkSaved(d);
    ASSERT_TRUE(zftest::Drain(m_recorder));
    const std::vector<zftest::Record> changed = m_recorder.Of(zfKindInternal, zfNotifyHistoryChanged);
    ASSERT_EQ(1u, changed.size());
    EXPECT_EQ(nullptr, changed[0].payload);
    EXPECT_EQ(d.get(), changed[0].document);
    // Two commands can still be undone here, so unmodified means being at the saved mark, not
    // having an empty history.
    EXPECT_FALSE(d->GetCommandHistory()->IsModified());

    // A document that is not loaded is left alone.
    XpSharedPtr<ZfDocument> unread(new ZfDocument(zfDocumentTypeJpeg));
    // Returns 0, where a loaded document with nothing to undo gives 0x8000.
    EXPECT_EQ(0, Controller()->Undo(unread));
    EXPECT_EQ(0, Controller()->MultiRedo(unread, 3));
    EXPECT_NE(0, Controller()->StartReading(XpSharedPtr<ZfDocument>()));
}

TEST_F(ZfDocumentControllerTest, ActivatingTheFrontDocumentPostsNothing) {
    XpSharedPtr<ZfDocument> a = Open(Jpeg("a.jpg"));
    XpSharedPtr<ZfDocument> b = Open(Jpeg("b.jpg"));
    ASSERT_NE(nullptr, b.get());
    ASSERT_TRUE(zftest::Drain(m_recorder));
    m_recorder.Clear();
    // b was opened last, so it is already the active document.
    EXPECT_EQ(0, Controller()->ActivateDocument(b));
    EXPECT_EQ(0, Controller()->ActivateDocument(XpSharedPtr<ZfDocument>()));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    // Counted after draining, so a notification posted late would still be caught.
    EXPECT_EQ(0, m_recorder.Count(zfKindInternal, zfNotifyDocumentActivated));

    EXPECT_EQ(0, Controller()->ActivateDocument(a));
    EXPECT_EQ(a, Manager()->GetActiveDocument());
    ASSERT_TRUE(zftest::Drain(m_recorder));
    const std::vector<zftest::Record> activated = m_recorder.Of(zfKindInternal, zfNotifyDocumentActivated);
    ASSERT_EQ(1u, activated.size());
    EXPECT_EQ(a.get(), activated[0].document);
}

TEST_F(ZfDocumentControllerTest, RemovedDocumentsAreReleased) {
    const std::string path = Jpeg("r.jpg");
    std::vector<XpWeakPtr<ZfDocument>> weak;
    // Twenty opens pass the limit of five only because each document is removed before the next
    // open.
    for (int i = 0; i < 20; ++i) {
        XpSharedPtr<ZfDocument> d = Open(path);
        ASSERT_NE(nullptr, d.get()) << i;
        weak.push_back(XpWeakPtr<ZfDocument>(d));
        ASSERT_EQ(1, Manager()->RemoveDocument(d));
    }
    // Notifications about the documents hold them until delivered.
    ASSERT_TRUE(zftest::Drain(m_recorder));
    ASSERT_TRUE(zftest::Drain(m_recorder, true));
    // Promote yields null only once no strong reference is left, so a holder anywhere shows up
    // with the index of its document.
    for (size_t i = 0; i < weak.size(); ++i) EXPECT_EQ(nullptr, weak[i].Promote().get()) << i;
}

} // namespace
