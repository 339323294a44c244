// The settings dialog: the palette transparency tab (what the sliders show,
// what Apply keeps), the colour-management tab (working colour space rows,
// the monitor profile and its chooser over the profiles of the private
// home's profile folder), the send-to applications tab with its window, and
// what the dialog's modal run answers.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ColorManagementTab.h"
#include "IccFixtures.h"
#include "RegisterApplicationSettingsWindow.h"
#include "RegisteredApplicationTab.h"
#include "SelectProfileWindow.h"
#include "SettingsDialogController.h"
#include "ToolPaletteTab.h"
#include "XpAutoreleasePool.h"
#include "XpFileOperation.h"
#include "XpTestXServer.h"
#include "ZfApplication.h"
#include "ZfConfiguration.h"
#include "ZfExportParameters.h"
#include "ZmApplication.h"
#include "ZmPaletteHost.h"
#include "ZmProfileData.h"
#include "ZmTestKit.h"

// Stands in for the application controller (the palette host): answers
// palettes that count the transparency updates they are told about.
@interface ZmTransparencyRecorder : NSObject <ZmPaletteHost> {
@public
    int immediateUpdates;
    int fadedUpdates;
}
- (id<ZmPalettes>)palettes;
- (void)_orderToolbarFront;
- (void)_updateTransparency:(BOOL)immediately;
@end

@implementation ZmTransparencyRecorder
- (id<ZmPalettes>)palettes {
    id palettes = self;
    return palettes;
}
- (void)_orderToolbarFront {
}
- (void)_updateTransparency:(BOOL)immediately {
    ++(immediately ? immediateUpdates : fadedUpdates);
}
@end

namespace {

std::string Str(NSString* text) { return text != nil ? std::string([text UTF8String]) : std::string(); }

ZfConfiguration* Config() { return ZfGetApplication()->GetConfiguration(); }

ZfExportParameters Entry(const char* name, const std::string& path, int type = ZfExportParameters::kTypeTiff,
                         int bitCount = 8, int quality = 2, int colorSpace = ZfExportParameters::kColorSpaceSRGB) {
    ZfExportParameters entry;
    entry.SetName(name);
    entry.SetPath(path.c_str());
    entry.SetType(type);
    entry.SetBitCount(bitCount);
    entry.SetQuality(quality);
    entry.SetColorSpace(colorSpace);
    return entry;
}

std::vector<std::string> Names(const std::vector<ZfExportParameters>& list) {
    std::vector<std::string> names;
    for (const ZfExportParameters& entry : list) names.push_back(entry.GetName().c_str());
    return names;
}

std::vector<std::string> ConfiguredNames() {
    std::vector<std::string> names;
    for (int i = 0; i < Config()->GetRegisteredApplicationCount(); ++i)
        names.push_back(Config()->GetRegisteredApplication(i)->GetName().c_str());
    return names;
}

// The opener of the profile files that fails for files named
// "unreadable.icc", as a file without read permission would for a user
// other than root.
int RefusingOpener(XpFile* file, const XpString& path) {
    const std::string text = path.c_str();
    const std::string name = "unreadable.icc";
    if (text.size() >= name.size() && text.compare(text.size() - name.size(), name.size(), name) == 0) return 1;
    return file->Open(path, XP_FILE_READ);
}

// Every settings test starts from the configuration's defaults, with a
// recorder as the application's delegate and the profile files opened as
// usual.
class SettingsGuiBase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
        ZfCreateApplication();
        ASSERT_NE(nullptr, ZfGetApplication());
        ZfConfiguration* configuration = Config();
        configuration->SetUseTransparentPalette(false);
        configuration->SetActivePaletteAlpha(100);
        configuration->SetInactivePaletteAlpha(70);
        configuration->SetWorkingColorSpace(0);
        configuration->SetUseMonitorProfile(false);
        configuration->SetMonitorProfilePath("");
        configuration->ClearRegisteredApplications();
        m_recorder = [[ZmTransparencyRecorder alloc] init];
        m_oldDelegate = [NSApp delegate];
        [NSApp setDelegate:static_cast<id>(m_recorder)];
        (void)ZmSetProfileOpener(RefusingOpener);
    }

    void TearDown() override {
        (void)ZmSetProfileOpener(nullptr);
        if (m_recorder != nil) [NSApp setDelegate:m_oldDelegate];
        [m_recorder release];
        [m_dialog release];
        zmtest::DrainEvents();
        if (ZfGetApplication() != nullptr) Config()->ClearRegisteredApplications();
    }

    // A new dialog on the configuration as it is now (the one before goes).
    SettingsDialogController* Open() {
        [m_dialog release];
        m_dialog = [[SettingsDialogController _create] retain];
        return m_dialog;
    }

    BOOL ApplyEnabled() const { return [[m_dialog buttonApply] isEnabled]; }

    ZmTransparencyRecorder* m_recorder = nil;
    id m_oldDelegate = nil;
    SettingsDialogController* m_dialog = nil;
    xptest::TempDir m_dir;
};

