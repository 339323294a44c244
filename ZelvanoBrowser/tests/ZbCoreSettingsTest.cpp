// The browser's settings over the test's private user defaults: first-run
// defaults and the default folder, values stored under their names, the
// folder history's pruning, the report columns' stored form, and what
// happens without a registry or without an application.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "XpPathUtil.h"
#include "XpRegistry_Mac.h"
#include "XpTestSupport.h"
#include "ZbCoreSettings.h"
#include "ZbSettingsTestKit.h"
#include "ZfApplication.h"

namespace {

const std::vector<int> kDefaultIds = {0,     3,     2,     36867, 7,     33437, 37377,
                                      34855, 37384, 37380, 37385, 40961, 271,   272};
// 140 each, the two date columns (taken and modified) 160.
const std::vector<int> kDefaultWidths = {140, 140, 140, 160, 160, 140, 140, 140, 140, 140, 140, 140, 140, 140};

std::vector<std::string> Texts(const std::vector<XpString>& values) {
    std::vector<std::string> out;
    for (const XpString& v : values) out.push_back(v.c_str());
    return out;
}

std::string Hfs(const std::string& posixPath) { return XpPathToHFS(posixPath.c_str()).c_str(); }

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }

// The "FileBrowser" sub-key itself, to look at what is stored under which
// name; closed at the end of the scope.
class RawKey {
public:
    RawKey() : m_key(ZfOpenRegistryKeyReadWrite("FileBrowser")) {}
    ~RawKey() { XpRegCloseKey(m_key); }
    RawKey(const RawKey&) = delete;
    RawKey& operator=(const RawKey&) = delete;
    XpRegistry* operator->() const { return m_key; }
    bool IsOpen() const { return m_key != nullptr; }

private:
    XpRegistry* m_key;
};

class ZbCoreSettingsTest : public zbtest::BrowserTest {
protected:
    ZbCoreSettings& Settings() { return *ZbCoreSettings::GetInstance(); }
};

TEST_F(ZbCoreSettingsTest, FirstRunGivesTheDefaultsAndTheDefaultFolderWithoutCreatingIt) {
    xptest::TempDir home;
    xptest::ScopedEnv homeEnv("HOME", home.path().c_str());
    const std::string pictures = home.file("Pictures");
    ZbCoreSettings& settings = Settings();

    EXPECT_EQ(1, settings.GetViewMode());
    for (int mode = 0; mode < 3; ++mode) EXPECT_EQ(0, settings.GetSliderPos(mode)) << "mode " << mode;
    EXPECT_TRUE(settings.GetShowOnlyRaw());
    EXPECT_EQ(3, settings.GetOrder());
    std::vector<int> ids = {9, 9}, widths = {9};
    settings.GetReportColumns(ids, widths);
    EXPECT_EQ(kDefaultIds, ids);
    EXPECT_EQ(kDefaultWidths, widths);

    // Without a Pictures folder (nothing, or a file of that name) the
    // default folder is home, and Pictures is not made. Folders are given
    // as this platform writes them.
    EXPECT_EQ(home.path(), settings.GetDefaultPath().c_str());
    EXPECT_EQ(std::vector<std::string>{home.path()}, Texts(settings.GetHistory()));
    EXPECT_EQ(home.path(), settings.GetPath().c_str());
    EXPECT_FALSE(xptest::FileExists(pictures));
    ASSERT_TRUE(xptest::WriteFile(pictures, {'x'}));
    EXPECT_EQ(home.path(), settings.GetDefaultPath().c_str());
    ASSERT_EQ(0, unlink(pictures.c_str()));

    // With one, Pictures.
    ASSERT_TRUE(MakeFolder(pictures));
    EXPECT_EQ(pictures, settings.GetDefaultPath().c_str());
    EXPECT_EQ(std::vector<std::string>{pictures}, Texts(settings.GetHistory()));
    EXPECT_EQ(pictures, settings.GetPath().c_str());

    // Reading stored nothing.
    RawKey key;
    ASSERT_TRUE(key.IsOpen());
    for (const char* name : {"Path", "ViewMode", "SliderPos_0", "ShowOnlyRaw", "History", "Order", "ColumnExist", "Column"})
        EXPECT_FALSE(key->Exists(name)) << name;
}

