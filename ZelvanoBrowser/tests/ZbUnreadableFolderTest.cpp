// The message of a folder that may not be read names the folder, in the form
// the folder field shows it, as the other messages name their file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "XpResult.h"
#include "ZbContents.h"
#include "ZbContentsNotification.h"
#include "ZbRecordingCore.h"
#include "ZbRecordingView.h"
#include "ZbSettingsTestKit.h"
#include "ZfNotification.h"

namespace {

class ZbUnreadableFolder : public zbtest::BrowserTest {
protected:
    void SetUp() override {
        zbtest::BrowserTest::SetUp();
        m_view.reset(new zbtest::RecordingView(&m_core));
    }
    void TearDown() override {
        m_view.reset();
        zbtest::BrowserTest::TearDown();
    }

    // The messages of the error prompts the failed enumeration of the folder
    // posted.
    std::vector<std::string> MessagesFor(const XpSharedPtr<ZbContents>& folder) {
        m_recorder.Clear();
        m_view->OnContentsNotification(XpSharedPtr<ZbContentsNotification>(
            new ZbContentsNotification(zbNotifyEnumeration, zbEnumerationFailed, folder, XP_E_FILE_ACCESS)));
        EXPECT_TRUE(zftest::Drain(m_recorder));
        EXPECT_TRUE(zftest::Drain(m_recorder, true));
        std::vector<std::string> messages;
        for (const zftest::Record& prompt : m_recorder.Of(zfKindError, zfOperationBrowserFolderUnreadable))
            messages.push_back(prompt.message);
        return messages;
    }

    zbtest::RecordingCore m_core;
    std::unique_ptr<zbtest::RecordingView> m_view;
};

TEST_F(ZbUnreadableFolder, TheMessageNamesTheFolderAsTheFieldShowsIt) {
    const XpSharedPtr<ZbContents> root(new ZbContentsComposite("file:///", XpSharedPtr<ZbContents>()));
    const XpSharedPtr<ZbContents> photos(new ZbContentsComposite("photos/", root));
    struct Case {
        XpSharedPtr<ZbContents> folder;
        std::string shown;
    } const cases[] = {
        {XpSharedPtr<ZbContents>(new ZbContentsComposite("locked/", photos)), "/photos/locked"},
        // A colon and a per cent sign are the folder's own characters.
        {XpSharedPtr<ZbContents>(new ZbContentsComposite("Trip 12:30 %s/", photos)), "/photos/Trip 12:30 %s"},
        {root, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(std::vector<std::string>{"Errors/MakeFolder/CantAccessNamed[" + c.shown + "]"},
                  MessagesFor(c.folder));
    }
}

} // namespace