// ---- The dialog and its palette and colour tabs ----

class SettingsDialogGui : public SettingsGuiBase {};

TEST_F(SettingsDialogGui, PaletteTabShowsTransparencyAndTurningItOffKeepsTheAlphas) {
    ASSERT_NE(nil, Open());
    ToolPaletteTab* tab = [m_dialog toolPaletteTab];
    EXPECT_EQ(NSOffState, [[tab checkUseTransparent] state]);
    EXPECT_EQ(0, [[tab sliderActiveAlpha] intValue]);
    EXPECT_EQ(30, [[tab sliderInactiveAlpha] intValue]);
    EXPECT_EQ("0%", Str([[tab textActiveAlpha] stringValue]));
    EXPECT_EQ("30%", Str([[tab textInactiveAlpha] stringValue]));
    EXPECT_FALSE([[tab sliderActiveAlpha] isEnabled]);
    EXPECT_FALSE([[tab textInactiveAlpha] isEnabled]);
    EXPECT_FALSE(ApplyEnabled());

    [[tab checkUseTransparent] performClick:nil];
    EXPECT_TRUE([[tab sliderActiveAlpha] isEnabled]);
    EXPECT_TRUE([[tab textInactiveAlpha] isEnabled]);
    EXPECT_TRUE(ApplyEnabled());
    [[tab sliderActiveAlpha] setIntValue:25];
    [tab receiveSliderActiveAlpha:[tab sliderActiveAlpha]];
    EXPECT_EQ("25%", Str([[tab textActiveAlpha] stringValue]));
    // A typed value moves the slider; one beyond the scale stops at its end.
    [[tab textInactiveAlpha] setStringValue:@"40"];
    [tab receiveTextInactiveAlpha:[tab textInactiveAlpha]];
    EXPECT_EQ(40, [[tab sliderInactiveAlpha] intValue]);
    EXPECT_EQ("40%", Str([[tab textInactiveAlpha] stringValue]));
    [[tab textActiveAlpha] setStringValue:@"250"];
    [tab receiveTextActiveAlpha:[tab textActiveAlpha]];
    EXPECT_EQ(100, [[tab sliderActiveAlpha] intValue]);
    [[tab textActiveAlpha] setStringValue:@"25"];
    [tab receiveTextActiveAlpha:[tab textActiveAlpha]];

    [[m_dialog buttonApply] performClick:nil];
    EXPECT_TRUE(Config()->GetUseTransparentPalette());
    EXPECT_EQ(75, Config()->GetActivePaletteAlpha());
    EXPECT_EQ(60, Config()->GetInactivePaletteAlpha());
    EXPECT_EQ(1, m_recorder->immediateUpdates);
    EXPECT_EQ(0, m_recorder->fadedUpdates);
    EXPECT_FALSE(ApplyEnabled());

    // Off and applied: the alphas stay, and the next dialog shows them.
    [[tab checkUseTransparent] performClick:nil];
    [[m_dialog buttonApply] performClick:nil];
    EXPECT_FALSE(Config()->GetUseTransparentPalette());
    EXPECT_EQ(75, Config()->GetActivePaletteAlpha());
    EXPECT_EQ(60, Config()->GetInactivePaletteAlpha());
    EXPECT_EQ(2, m_recorder->immediateUpdates);

    ASSERT_NE(nil, Open());
    tab = [m_dialog toolPaletteTab];
    EXPECT_EQ(NSOffState, [[tab checkUseTransparent] state]);
    EXPECT_EQ(25, [[tab sliderActiveAlpha] intValue]);
    EXPECT_EQ(40, [[tab sliderInactiveAlpha] intValue]);
    // A value typed and not entered before OK is taken.
    [[tab checkUseTransparent] performClick:nil];
    [[tab textInactiveAlpha] setStringValue:@"45"];
    [tab controlTextDidChange:[NSNotification notificationWithName:NSControlTextDidChangeNotification
                                                             object:[tab textInactiveAlpha]]];
    EXPECT_TRUE(ApplyEnabled());
    [[m_dialog buttonOk] performClick:nil];
    EXPECT_EQ(55, Config()->GetInactivePaletteAlpha());
    EXPECT_EQ(75, Config()->GetActivePaletteAlpha());
}