TEST_F(ZbCoreSettingsTest, ValuesAreStoredUnderTheirNamesAndReadBack) {
    xptest::TempDir folder;
    ZbCoreSettings& settings = Settings();
    settings.SetViewMode(2);
    settings.SetSliderPos(0, 11);
    settings.SetSliderPos(1, 22);
    settings.SetSliderPos(2, 33);
    settings.SetShowOnlyRaw(false);
    settings.SetOrder(33437);
    settings.SetPath(folder.path().c_str());

    EXPECT_EQ(2, settings.GetViewMode());
    EXPECT_EQ(11, settings.GetSliderPos(0));
    EXPECT_EQ(22, settings.GetSliderPos(1));
    EXPECT_EQ(33, settings.GetSliderPos(2));
    EXPECT_FALSE(settings.GetShowOnlyRaw());
    EXPECT_EQ(33437, settings.GetOrder());
    EXPECT_EQ(folder.path(), settings.GetPath().c_str());

    // The names other versions of the program read.
    RawKey key;
    ASSERT_TRUE(key.IsOpen());
    EXPECT_EQ(2, key->GetInt("ViewMode"));
    EXPECT_EQ(11, key->GetInt("SliderPos_0"));
    EXPECT_EQ(22, key->GetInt("SliderPos_1"));
    EXPECT_EQ(33, key->GetInt("SliderPos_2"));
    EXPECT_TRUE(key->Exists("ShowOnlyRaw"));
    EXPECT_FALSE(key->GetBool("ShowOnlyRaw"));
    EXPECT_EQ(33437, key->GetInt("Order"));
    EXPECT_STREQ(folder.path().c_str(), key->GetString("Path").c_str());
}

TEST_F(ZbCoreSettingsTest, APathThatIsNoFolderGivesTheDefaultFolder) {
    xptest::TempDir home;
    xptest::ScopedEnv homeEnv("HOME", home.path().c_str());
    const std::string file = home.file("photo.jpg");
    ASSERT_TRUE(xptest::WriteFile(file, {'x'}));
    for (const std::string& stored : {std::string(), home.file("gone"), file, std::string("Root:tmp")}) {
        Settings().SetPath(stored.c_str());
        EXPECT_EQ(home.path(), Settings().GetPath().c_str()) << "stored \"" << stored << "\"";
    }
}

TEST_F(ZbCoreSettingsTest, HistoryDropsFoldersThatAreGoneAndKeepsTheOrderOfTheRest) {
    xptest::TempDir home;
    xptest::ScopedEnv homeEnv("HOME", home.path().c_str());
    std::vector<std::string> folders;
    std::vector<XpString> stored;
    // Folders as this platform writes them; "c" and "time 12:30" in the
    // colon form older settings hold.
    for (const char* name : {"d", "a", "c", "b", "time 12:30"}) {
        folders.push_back(home.file(name));
        ASSERT_TRUE(MakeFolder(folders.back()));
        const bool older = name[0] == 'c' || name[0] == 't';
        stored.push_back(older ? XpString(Hfs(folders.back()).c_str()) : XpString(folders.back().c_str()));
    }
    ASSERT_EQ("time 12/30", Hfs(folders[4]).substr(Hfs(folders[4]).rfind(':') + 1));
    // Folders that do not exist, text that names no folder, and the same
    // folders written once more in other forms.
    for (const std::string& more : {std::string("Root:no such folder"), std::string("not a path at all"),
                                    home.file("nothing"), folders[1] + "/", Hfs(folders[0]), std::string("~/b"),
                                    home.path() + "/./c//"})
        stored.push_back(more.c_str());
    Settings().SetHistory(stored);
    EXPECT_EQ(folders, Texts(Settings().GetHistory()));

    // Folders deleted in the middle and at the end.
    ASSERT_EQ(0, rmdir(folders[1].c_str()));
    ASSERT_EQ(0, rmdir(folders[4].c_str()));
    EXPECT_EQ((std::vector<std::string>{folders[0], folders[2], folders[3]}), Texts(Settings().GetHistory()));
    // The stored list itself is left as it was.
    RawKey key;
    ASSERT_TRUE(key.IsOpen());
    EXPECT_EQ(Texts(stored), Texts(key->GetStringArray("History")));

    // None left: the default folder alone.
    for (size_t i : {0, 2, 3}) ASSERT_EQ(0, rmdir(folders[i].c_str()));
    EXPECT_EQ(std::vector<std::string>{home.path()}, Texts(Settings().GetHistory()));
}

