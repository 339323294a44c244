// Sending an image to a registered application: a tag without a
// registration does nothing, an application that cannot be found is
// reported before anything is exported, the exported file reaches a desktop
// entry's program as one argument, and an export the program cannot take
// goes to the Trash.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "XpAutoreleasePool.h"
#include "XpPathUtil.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfConfiguration.h"
#include "ZfExportParameters.h"
#include "ZfFrameworkTestKit.h"
#include "ZmDocument.h"
#include "ZmDocumentController.h"
#include "ZmCommandTags.h"
#include "ZmTestKit.h"
#include "ZmUIPlugCallbacks.h"

namespace {

using zmtest::Ns;

std::string Text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The names in a folder that begin with "EXP".
std::vector<std::string> Exported(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : xptest::ListFolder(folder))
        if (name.compare(0, 3, "EXP") == 0) names.push_back(name);
    return names;
}

class ZmDocumentSendToGui : public ::testing::Test {
protected:
    void SetUp() override {
        NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
        [defaults setBool:YES forKey:@"CheckFlags OpenJPEGFileAtFirst"];
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
        static bool loaded = false;
        if (!loaded) {
            ASSERT_NE(nil, zmtest::LoadMainLayout());
            [[NSDocumentController sharedDocumentController] awakeFromNib];
            loaded = true;
        }
        ASSERT_NE(nullptr, ZfGetApplication());
        ZfGetApplication()->Connect(nullptr, nullptr, nullptr);
        ZfGetNotificationManager()->AddObserver(&m_recorder);
        ZfGetNotificationManager()->AddObserver(&m_responder);
        m_observing = true;
        m_temporary = XpGetSpecialFolder(kXpFolderTemporary, false).c_str();
        ASSERT_FALSE(m_temporary.empty());
        const char* data = std::getenv("XDG_DATA_HOME");
        ASSERT_NE(nullptr, data);
        m_applications = std::string(data) + "/applications";
        m_trash = std::string(data) + "/Trash/files";
        (void)mkdir(m_applications.c_str(), 0755);
        ZfGetApplication()->GetConfiguration()->ClearRegisteredApplications();
    }

    void TearDown() override {
        if (!m_observing) return;
        NSArray* open = [[[[NSDocumentController sharedDocumentController] documents] copy] autorelease];
        for (NSUInteger i = 0; i < [open count]; ++i) [[open objectAtIndex:i] close];
        zmtest::DrainEvents();
        ZfGetApplication()->GetConfiguration()->ClearRegisteredApplications();
        ASSERT_TRUE(zftest::Drain(m_recorder));
        ASSERT_TRUE(zftest::Drain(m_recorder, true));
        (void)ZfGetNotificationManager()->RemoveObserver(&m_responder);
        (void)ZfGetNotificationManager()->RemoveObserver(&m_recorder);
        ZfGetApplication()->Connect(&ZmPostNotificationCallback, &ZmUpdateUICallback,
                                    static_cast<void*>([NSApp delegate]));
    }

    ZmDocument* OpenJpeg() {
        zftest::JpegFixture fixture;
        fixture.width = 64;
        fixture.height = 48;
        const std::string path = m_dir.file("a.jpg");
        EXPECT_TRUE(zftest::WriteJpeg(path, fixture));
        id document = [[NSDocumentController sharedDocumentController] openDocumentWithContentsOfFile:Ns(path)
                                                                                              display:YES];
        zmtest::DrainEvents();
        return [document isKindOfClass:[ZmDocument class]] ? document : nil;
    }

    // A desktop entry "<name>.desktop" in the user's applications folder
    // whose program is `exec`; registered as a JPEG target.
    void Register(const std::string& name, const std::string& exec) {
        if (!exec.empty()) {
            const std::string entry = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n";
            ASSERT_TRUE(xptest::WriteFile(m_applications + "/" + name + ".desktop",
                                          std::vector<unsigned char>(entry.begin(), entry.end())));
        }
        ZfExportParameters registration;
        registration.SetName(XpString(name.c_str()));
        registration.SetPath(XpString(("/elsewhere/" + name + ".desktop").c_str()));
        registration.SetType(ZfExportParameters::kTypeJpeg);
        registration.SetQuality(2);
        ASSERT_GE(ZfGetApplication()->GetConfiguration()->AddRegisteredApplication(registration), 0);
    }

    static void SendTo(ZmDocument* document, int tag) {
        NSMenuItem* item = [[[NSMenuItem alloc] initWithTitle:@"Send" action:NULL keyEquivalent:@""] autorelease];
        [item setTag:tag];
        [document receiveToolSendToRegisteredApplication:item];
    }

    bool Warned(const char* key, const char* name) {
        const std::string text = ZfFormatString(key, name).c_str();
        return m_recorder.WaitUntil([&](const std::vector<zftest::Record>& records) {
            for (const zftest::Record& r : records)
                if (r.kind == zfKindWarning && r.code == 10003 && r.message == text) return true;
            return false;
        });
    }

    zftest::RecordingObserver m_recorder;
    zftest::PromptResponder m_responder;
    bool m_observing = false;
    xptest::TempDir m_dir;
    std::string m_temporary;
    std::string m_applications;
    std::string m_trash;
};

TEST_F(ZmDocumentSendToGui, ATagBeyondTheRegistrationsAndAnApplicationNotFoundExportNothing) {
    ZmDocument* document = OpenJpeg();
    ASSERT_NE(nil, document);
    Register("missing", "");
    SendTo(document, 605);
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_TRUE(m_recorder.Of(zfKindWarning, 10003).empty());
    EXPECT_TRUE(Exported(m_temporary).empty());

    SendTo(document, 604);
    EXPECT_TRUE(Warned("Warnings/RegisteredApplication/CantFindApplication", "missing"));
    EXPECT_TRUE(Exported(m_temporary).empty());
}