TEST_F(SettingsDialogGui, WorkingColorSpaceRowsAndApplyFollowingTheChanges) {
    const struct {
        int stored;
        NSInteger row;
    } cases[] = {{1, 0}, {2, 1}, {0, 2}, {7, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Config()->SetWorkingColorSpace(c.stored);
        ASSERT_NE(nil, Open());
        EXPECT_EQ(c.row, [[[m_dialog colorManagementTab] radioWorkingColorSpace] selectedRow]);
    }

    Config()->SetWorkingColorSpace(1);
    Config()->SetUseMonitorProfile(true);
    Config()->SetMonitorProfilePath("/somewhere/monitor.icc");
    ASSERT_NE(nil, Open());
    ColorManagementTab* tab = [m_dialog colorManagementTab];
    EXPECT_FALSE(ApplyEnabled());
    [[tab radioWorkingColorSpace] selectCellAtRow:2 column:0];
    [tab receiveRadioWorkingColorSpace:[tab radioWorkingColorSpace]];
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_EQ(1, Config()->GetWorkingColorSpace());
    [[m_dialog buttonApply] performClick:nil];
    EXPECT_EQ(0, Config()->GetWorkingColorSpace());
    EXPECT_FALSE(ApplyEnabled());
    // The monitor settings went through unchanged, and the palettes heard
    // nothing.
    EXPECT_TRUE(Config()->GetUseMonitorProfile());
    EXPECT_STREQ("/somewhere/monitor.icc", Config()->GetMonitorProfilePath().c_str());
    EXPECT_EQ(0, m_recorder->immediateUpdates);
}

TEST_F(SettingsDialogGui, MonitorProfileDescriptionAndItsApply) {
    const std::string readable = m_dir.file("monitor.icc");
    const std::string unreadable = m_dir.file("unreadable.icc");
    ASSERT_TRUE(iccfix::Save(readable, iccfix::SrgbV2()));
    ASSERT_TRUE(iccfix::Save(unreadable, iccfix::SrgbV2()));

    const struct {
        const char* what;
        bool use;
        std::string path;
        const char* description;
    } cases[] = {
        {"readable, in use", true, readable, "Fixture sRGB"},
        {"readable, not in use", false, readable, "Fixture sRGB"},
        {"unreadable", true, unreadable, ""},
        {"missing", true, m_dir.file("missing.icc"), ""},
        {"no path", true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Config()->SetUseMonitorProfile(c.use);
        Config()->SetMonitorProfilePath(c.path.c_str());
        ASSERT_NE(nil, Open());
        ColorManagementTab* tab = [m_dialog colorManagementTab];
        EXPECT_EQ(c.use ? 1 : 0, [[tab radioMonitorProfile] selectedRow]);
        EXPECT_EQ(c.description, Str([[tab textMonitorProfile] stringValue]));
        EXPECT_EQ(c.use, static_cast<bool>([[tab buttonModify] isEnabled]));
        EXPECT_EQ(c.use, static_cast<bool>([[tab textMonitorProfile] isEnabled]));
    }

    // Turned off and applied: the path stays stored with the setting off.
    ColorManagementTab* tab = [m_dialog colorManagementTab];
    Config()->SetMonitorProfilePath(unreadable.c_str());
    ASSERT_NE(nil, Open());
    tab = [m_dialog colorManagementTab];
    [[tab radioMonitorProfile] selectCellAtRow:0 column:0];
    [tab receiveRadioMonitorProfile:[tab radioMonitorProfile]];
    EXPECT_FALSE([[tab buttonModify] isEnabled]);
    EXPECT_TRUE(ApplyEnabled());
    [[m_dialog buttonApply] performClick:nil];
    EXPECT_FALSE(Config()->GetUseMonitorProfile());
    EXPECT_EQ(unreadable, Config()->GetMonitorProfilePath().c_str());
}

TEST_F(SettingsDialogGui, TheModalRunAnswersWhetherAnythingWasApplied) {
    const struct {
        const char* what;
        bool apply;
        bool ok;
        NSInteger code;
        int workingColorSpace;
    } cases[] = {
        {"change, then the close box", false, false, 0, 0},
        {"change, Apply, then the close box", true, false, 1, 2},
        {"change, then OK", false, true, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Config()->SetWorkingColorSpace(0);
        XpAutoreleasePool pool;
        SettingsDialogController* dialog = [SettingsDialogController _create];
        ASSERT_NE(nil, dialog);
        zmtest::ModalGuard guard;
        zmtest::PerformLater([&] {
            ColorManagementTab* tab = [dialog colorManagementTab];
            [[tab radioWorkingColorSpace] selectCellAtRow:1 column:0];
            [tab receiveRadioWorkingColorSpace:[tab radioWorkingColorSpace]];
            if (c.apply) [[dialog buttonApply] performClick:nil];
            if (c.ok)
                [[dialog buttonOk] performClick:nil];
            else
                [[dialog window] performClose:nil];
        });
        EXPECT_EQ(c.code, [NSApp runModalForWindow:[dialog window]]);
        EXPECT_FALSE(guard.Fired());
        EXPECT_FALSE([[dialog window] isVisible]);
        EXPECT_EQ(c.workingColorSpace, Config()->GetWorkingColorSpace());
    }
}

// ---- The profile chooser ----

// Profiles in the profile folder of the private home: two monitor
// profiles (one without a description), a printer profile, one the seam
// makes unreadable and a file that is no profile.
class SelectProfileWindowGui : public SettingsGuiBase {
protected:
    void SetUp() override {
        SettingsGuiBase::SetUp();
        if (HasFatalFailure()) return;
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        ASSERT_NE(nullptr, dataHome) << "the tests run in a private home";
        m_folder = std::string(dataHome) + "/icc";
        ASSERT_EQ(0, XpCreateFolders(m_folder.c_str()));
        const iccfix::Bytes noDescription = iccfix::ProfileBuilder().HeaderSig(12, "mntr").Build();
        const struct {
            const char* name;
            iccfix::Bytes bytes;
        } files[] = {
            {"monitor.icc", iccfix::SrgbV2()},
            {"printer.icc", iccfix::WithDeviceClass(iccfix::AdobeCompatibleV2(), "prtr")},
            {"nodesc.icc", noDescription},
            {"unreadable.icc", iccfix::SrgbV2()},
            {"garbage.icc", iccfix::Bytes(40, 0x5a)},
        };
        for (const auto& f : files) {
            m_files.push_back(m_folder + "/" + f.name);
            ASSERT_TRUE(iccfix::Save(m_files.back(), f.bytes));
        }
        ASSERT_NE(nil, Open());
        m_chooser = [[m_dialog colorManagementTab] selectProfileWindow];
        ASSERT_NE(nil, m_chooser);
    }

    void TearDown() override {
        for (const std::string& file : m_files) (void)XpDeleteFile(file.c_str(), false);
        SettingsGuiBase::TearDown();
    }

    // The shown rows of the fixture files, as "<file name>|<Name>|<Type>"
    // (profiles of the machine's own folders are left out).
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        NSTableView* table = [m_chooser tableProfiles];
        for (NSInteger row = 0; row < [m_chooser numberOfRowsInTableView:table]; ++row) {
            const std::string path = PathOfRow(row);
            if (path.compare(0, m_folder.size(), m_folder) != 0) continue;
            std::string text = path.substr(m_folder.size() + 1);
            for (NSString* column : {@"Name", @"Type"}) {
                NSTableColumn* tableColumn = [table tableColumnWithIdentifier:column];
                text += "|" + Str([m_chooser tableView:table objectValueForTableColumn:tableColumn row:row]);
            }
            rows.push_back(text);
        }
        return rows;
    }

    // The path a row stands for, found by selecting it.
    std::string PathOfRow(NSInteger row) {
        NSTableView* table = [m_chooser tableProfiles];
        [table selectRow:row byExtendingSelection:NO];
        const std::string path = [m_chooser _profilePath].c_str();
        [table deselectAll:nil];
        return path;
    }

    NSInteger RowOf(const std::string& name) {
        for (NSInteger row = 0; row < [m_chooser numberOfRowsInTableView:[m_chooser tableProfiles]]; ++row)
            if (PathOfRow(row) == m_folder + "/" + name) return row;
        return -1;
    }

    std::string m_folder;
    std::vector<std::string> m_files;
    SelectProfileWindow* m_chooser = nil;
};

TEST_F(SelectProfileWindowGui, ListsReadableProfilesOfTheClassOrAll) {
    [m_chooser _initialize:@"mntr" andSelectedProfilePath:XpString("/given.icc")];
    EXPECT_EQ(NSOnState, [[m_chooser checkShowOnlyMonitorProfile] state]);
    EXPECT_FALSE([[m_chooser buttonOk] isEnabled]);
    EXPECT_STREQ("/given.icc", [m_chooser _profilePath].c_str());
    const std::vector<std::string> monitors = {"monitor.icc|Fixture sRGB|mntr", "nodesc.icc||mntr"};
    const std::vector<std::string> all = {"monitor.icc|Fixture sRGB|mntr", "nodesc.icc||mntr",
                                          "printer.icc|Fixture Adobe RGB|prtr"};
    std::vector<std::string> rows = Rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(monitors, rows);
    // Every row shown under the filter is a monitor profile.
    NSTableColumn* type = [[m_chooser tableProfiles] tableColumnWithIdentifier:@"Type"];
    for (NSInteger row = 0; row < [m_chooser numberOfRowsInTableView:[m_chooser tableProfiles]]; ++row)
        EXPECT_EQ("mntr", Str([m_chooser tableView:[m_chooser tableProfiles] objectValueForTableColumn:type row:row]));

    [[m_chooser checkShowOnlyMonitorProfile] performClick:nil];
    rows = Rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(all, rows);

    // A row chosen among all profiles is not carried over to another
    // profile when the filter comes back on.
    const NSInteger printer = RowOf("printer.icc");
    ASSERT_GE(printer, 0);
    [[m_chooser tableProfiles] selectRow:printer byExtendingSelection:NO];
    EXPECT_TRUE([[m_chooser buttonOk] isEnabled]);
    [[m_chooser checkShowOnlyMonitorProfile] performClick:nil];
    EXPECT_EQ(-1, [[m_chooser tableProfiles] selectedRow]);
    EXPECT_FALSE([[m_chooser buttonOk] isEnabled]);
    rows = Rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(monitors, rows);
}

TEST_F(SelectProfileWindowGui, ShowsTheDisplayProfileOfTheXServer) {
    iccfix::Bytes display = iccfix::AdobeCompatibleV2();
    ASSERT_TRUE(xptest::PrivateXServer::Shared().SetRootProperty("_ICC_PROFILE", display));
    [m_chooser _initialize:@"mntr" andSelectedProfilePath:XpString()];
    EXPECT_EQ("Fixture Adobe RGB", Str([[m_chooser editSystemSelectedProfile] stringValue]));
}

TEST_F(SelectProfileWindowGui, ModifyTakesTheRowDoubleClickedAndTheCloseBoxKeepsThePath) {
    const std::string old = m_dir.file("old.icc");
    ASSERT_TRUE(iccfix::Save(old, iccfix::SrgbV2()));
    Config()->SetUseMonitorProfile(true);
    Config()->SetMonitorProfilePath(old.c_str());
    ASSERT_NE(nil, Open());
    ColorManagementTab* tab = [m_dialog colorManagementTab];
    m_chooser = [tab selectProfileWindow];

    {
        zmtest::ModalGuard guard;
        zmtest::PerformWhen close([&] { return [NSApp modalWindow] == m_chooser; },
                                  [&] { [m_chooser performClose:nil]; });
        [[tab buttonModify] performClick:nil];
        EXPECT_FALSE(guard.Fired());
    }
    EXPECT_EQ(old, [tab _monitorProfilePath].c_str());
    EXPECT_FALSE(ApplyEnabled());

    std::string chosen;
    {
        zmtest::ModalGuard guard;
        zmtest::PerformWhen choose([&] { return [NSApp modalWindow] == m_chooser && RowOf("nodesc.icc") >= 0; }, [&] {
            const NSInteger row = RowOf("nodesc.icc");
            NSTableView* table = [m_chooser tableProfiles];
            [table selectRow:row byExtendingSelection:NO];
            chosen = [m_chooser _profilePath].c_str();
            [table sendAction:[table doubleAction] to:[table target]];
        });
        [[tab buttonModify] performClick:nil];
        EXPECT_FALSE(guard.Fired());
    }
    EXPECT_EQ(m_folder + "/nodesc.icc", chosen);
    EXPECT_EQ(chosen, [tab _monitorProfilePath].c_str());
    EXPECT_EQ("", Str([[tab textMonitorProfile] stringValue]));
    EXPECT_TRUE(ApplyEnabled());
    [[m_dialog buttonOk] performClick:nil];
    EXPECT_EQ(chosen, Config()->GetMonitorProfilePath().c_str());
}

// ---- Send-to applications ----

class RegisteredApplicationGui : public SettingsGuiBase {
protected:
    void SetUp() override {
        SettingsGuiBase::SetUp();
        if (HasFatalFailure()) return;
        // A folder holding a ':', which the window shows as it is (the colon
        // form showed "Root:...:apps 12/30:Viewer.app").
        m_app = m_dir.file("apps 12:30/Viewer.app");
        m_desktop = m_dir.file("photo-tool.desktop");
        ASSERT_EQ(0, XpCreateFolders(m_app.c_str()));
        ASSERT_TRUE(xptest::WriteFile(m_desktop, {'[', 'D', ']', '\n'}));
    }

    void Register(const std::vector<ZfExportParameters>& entries) {
        for (const ZfExportParameters& entry : entries) (void)Config()->AddRegisteredApplication(entry);
        ASSERT_NE(nil, Open());
        m_tab = [m_dialog registeredApplicationTab];
        m_window = [m_tab detailSettingsWindow];
        ASSERT_NE(nil, m_window);
    }

    void Select(NSInteger row) { [[m_tab tableApplications] selectRow:row byExtendingSelection:NO]; }

    // Runs Add or Edit (started by `start`) with the window answered by
    // `work` once it runs.
    void RunDetail(std::function<void()> start, std::function<void()> work) {
        zmtest::ModalGuard guard;
        zmtest::PerformWhen answer([&] { return [NSApp modalWindow] == m_window; }, work);
        start();
        EXPECT_FALSE(guard.Fired());
    }
    void Add(std::function<void()> work) {
        RunDetail([&] { [[m_tab buttonAdd] performClick:nil]; }, work);
    }
    void Edit(std::function<void()> work) {
        RunDetail([&] { [[m_tab buttonEdit] performClick:nil]; }, work);
    }

    std::string m_app, m_desktop;
    RegisteredApplicationTab* m_tab = nil;
    RegisterApplicationSettingsWindow* m_window = nil;
};

TEST_F(RegisteredApplicationGui, ButtonsFollowTheCountAndTheSelection) {
    Register({Entry("A", m_app), Entry("B", m_app), Entry("C", m_desktop)});
    EXPECT_EQ(3, [m_tab numberOfRowsInTableView:[m_tab tableApplications]]);
    EXPECT_FALSE([[m_tab buttonAdd] isEnabled]);
    EXPECT_FALSE([[m_tab buttonEdit] isEnabled]);
    EXPECT_FALSE([[m_tab buttonDelete] isEnabled]);
    NSTableView* table = [m_tab tableApplications];
    NSTableColumn* name = [table tableColumnWithIdentifier:@"Name"];
    NSTableColumn* icon = [table tableColumnWithIdentifier:@"Icon"];
    EXPECT_EQ("B", Str([m_tab tableView:table objectValueForTableColumn:name row:1]));
    EXPECT_TRUE([[m_tab tableView:table objectValueForTableColumn:icon row:2] isKindOfClass:[NSImage class]]);
    EXPECT_EQ(nil, [m_tab tableView:table objectValueForTableColumn:name row:3]);

    Select(1);
    EXPECT_TRUE([[m_tab buttonEdit] isEnabled]);
    EXPECT_TRUE([[m_tab buttonDelete] isEnabled]);
    [[m_tab buttonDelete] performClick:nil];
    EXPECT_EQ((std::vector<std::string>{"A", "C"}), Names(*[m_tab _applications]));
    EXPECT_TRUE([[m_tab buttonAdd] isEnabled]);
    EXPECT_FALSE([[m_tab buttonDelete] isEnabled]);
    EXPECT_TRUE(ApplyEnabled());
    // Nothing reaches the configuration before Apply.
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), ConfiguredNames());
}

