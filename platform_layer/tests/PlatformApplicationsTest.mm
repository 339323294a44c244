// Application folders, the locator, desktop entries (their Exec line with
// its quoting and field codes) and files opened with a desktop entry or the
// default application, checked through a helper program that records the
// arguments it gets.
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "PlatformApplications.h"
#include "PlatformPaths.h"
#include "PlatformTestPaths.h"
#include "XpTestApplication.h"
#include "XpTestSupport.h"

using platform_layer::ApplicationResult;

namespace {

// Spaces, quotes, a ';' and a non-ASCII name: all one argument.
const std::string kAwkwardName = "my \"best\" shot; rm -rf x 'é'.jpg";

TEST(PlatformDesktopExec, QuotingAndFieldCodesGiveTheArgumentVector) {
    const std::string p = "/photos/" + kAwkwardName;
    struct Case {
        const char* exec;
        std::vector<std::string> argv;
    } const cases[] = {
        {"viewer %f", {"viewer", p}},
        {"viewer %i --new %U", {"viewer", "--new", p}},
        {"viewer", {"viewer", p}},
        {"viewer --file=%u", {"viewer", "--file=" + p}},
        {"\"/opt/my viewer/bin/v\" \"--title=a b\" %F", {"/opt/my viewer/bin/v", "--title=a b", p}},
        {"v \"say \\\"hi\\\" \\$HOME \\\\ \\`x\\`\" %f", {"v", "say \"hi\" $HOME \\ `x`", p}},
        {"v 100%% %c %k %%u", {"v", "100%", "%u", p}},
        {"v % x\t%f", {"v", "x", p}},
        {"v \"\" %f", {"v", "", p}},
        {"v a\\ b %f", {"v", "a b", p}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv;
        ASSERT_TRUE(platform_layer::DesktopExecArguments(c.exec, p, &argv)) << c.exec;
        EXPECT_EQ(c.argv, argv) << c.exec;
    }

    // No program, an unterminated quote, or a program that would be the file
    // itself (running the opened file) are refused.
    for (const char* bad : {"", "   ", "%i", "\"viewer %f", "%f", "%u --x", "\"%F\""}) {
        std::vector<std::string> argv = {"untouched"};
        EXPECT_FALSE(platform_layer::DesktopExecArguments(bad, p, &argv)) << bad;
        EXPECT_EQ(std::vector<std::string>{"untouched"}, argv) << bad;
    }
}

TEST(PlatformDesktopExec, ExecComesFromTheDesktopEntryGroup) {
    xptest::TempDir dir;
    const std::string entry = dir.file("viewer.desktop");
    ASSERT_TRUE(xptest::WriteFile(entry, [] {
        const std::string text = "# a comment\n"
                                 "[Desktop Action New]\n"
                                 "Exec=wrong --action\n"
                                 "[Desktop Entry]\n"
                                 "Name=Viewer\n"
                                 "Exec[de]=wrong --localised\n"
                                 "Exec = view\\sit --path=C:\\\\x %f\r\n"
                                 "Exec=wrong --second\n";
        return std::vector<unsigned char>(text.begin(), text.end());
    }()));
    std::string exec;
    ASSERT_TRUE(platform_layer::ReadDesktopEntryExec(entry, &exec));
    EXPECT_EQ("view it --path=C:\\x %f", exec);
    std::string name;
    ASSERT_TRUE(platform_layer::ReadDesktopEntryValue(entry, "Name", &name));
    EXPECT_EQ("Viewer", name);

    const std::string noExec = dir.file("none.desktop");
    const std::string text = "[Desktop Entry]\nName=None\n[Other]\nExec=x\n";
    ASSERT_TRUE(xptest::WriteFile(noExec, std::vector<unsigned char>(text.begin(), text.end())));
    EXPECT_FALSE(platform_layer::ReadDesktopEntryExec(noExec, &exec));
    EXPECT_FALSE(platform_layer::ReadDesktopEntryExec(dir.file("missing.desktop"), &exec));
}

// A private applications folder with desktop entries that start the
// recording helper, which writes what it got into a FIFO.
class PlatformOpenWith : public ::testing::Test {
protected:
    void SetUp() override {
        m_apps = platform_layer::DataHomeFolder() + "/applications";
        mkdir(m_apps.c_str(), 0700);
        m_fifo = m_dir.file("record");
        ASSERT_EQ(0, mkfifo(m_fifo.c_str(), 0600));
        m_record.reset(new xptest::ScopedEnv("PL_ARGV_RECORD", m_fifo.c_str()));
        // Opened first and without blocking: the helper's open then finds a
        // reader, and the test's wait below has a guard.
        m_reader = open(m_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(m_reader, 0);
    }
    void TearDown() override {
        if (m_reader >= 0) close(m_reader);
    }

    std::string AddEntry(const std::string& name, const std::string& body) {
        const std::string path = m_apps + "/" + name;
        EXPECT_TRUE(xptest::WriteFile(path, std::vector<unsigned char>(body.begin(), body.end())));
        return path;
    }

    // The arguments the helper recorded (it closes the FIFO when done).
    std::vector<std::string> Recorded() {
        std::string bytes;
        bool heard = false;
        for (;;) {
            struct pollfd pfd = {m_reader, POLLIN, 0};
            const int ready = poll(&pfd, 1, int(xptest::kGuardSeconds * 1000));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;  // guard: the helper never wrote
            char buffer[4096];
            const ssize_t n = read(m_reader, buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, size_t(n));
                heard = true;
            } else if (n == 0 && heard) {
                break;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                break;
            }
        }
        std::vector<std::string> args;
        size_t start = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\0') {
                args.push_back(bytes.substr(start, i - start));
                start = i + 1;
            }
        }
        return args;
    }

