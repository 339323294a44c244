// Where File > Open's panel starts: in the folder of the file opened last,
// also after the program was started again, else in the folder the browser
// shows; never in the folder the program happened to be started from.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ApplicationController.h"
#include "BrowserController.h"
#include "XpFileOperation.h"
#include "XpLeakCheck.h"
#include "XpTestSupport.h"
#include "ZmCommandTags.h"
#include "ZmDocument.h"
#include "ZmTestKit.h"

namespace {

// The environment variable that names the file the first start opens, and
// the line the second start writes.
const char kFileToOpen[] = "ZM_TEST_OPEN_PANEL_FILE";
const char kStartsIn[] = "the open panel starts in: ";

// The main menu's item of the tag, in any of its menus; nil when none.
NSMenuItem* MenuItemWithTag(NSMenu* menu, int tag) {
    NSArray* items = [menu itemArray];
    for (NSUInteger i = 0; i < [items count]; ++i) {
        NSMenuItem* item = [items objectAtIndex:i];
        if ([item tag] == tag) return item;
        if (NSMenuItem* found = [item hasSubmenu] ? MenuItemWithTag([item submenu], tag) : nil) return found;
    }
    return nil;
}

class OpenPanelFolderGui : public zmtest::DocumentGuiTest {
protected:
    ApplicationController* Application() { return static_cast<ApplicationController*>(ApplicationDelegate()); }

    // Runs File > Open as its menu item sends it and answers the folder its
    // panel shows once it runs; the panel is cancelled. "" when no panel ran.
    static std::string OpenPanelFolder() {
        NSMenuItem* open = MenuItemWithTag([NSApp mainMenu], kTagFileOpen);
        EXPECT_NE(nil, open);
        if (open == nil) return std::string();
        std::string shown;
        zmtest::PerformWhen cancel([] { return [[NSApp modalWindow] isKindOfClass:[NSOpenPanel class]]; }, [&] {
            NSString* directory = [static_cast<NSOpenPanel*>([NSApp modalWindow]) directory];
            shown = directory != nil ? [directory UTF8String] : "(none)";
            zmtest::StopModal(NSCancelButton);
        });
        zmtest::ModalGuard guard;
        [NSApp sendAction:[open action] to:[open target] from:open];
        EXPECT_TRUE(cancel.Acted());
        EXPECT_FALSE(guard.Fired());
        return shown;
    }

    // Opens the file as the browser or the panel opens one, then closes it.
    ::testing::AssertionResult OpenAndClose(const std::string& path) {
        ZmDocument* document = Open(path);
        if (document == nil) return ::testing::AssertionFailure() << path << " did not open";
        zmtest::CloseAllDocuments();
        return ::testing::AssertionSuccess();
    }

    // A folder of the scratch folder holding a JPEG; answers the JPEG's path.
    std::string FolderWithJpeg(const std::string& folder) {
        EXPECT_EQ(0, XpCreateFolder(m_dir.file(folder).c_str()));
        return Jpeg(folder + "/a.jpg");
    }
};

// In one run: the browser's folder while no file opened earlier is at hand
// (the folder of the last one has gone), then the folder of the file opened
// last, wherever the browser stands.
TEST_F(OpenPanelFolderGui, StartsInTheLastOpenedFilesFolderElseInTheBrowsersFolder) {
    [Application() openBrowser];
    BrowserController* browser = [Application() browserController];
    ASSERT_NE(nil, browser);
    const std::string browsed = m_dir.file("browsed");
    ASSERT_EQ(0, XpCreateFolder(browsed.c_str()));
    ASSERT_TRUE([browser showFolderAtPath:zmtest::Ns(browsed)]);

    const std::string gone = FolderWithJpeg("gone");
    ASSERT_TRUE(OpenAndClose(gone));
    ASSERT_EQ(0, ::unlink(gone.c_str()));
    ASSERT_EQ(0, ::rmdir(m_dir.file("gone").c_str()));
    EXPECT_EQ(browsed, OpenPanelFolder()) << "the folder of the last file opened has gone";

    const std::string shot = FolderWithJpeg("shots");
    ASSERT_TRUE(OpenAndClose(shot));
    EXPECT_EQ(m_dir.file("shots"), OpenPanelFolder());
    // Still there when the browser has moved on, and a second time.
    ASSERT_TRUE([browser showFolderAtPath:zmtest::Ns(m_dir.path())]);
    EXPECT_EQ(m_dir.file("shots"), OpenPanelFolder());
    EXPECT_EQ(m_dir.file("shots"), OpenPanelFolder());
}

// Across starts, each in a process of its own: the first opens a file and
// ends; the second's open panel starts in that file's folder.
TEST_F(OpenPanelFolderGui, TheLastOpenedFilesFolderIsKeptForTheNextStart) {
    const std::string shot = FolderWithJpeg("kept");
    {
        xptest::ScopedEnv file(kFileToOpen, shot.c_str());
        const xptest::ChildRun first =
            xptest::RunDisabledTestInChild("OpenPanelFolderGui.DISABLED_FirstStartOpensTheFileNamed");
        ASSERT_NE(std::string::npos, first.output.find("[  PASSED  ] 1 test.")) << first.output;
    }
    const xptest::ChildRun second =
        xptest::RunDisabledTestInChild("OpenPanelFolderGui.DISABLED_SecondStartShowsWhereTheOpenPanelStarts");
    ASSERT_NE(std::string::npos, second.output.find("[  PASSED  ] 1 test.")) << second.output;
    EXPECT_NE(std::string::npos, second.output.find(kStartsIn + m_dir.file("kept") + "\n")) << second.output;
}

TEST_F(OpenPanelFolderGui, DISABLED_FirstStartOpensTheFileNamed) {
    const char* path = std::getenv(kFileToOpen);
    ASSERT_NE(nullptr, path);
    ASSERT_TRUE(OpenAndClose(path));
}

TEST_F(OpenPanelFolderGui, DISABLED_SecondStartShowsWhereTheOpenPanelStarts) {
    const std::string folder = OpenPanelFolder();
    std::printf("%s%s\n", kStartsIn, folder.c_str());
    std::fflush(stdout);
}

} // namespace