TEST_F(RegisteredApplicationGui, ApplyWritesTheListInItsOrderInPlaceOfTheOldOne) {
    Register({Entry("A", m_app), Entry("B", m_app), Entry("C", m_app)});
    Select(0);
    [[m_tab buttonDelete] performClick:nil];
    Add([&] {
        [[m_window textName] setStringValue:@"D"];
        [m_window _takeApplicationPath:zmtest::Ns(m_desktop)];
        [[m_window popupType] selectItemAtIndex:0];
        [[m_window popupQuality] selectItemAtIndex:3];
        [[m_window popupColorSpace] selectItemAtIndex:1];
        [[m_window buttonOk] performClick:nil];
    });
    EXPECT_EQ((std::vector<std::string>{"B", "C", "D"}), Names(*[m_tab _applications]));
    EXPECT_FALSE([[m_tab buttonAdd] isEnabled]);
    [[m_dialog buttonApply] performClick:nil];
    EXPECT_EQ((std::vector<std::string>{"B", "C", "D"}), ConfiguredNames());
    const ZfExportParameters* added = Config()->GetRegisteredApplication(2);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(m_desktop, added->GetPath().c_str());
    EXPECT_EQ(ZfExportParameters::kTypeJpeg, added->GetType());
    EXPECT_EQ(3, added->GetQuality());
    EXPECT_EQ(ZfExportParameters::kColorSpaceAdobeRGB, added->GetColorSpace());
    EXPECT_FALSE(ApplyEnabled());
}