    xptest::TempDir m_dir;
    std::string m_apps, m_fifo;
    std::unique_ptr<xptest::ScopedEnv> m_record;
    int m_reader = -1;
};

TEST_F(PlatformOpenWith, DesktopEntryGetsThePathAsOneArgument) {
    const std::string entry =
        AddEntry("pl-recorder.desktop", std::string("[Desktop Entry]\nType=Application\nExec=\"") +
                                            PL_ARGV_RECORDER + "\" --icon=%i %i \"--name=%c\" %f\n");
    ASSERT_EQ(entry, platform_layer::FindApplication("pl-recorder.desktop"));
    ASSERT_EQ(entry, platform_layer::FindApplication("pl-recorder"));
    const std::string file = m_dir.file(kAwkwardName);
    EXPECT_EQ(platform_layer::kApplicationOk, platform_layer::OpenFileWithApplication(file, entry));
    EXPECT_EQ((std::vector<std::string>{"--icon=", "--name=", file}), Recorded());
}

TEST_F(PlatformOpenWith, DefaultApplicationGetsThePathAsItsOwnArgument) {
    // xdg-open, as found in PATH, is the recorder here.
    xptest::TempDir bin;
    ASSERT_EQ(0, symlink(PL_ARGV_RECORDER, bin.file("xdg-open").c_str()));
    const char* path = getenv("PATH");
    xptest::ScopedEnv searchPath("PATH", (bin.path() + ":" + (path ? path : "")).c_str());
    const std::string file = m_dir.file(kAwkwardName);
    EXPECT_EQ(platform_layer::kApplicationOk, platform_layer::OpenFileWithDefaultApplication(file));
    EXPECT_EQ(std::vector<std::string>{file}, Recorded());
    // A relative path that looks like an option stays a path.
    EXPECT_EQ(platform_layer::kApplicationOk, platform_layer::OpenFileWithDefaultApplication("-help.html"));
    EXPECT_EQ(std::vector<std::string>{"./-help.html"}, Recorded());
}

TEST_F(PlatformOpenWith, WhatCannotBeOpenedSaysWhy) {
    const std::string file = m_dir.file("a.jpg");
    EXPECT_EQ(platform_layer::kApplicationNotFound,
              platform_layer::OpenFileWithApplication(file, m_apps + "/missing.desktop"));
    EXPECT_EQ(platform_layer::kApplicationNotFound, platform_layer::OpenFileWithApplication(file, "/bin/sh"));
    const std::string noExec = AddEntry("no-exec.desktop", "[Desktop Entry]\nName=x\n");
    EXPECT_EQ(platform_layer::kApplicationBadEntry, platform_layer::OpenFileWithApplication(file, noExec));
    const std::string selfRun = AddEntry("self.desktop", "[Desktop Entry]\nExec=%f\n");
    EXPECT_EQ(platform_layer::kApplicationBadEntry, platform_layer::OpenFileWithApplication(file, selfRun));
    const std::string gone = AddEntry("gone.desktop", "[Desktop Entry]\nExec=/nonexistent/viewer %f\n");
    EXPECT_EQ(platform_layer::kApplicationLaunchFailed, platform_layer::OpenFileWithApplication(file, gone));
}

TEST(PlatformLocator, FindsBundlesAndEntriesAndNothingElse) {
    // The user's GNUstep Applications folder of the private home.
    NSArray* user = NSSearchPathForDirectoriesInDomains(NSApplicationDirectory, NSUserDomainMask, YES);
    ASSERT_GT([user count], 0u);
    const std::string userApps = [[user objectAtIndex:0] fileSystemRepresentation];
    const std::vector<std::string> folders = platform_layer::ApplicationFolders();
    EXPECT_NE(folders.end(), std::find(folders.begin(), folders.end(), userApps));
    EXPECT_NE(folders.end(), std::find(folders.begin(), folders.end(), "/usr/share/applications"));
    EXPECT_NE(folders.end(),
              std::find(folders.begin(), folders.end(), platform_layer::DataHomeFolder() + "/applications"));

    NSString* bundle = [NSString stringWithFormat:@"%s/Fake Editor.app", userApps.c_str()];
    ASSERT_TRUE([[NSFileManager defaultManager] createDirectoryAtPath:bundle
                                          withIntermediateDirectories:YES
                                                           attributes:nil
                                                                error:NULL]);
    EXPECT_EQ(userApps + "/Fake Editor.app", platform_layer::FindApplication("Fake Editor.app"));
    EXPECT_EQ(userApps + "/Fake Editor.app", platform_layer::FindApplication("Fake Editor"));

    for (const char* unknown : {"", "No Such.app", "no-such.desktop", "No Such", "../Fake Editor.app",
                                "Applications/Fake Editor.app", "Fake Editor.exe"}) {
        EXPECT_EQ("", platform_layer::FindApplication(unknown)) << unknown;
    }

    // A replacement locator answers instead, until the standard one is back.
    platform_layer::ApplicationLocator before = platform_layer::SetApplicationLocator(
        [](const std::string& name) { return name == "x.app" ? std::string("/found/x.app") : std::string(); });
    EXPECT_EQ(nullptr, before);
    EXPECT_EQ("/found/x.app", platform_layer::FindApplication("x.app"));
    EXPECT_EQ("", platform_layer::FindApplication("Fake Editor.app"));
    platform_layer::SetApplicationLocator(nullptr);
    EXPECT_EQ(userApps + "/Fake Editor.app", platform_layer::FindApplication("Fake Editor.app"));
}

} // namespace
