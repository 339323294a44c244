// Registry keys over the user defaults of the test's private home: opening
// rules, access flags, sub-keys and their stored keys, values of unexpected
// kinds, and when the defaults reach the disk (read back by a second process).
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "XpRegistry_Mac.h"
#include "XpTestSupport.h"

namespace {

// Closes and deletes a key at the end of a scope.
struct KeyGuard {
    explicit KeyGuard(XpRegistry* opened) : key(opened) {}
    ~KeyGuard() { XpRegCloseKey(key); }
    XpRegistry* operator->() const { return key; }
    XpRegistry* key;
};

NSUserDefaults* Defaults() { return [NSUserDefaults standardUserDefaults]; }

void StoreRaw(const char* key, id value) {
    [Defaults() setObject:value forKey:[NSString stringWithUTF8String:key]];
}

id ReadRaw(const char* key) { return [Defaults() objectForKey:[NSString stringWithUTF8String:key]]; }

std::vector<std::string> Texts(const std::vector<XpString>& values) {
    std::vector<std::string> out;
    for (const XpString& v : values) out.push_back(v.c_str());
    return out;
}

// The file GNUstep keeps this process's defaults in: <process name>.plist in
// the user's defaults folder (inside the private test home).
std::string DefaultsFile() {
    NSString* folder = GSDefaultsRootForUser(NSUserName());
    NSString* name = [[[NSProcessInfo processInfo] processName] stringByAppendingPathExtension:@"plist"];
    return folder ? [[folder stringByAppendingPathComponent:name] UTF8String] : "";
}

// Reads one value of this program's defaults in a second process (GNUstep's
// `defaults` tool) and returns what it printed.
std::string ReadInSecondProcess(const std::string& key) {
    std::string domain = [[[NSProcessInfo processInfo] processName] UTF8String];
    int out[2];
    if (pipe(out) != 0) return "<pipe failed>";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execlp("defaults", "defaults", "read", domain.c_str(), key.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<defaults failed: " + text + ">";
    return text;
}

} // namespace

TEST(XpRegistry, OpenKeyRefusesBadArguments) {
    struct Case {
        const char* what;
        const char* root;
        int hive, flags;
    } cases[] = {
        {"flags without an access bit", "App", 0, 0},
        {"flags with other bits only", "App", 0, 4},
        {"hive 2", "App", 2, 3},
        {"hive -1", "App", -1, 3},
        {"empty root", "", 0, 3},
    };
    for (const Case& c : cases) {
        XpRegistry* key = XpRegOpenKey(c.root, c.hive, c.flags);
        EXPECT_EQ(key, nullptr) << c.what;
        XpRegCloseKey(key);
    }
    KeyGuard ok(XpRegOpenKey("App", 1, 2));
    ASSERT_NE(ok.key, nullptr);
    EXPECT_TRUE(ok->IsOpen());
    EXPECT_EQ(ok->GetHive(), 1);
    EXPECT_EQ(ok->GetFlags(), 2);
    EXPECT_STREQ(ok->GetRoot().c_str(), "App");
}

TEST(XpRegistry, ClosedKeyReadsEmptyAndRefusesWrites) {
    XpRegistry key;
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(key.GetFlags(), 1);
    EXPECT_EQ(key.GetHive(), 0);
    EXPECT_EQ(key.Close(), 0x8000);
    EXPECT_EQ(key.SetInt("N", 1), 0x8000);

    ASSERT_EQ(key.Open("Closed", 1, 3), 0);
    ASSERT_EQ(key.SetInt("N", 5), 0);
    ASSERT_EQ(key.Open("Closed", 0, 1), 0) << "an open key is simply reopened";
    EXPECT_EQ(key.GetInt("N"), 5);
    EXPECT_EQ(key.Close(), 0);
    EXPECT_STREQ(key.GetRoot().c_str(), "");
    EXPECT_EQ(key.GetFlags(), 1);
    EXPECT_FALSE(key.Exists("N"));
    EXPECT_EQ(key.GetInt("N"), 0);
    EXPECT_EQ(key.SetString("N", "x"), 0x8000);
    EXPECT_EQ(key.Open("Closed", 0, 0), 0x8000);
    EXPECT_FALSE(key.IsOpen());
}

TEST(XpRegistry, ValuesRoundTrip) {
    KeyGuard key(XpRegOpenKey("RoundTrip", 0, 3));
    ASSERT_NE(key.key, nullptr);
    EXPECT_EQ(key->SetBool("On", true), 0);
    EXPECT_EQ(key->SetBool("Off", false), 0);
    EXPECT_EQ(key->SetInt("Min", INT32_MIN), 0);
    EXPECT_EQ(key->SetInt("Max", INT32_MAX), 0);
    EXPECT_EQ(key->SetString("Path", "/Users/a/Bilder \xC3\xA4"), 0);
    EXPECT_EQ(key->SetStringArray("History", {"/c", "/a", "/b"}), 0);
    EXPECT_EQ(key->SetStringArray("None", {}), 0);

    EXPECT_TRUE(key->GetBool("On"));
    EXPECT_FALSE(key->GetBool("Off"));
    EXPECT_TRUE(key->Exists("Off"));
    EXPECT_EQ(key->GetInt("Min"), INT32_MIN);
    EXPECT_EQ(key->GetInt("Max"), INT32_MAX);
    EXPECT_STREQ(key->GetString("Path").c_str(), "/Users/a/Bilder \xC3\xA4");
    EXPECT_EQ(Texts(key->GetStringArray("History")), (std::vector<std::string>{"/c", "/a", "/b"}));
    EXPECT_TRUE(key->GetStringArray("None").empty());
    EXPECT_TRUE(key->Exists("None"));
    EXPECT_FALSE(key->Exists("Missing"));
    EXPECT_FALSE(key->GetBool("Missing"));
    EXPECT_EQ(key->GetInt("Missing"), 0);
    EXPECT_STREQ(key->GetString("Missing").c_str(), "");
}

TEST(XpRegistry, AccessFlagsGuardReadsAndWrites) {
    KeyGuard full(XpRegOpenKey("Flags", 0, 3));
    KeyGuard readOnly(XpRegOpenKey("Flags", 0, 1));
    KeyGuard writeOnly(XpRegOpenKey("Flags", 0, 2));
    ASSERT_TRUE(full.key && readOnly.key && writeOnly.key);

    EXPECT_EQ(readOnly->SetInt("Count", 3), 0x8000);
    EXPECT_FALSE(full->Exists("Count")) << "nothing stored";

    ASSERT_EQ(full->SetInt("Count", 3), 0);
    ASSERT_EQ(full->SetBool("Flag", true), 0);
    ASSERT_EQ(full->SetString("Text", "t"), 0);
    ASSERT_EQ(full->SetStringArray("List", {"a"}), 0);
    EXPECT_EQ(writeOnly->GetInt("Count"), 0) << "stored, but the key may not read";
    EXPECT_FALSE(writeOnly->GetBool("Flag"));
    EXPECT_STREQ(writeOnly->GetString("Text").c_str(), "");
    EXPECT_TRUE(writeOnly->GetStringArray("List").empty());
    EXPECT_TRUE(writeOnly->Exists("Count")) << "Exists needs no read flag";
    EXPECT_EQ(readOnly->GetInt("Count"), 3);
    EXPECT_EQ(writeOnly->SetInt("Count", 4), 0);
    EXPECT_EQ(readOnly->GetInt("Count"), 4) << "every key sees a write at once";
}

TEST(XpRegistry, ExistsAfterSetThroughAnotherKeyOfTheSameRoot) {
    KeyGuard writer(XpRegOpenKey("Shared", 0, 2));
    KeyGuard reader(XpRegOpenKey("Shared", 0, 1));
    EXPECT_FALSE(reader->Exists("Name"));
    ASSERT_EQ(writer->SetString("Name", "value"), 0);
    EXPECT_TRUE(reader->Exists("Name"));
    EXPECT_STREQ(reader->GetString("Name").c_str(), "value");
}

TEST(XpRegistry, SubKeysExtendTheRootAndInheritFlagsAndHive) {
    KeyGuard root(XpRegOpenKey("R", 1, 3));
    ASSERT_NE(root.key, nullptr);
    KeyGuard browser(XpRegOpenSubKey(root.key, "FileBrowser", 0));
    ASSERT_NE(browser.key, nullptr);
    EXPECT_STREQ(browser->GetRoot().c_str(), "R/FileBrowser");
    EXPECT_EQ(browser->GetFlags(), 3) << "flags 0 take the parent's";
    EXPECT_EQ(browser->GetHive(), 1);

    ASSERT_EQ(browser->SetInt("ViewMode", 2), 0);
    EXPECT_EQ(browser->GetInt("ViewMode"), 2);
    id stored = ReadRaw("R/FileBrowser/ViewMode");
    ASSERT_TRUE([stored isKindOfClass:[NSNumber class]]);
    EXPECT_EQ([stored intValue], 2);
    EXPECT_TRUE(root->Exists("FileBrowser/ViewMode"));

    KeyGuard readOnly(XpRegOpenSubKey(root.key, "Print", 1));
    ASSERT_NE(readOnly.key, nullptr);
    EXPECT_EQ(readOnly->GetFlags(), 1);
    EXPECT_EQ(readOnly->SetInt("Copies", 1), 0x8000);

    EXPECT_EQ(XpRegOpenSubKey(nullptr, "X", 3), nullptr);
    XpRegistry closed;
    EXPECT_EQ(XpRegOpenSubKey(&closed, "X", 3), nullptr);
    XpRegCloseKey(nullptr);
}

TEST(XpRegistry, ValuesOfOtherKindsReadAsEmpty) {
    KeyGuard key(XpRegOpenKey("Kinds", 0, 3));
    ASSERT_NE(key.key, nullptr);
    StoreRaw("Kinds/Number", [NSNumber numberWithInt:12]);
    StoreRaw("Kinds/Single", @"only");
    StoreRaw("Kinds/Mixed", [NSArray arrayWithObjects:@"a", [NSNumber numberWithInt:1], @"b",
                                                      [NSArray arrayWithObject:@"nested"], nil]);
    StoreRaw("Kinds/Dict", [NSDictionary dictionaryWithObject:@"v" forKey:@"k"]);
    StoreRaw("Kinds/Digits", @"42");

    EXPECT_STREQ(key->GetString("Number").c_str(), "");
    EXPECT_TRUE(key->GetStringArray("Single").empty());
    EXPECT_EQ(Texts(key->GetStringArray("Mixed")), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(key->GetInt("Mixed"), 0);
    EXPECT_FALSE(key->GetBool("Dict"));
    EXPECT_EQ(key->GetInt("Dict"), 0);
    EXPECT_STREQ(key->GetString("Dict").c_str(), "");
    EXPECT_EQ(key->GetInt("Digits"), 42) << "as the user defaults read numbers from strings";
    EXPECT_TRUE(key->GetBool("Number"));
}

TEST(XpRegistry, OnlyClosingAWriteKeyPutsTheDefaultsOnDisk) {
    std::string file = DefaultsFile();
    const char* home = getenv("XP_TEST_HOME");
    ASSERT_TRUE(home != nullptr) << "runs in the private test home only";
    ASSERT_EQ(file.compare(0, strlen(home), home), 0) << file;
    auto onDisk = [&file](const std::string& text) {
        std::vector<unsigned char> bytes = xptest::ReadFile(file);
        return std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos;
    };
    const std::string value = "/pictures/2026/" + std::to_string(getpid());

    XpRegistry* writer = XpRegOpenKey("Disk", 0, 3);
    XpRegistry* reader = XpRegOpenKey("Disk", 0, 1);
    ASSERT_TRUE(writer && reader);
    ASSERT_EQ(writer->SetString("Path", value.c_str()), 0);
    XpRegCloseKey(reader);
    EXPECT_FALSE(onDisk(value)) << "closing a read-only key writes nothing";

    XpRegCloseKey(writer);
    EXPECT_TRUE(onDisk(value)) << "closing a write key writes the defaults to " << file;
    std::string seen = ReadInSecondProcess("Disk/Path");
    EXPECT_NE(seen.find(value), std::string::npos) << seen;
}