TEST_F(RegisteredApplicationGui, EditCancelledChangesNothingAndEditConfirmedMarksTheTab) {
    Register({Entry("A", m_app), Entry("B", m_app)});
    Select(1);
    Edit([&] {
        [[m_window textName] setStringValue:@"Changed"];
        [[m_window radioBitCount] selectCellAtRow:0 column:1];
        [[m_window buttonCancel] performClick:nil];
    });
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), Names(*[m_tab _applications]));
    EXPECT_EQ(8, (*[m_tab _applications])[1].GetBitCount());
    EXPECT_FALSE(ApplyEnabled());

    // A double-click on the row edits it too.
    Select(1);
    NSTableView* table = [m_tab tableApplications];
    RunDetail([&] { [table sendAction:[table doubleAction] to:[table target]]; },
              [&] {
                  [[m_window textName] setStringValue:@"Edited"];
                  [[m_window buttonOk] performClick:nil];
              });
    EXPECT_EQ((std::vector<std::string>{"A", "Edited"}), Names(*[m_tab _applications]));
    EXPECT_EQ(m_app, (*[m_tab _applications])[1].GetPath().c_str());
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), ConfiguredNames());
}

TEST_F(RegisteredApplicationGui, TheWindowShowsAndWritesBackTheRecord) {
    Register({});
    const struct {
        const char* what;
        ZfExportParameters entry;
        NSInteger typeIndex;
        NSInteger bitColumn;
        NSInteger colorIndex;
        bool qualityEnabled;
    } cases[] = {
        {"TIFF 16 bits", Entry("T", m_app, ZfExportParameters::kTypeTiff, 16, 1), 1, 1, 0, false},
        {"JPEG max in Adobe RGB", Entry("J", m_desktop, ZfExportParameters::kTypeJpeg, 8, 3, 2), 0, 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        [m_window _initialize:c.entry];
        EXPECT_EQ(c.typeIndex, [[m_window popupType] indexOfSelectedItem]);
        EXPECT_EQ(c.bitColumn, [[m_window radioBitCount] selectedColumn]);
        EXPECT_EQ(c.colorIndex, [[m_window popupColorSpace] indexOfSelectedItem]);
        EXPECT_EQ(c.entry.GetQuality(), [[m_window popupQuality] indexOfSelectedItem]);
        EXPECT_EQ(c.qualityEnabled, static_cast<bool>([[m_window popupQuality] isEnabled]));
        EXPECT_EQ(!c.qualityEnabled, static_cast<bool>([[m_window radioBitCount] isEnabled]));
        EXPECT_TRUE([[m_window popupColorSpace] isEnabled]);
        EXPECT_EQ(c.entry.GetPath().c_str(), Str([[m_window textPath] stringValue]));
        EXPECT_TRUE([[m_window buttonOk] isEnabled]);

        zmtest::ModalGuard guard;
        zmtest::PerformLater([&] { [[m_window buttonOk] performClick:nil]; });
        EXPECT_EQ(1, [NSApp runModalForWindow:m_window]);
        EXPECT_FALSE(guard.Fired());
        const ZfExportParameters* written = [m_window _exportParameters];
        ASSERT_NE(nullptr, written);
        EXPECT_EQ(c.entry.GetName(), written->GetName());
        EXPECT_EQ(c.entry.GetPath(), written->GetPath());
        EXPECT_EQ(c.entry.GetType(), written->GetType());
        EXPECT_EQ(c.entry.GetColorSpace(), written->GetColorSpace());
        EXPECT_EQ(c.entry.GetQuality(), written->GetQuality());
        if (c.entry.GetType() == ZfExportParameters::kTypeTiff) {
            EXPECT_EQ(c.entry.GetBitCount(), written->GetBitCount());
        }
    }

    // An application that is gone shows no path, so OK waits for another.
    [m_window _initialize:Entry("Gone", m_dir.file("Gone.app"))];
    EXPECT_EQ("", Str([[m_window textPath] stringValue]));
    EXPECT_FALSE([[m_window buttonOk] isEnabled]);
}

TEST_F(RegisteredApplicationGui, NameIsCutAtItsLimit) {
    Register({});
    [m_window _initialize:ZfExportParameters()];
    NSString* sixty = [@"" stringByPaddingToLength:60 withString:@"n" startingAtIndex:0];
    // U+1F600, two code units, straddling the limit.
    NSString* face = [NSString stringWithUTF8String:"\xF0\x9F\x98\x80"];
    const struct {
        const char* what;
        NSString* typed;
        NSString* kept;
    } cases[] = {
        {"60 characters stay", sixty, sixty},
        {"the 61st is cut", [sixty stringByAppendingString:@"x"], sixty},
        {"a character is not split", [[sixty substringToIndex:59] stringByAppendingString:face],
         [sixty substringToIndex:59]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        [[m_window textName] setStringValue:c.typed];
        [m_window controlTextDidChange:[NSNotification notificationWithName:NSControlTextDidChangeNotification
                                                                       object:[m_window textName]]];
        EXPECT_TRUE([[[m_window textName] stringValue] isEqualToString:c.kept]);
    }
}

TEST_F(RegisteredApplicationGui, ChoosingAnApplicationFillsAnEmptyName) {
    Register({});
    const struct {
        const char* what;
        std::string path;
        NSString* typed;
        const char* name;
    } cases[] = {
        {"bundle", m_app, @"", "Viewer"},
        {"desktop entry", m_desktop, @"", "photo-tool"},
        {"name already typed", m_app, @"My Viewer", "My Viewer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        [m_window _initialize:ZfExportParameters()];
        EXPECT_FALSE([[m_window buttonOk] isEnabled]);
        [[m_window textName] setStringValue:c.typed];
        [m_window _takeApplicationPath:zmtest::Ns(c.path)];
        EXPECT_EQ(c.name, Str([[m_window textName] stringValue]));
        EXPECT_EQ(c.path, Str([[m_window textPath] stringValue]));
        EXPECT_TRUE([[m_window buttonOk] isEnabled]);
    }
}

} // namespace