TEST_F(ZbCoreSettingsTest, ReportColumnsRoundTripAndReadTheirStoredForm) {
    ZbCoreSettings& settings = Settings();
    std::vector<int> ids, widths;

    settings.SetReportColumns({3, 36867, 0}, {200, 90, 41});
    settings.GetReportColumns(ids, widths);
    EXPECT_EQ((std::vector<int>{3, 36867, 0}), ids);
    EXPECT_EQ((std::vector<int>{200, 90, 41}), widths);
    {
        RawKey key;
        ASSERT_TRUE(key.IsOpen());
        EXPECT_EQ((std::vector<std::string>{"3", "200", "36867", "90", "0", "41"}), Texts(key->GetStringArray("Column")));
    }

    // A width missing for the last id: the columns that have both.
    settings.SetReportColumns({3, 7, 272}, {100, 120});
    settings.GetReportColumns(ids, widths);
    EXPECT_EQ((std::vector<int>{3, 7}), ids);
    EXPECT_EQ((std::vector<int>{100, 120}), widths);

    // Stored texts as another program or a hand edit may leave them.
    struct Case {
        std::vector<XpString> column;
        std::vector<int> ids, widths;
    };
    const Case cases[] = {
        {{"3", "200", "272", "abc", "7"}, {3, 272}, {200, 0}},  // odd last text dropped, non-number 0
        {{"12abc", "-5", "99999999999", " 42"}, {0, 0}, {-5, 42}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        {
            RawKey key;
            ASSERT_TRUE(key.IsOpen());
            ASSERT_EQ(0, key->SetStringArray("Column", c.column));
        }
        settings.GetReportColumns(ids, widths);
        EXPECT_EQ(c.ids, ids) << ::testing::PrintToString(Texts(c.column));
        EXPECT_EQ(c.widths, widths) << ::testing::PrintToString(Texts(c.column));
    }

    // "ColumnExist" without "Column": no columns, not the defaults.
    zbtest::RemoveBrowserSetting("Column");
    ids = {1};
    widths = {1};
    settings.GetReportColumns(ids, widths);
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(widths.empty());
}

// Reopens the application's registry root at the end of a scope that closed it.
struct RegistryReopener {
    ~RegistryReopener() { EXPECT_EQ(0, ZfGetApplication()->OpenRegistry("1.0")); }
};

TEST_F(ZbCoreSettingsTest, WithoutARegistryGettersGiveDefaultsAndSettersStoreNothing) {
    ZbCoreSettings& settings = Settings();
    settings.SetViewMode(2);
    settings.SetOrder(7);
    settings.SetShowOnlyRaw(false);
    settings.SetSliderPos(1, 5);
    settings.SetReportColumns({3}, {99});
    {
        RegistryReopener reopen;
        ASSERT_EQ(0x8000, ZfGetApplication()->OpenRegistry(""));
        ASSERT_EQ(nullptr, ZfOpenRegistryKeyReadOnly("FileBrowser"));

        EXPECT_EQ(1, settings.GetViewMode());
        EXPECT_EQ(3, settings.GetOrder());
        EXPECT_TRUE(settings.GetShowOnlyRaw());
        EXPECT_EQ(0, settings.GetSliderPos(1));
        std::vector<int> ids, widths;
        settings.GetReportColumns(ids, widths);
        EXPECT_EQ(kDefaultIds, ids);
        EXPECT_EQ(1u, settings.GetHistory().size());

        settings.SetViewMode(0);
        settings.SetOrder(272);
        settings.SetShowOnlyRaw(true);
        settings.SetSliderPos(1, 8);
        settings.SetReportColumns({7, 2}, {50, 60});
        settings.SetHistory({"Root:"});
    }
    EXPECT_EQ(2, settings.GetViewMode());
    EXPECT_EQ(7, settings.GetOrder());
    EXPECT_FALSE(settings.GetShowOnlyRaw());
    EXPECT_EQ(5, settings.GetSliderPos(1));
    std::vector<int> ids, widths;
    settings.GetReportColumns(ids, widths);
    EXPECT_EQ(std::vector<int>{3}, ids);
    RawKey key;
    ASSERT_TRUE(key.IsOpen());
    EXPECT_FALSE(key->Exists("History"));
}

// Without an application object there is no registry at all.
TEST(ZbCoreSettingsWithoutApplication, GettersGiveDefaultsAndSettersDoNothing) {
    if (ZfGetApplication() != nullptr)
        GTEST_SKIP() << "an application exists in this process already (ctest runs each test alone)";
    ZbCoreSettings& settings = *ZbCoreSettings::GetInstance();
    settings.SetViewMode(0);
    settings.SetSliderPos(0, 4);
    settings.SetShowOnlyRaw(false);
    settings.SetOrder(7);
    settings.SetPath("/");
    settings.SetHistory({"Root:"});
    settings.SetReportColumns({3}, {10});
    EXPECT_EQ(1, settings.GetViewMode());
    EXPECT_EQ(0, settings.GetSliderPos(0));
    EXPECT_TRUE(settings.GetShowOnlyRaw());
    EXPECT_EQ(3, settings.GetOrder());
    EXPECT_EQ(1u, settings.GetHistory().size());
    std::vector<int> ids, widths;
    settings.GetReportColumns(ids, widths);
    EXPECT_EQ(kDefaultIds, ids);
    EXPECT_EQ(nullptr, ZfGetApplication());
}

} // namespace