TEST_F(ZmDocumentSendToGui, TheExportedFileReachesTheProgramAsOneArgument) {
    ZmDocument* document = OpenJpeg();
    ASSERT_NE(nil, document);
    // The program records its arguments, one per line, then renames the
    // record into place.
    const std::string record = m_dir.file("record");
    const std::string script = m_dir.file("recorder.sh");
    const std::string body = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record + ".part' && mv '" + record +
                             ".part' '" + record + "'\n";
    ASSERT_TRUE(xptest::WriteFile(script, std::vector<unsigned char>(body.begin(), body.end())));
    ASSERT_EQ(0, chmod(script.c_str(), 0755));
    Register("recorder", script + " %f");

    SendTo(document, 604);
    ASSERT_TRUE(zmtest::RunUntil([&] { return xptest::FileExists(record); }));
    const std::vector<std::string> exported = Exported(m_temporary);
    ASSERT_EQ(1u, exported.size());
    const std::string path = m_temporary + "/" + exported[0];
    EXPECT_EQ("1\n" + path + "\n", Text(xptest::ReadFile(record)));
    const std::vector<unsigned char> bytes = xptest::ReadFile(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(0xFF, bytes[0]);
    EXPECT_EQ(0xD8, bytes[1]);
    EXPECT_TRUE(m_recorder.Of(zfKindWarning, 10003).empty());
    (void)std::remove(path.c_str());
}

TEST_F(ZmDocumentSendToGui, AnExportTheProgramCannotTakeGoesToTheTrash) {
    ZmDocument* document = OpenJpeg();
    ASSERT_NE(nil, document);
    Register("broken", m_dir.file("no-such-program") + " %f");
    SendTo(document, 604);
    EXPECT_TRUE(Warned("Warnings/RegisteredApplication/CantLaunchApplication", "broken"));
    EXPECT_TRUE(Exported(m_temporary).empty());
    EXPECT_EQ(1u, Exported(m_trash).size());
}

// With five applications registered the Tool menu offers five Send To
// items, and each one, chosen in the menu with the image window in front,
// sends the image to its own application; the image window answers all five
// commands (it answered only the first three).
TEST_F(ZmDocumentSendToGui, EachOfTheFiveSendToItemsSendsToItsOwnApplication) {
    ZmDocument* document = OpenJpeg();
    ASSERT_NE(nil, document);
    NSWindow* window = [[[document windowControllers] objectAtIndex:0] window];
    [window makeKeyAndOrderFront:nil];
    [window makeMainWindow];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [window isKeyWindow] && [window isMainWindow]; }));
    // Each program appends its own name and its argument to one record.
    const std::string record = m_dir.file("record");
    constexpr int kApplications = 5;
    for (int i = 1; i <= kApplications; ++i) {
        const std::string name = "target" + std::to_string(i);
        const std::string script = m_dir.file(name + ".sh");
        const std::string body = "#!/bin/sh\nprintf '" + name + " %s\\n' \"$1\" >> '" + record + "'\n";
        ASSERT_TRUE(xptest::WriteFile(script, std::vector<unsigned char>(body.begin(), body.end())));
        ASSERT_EQ(0, chmod(script.c_str(), 0755));
        Register(name, script + " %f");
    }
    [static_cast<ApplicationController*>([NSApp delegate]) _updateMenuBar];
    NSMenu* tools = [[[NSApp mainMenu] itemWithTag:kTagToolMenu] submenu];
    ASSERT_NE(nil, tools);

    for (int i = 0; i < kApplications; ++i) {
        SCOPED_TRACE("item " + std::to_string(i + 1));
        const NSInteger index = [tools indexOfItemWithTag:kTagSendToFirst + i];
        ASSERT_GE(index, 0);
        NSMenuItem* item = [tools itemAtIndex:index];
        // The menu offers it: its action reaches the image's document,
        // which enables it.
        id target = [NSApp targetForAction:[item action] to:[item target] from:item];
        EXPECT_EQ(document, target);
        EXPECT_TRUE([target respondsToSelector:@selector(validateMenuItem:)] && [target validateMenuItem:item]);
        // The image window answers the command, as it answers the ones the
        // toolbar has buttons for (the document controller asks its front
        // document).
        BOOL enabled = YES;
        BOOL checked = NO;
        EXPECT_TRUE([static_cast<ZmDocumentController*>([NSDocumentController sharedDocumentController])
            _validateCommandUI:item
                           tag:kTagSendToFirst + i
                     isEnabled:&enabled
                     isChecked:&checked]);
        EXPECT_TRUE(enabled);
        // Chosen, it reaches its own program with the exported file.
        const std::vector<unsigned char> before = xptest::ReadFile(record);
        [tools performActionForItemAtIndex:index];
        ASSERT_TRUE(zmtest::RunUntil([&] { return xptest::ReadFile(record).size() > before.size(); }));
        const std::string added = Text(xptest::ReadFile(record)).substr(before.size());
        const std::string expected = "target" + std::to_string(i + 1) + " " + m_temporary + "/EXP";
        EXPECT_EQ(expected, added.substr(0, expected.size())) << added;
    }
    EXPECT_TRUE(m_recorder.Of(zfKindWarning, 10003).empty());
    for (const std::string& name : Exported(m_temporary)) (void)std::remove((m_temporary + "/" + name).c_str());
}

} // namespace
