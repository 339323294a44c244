// The saved-settings palette against a real raw image window: the list and
// its buttons following the selection, applying a set as one undo step,
// saving the image's settings under a typed name (and nothing after the close
// box), the name's limit typed for real, deleting with the
// buttons and with real key presses, the list's column following the
// longest name, and the viewer opened on the selected set.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "DevParameterPoolPalettePanel.h"
#include "ParametersViewController.h"
#include "XpAutoreleasePool.h"
#include "XpToneCurve.h"
#include "ZfApplication.h"
#include "ZfCommand.h"
#include "ZfConfiguration.h"
#include "ZfDevelopmentParameters.h"
#include "ZfDocument.h"
#include "ZfImage.h"
#include "ZfViewDevelopment.h"
#include "ZmDocument.h"
#include "ZmPaletteTestKit.h"
#include "ZmTestKit.h"

namespace {

std::string Str(NSString* text) { return text != nil ? std::string([text UTF8String]) : std::string(); }

class ParameterPoolGui : public zmtest::PaletteGuiTest {
protected:
    void SetUp() override {
        zmtest::PaletteGuiTest::SetUp();
        if (HasFatalFailure()) return;
        ClearPool();
        m_pool = Panel<DevParameterPoolPalettePanel>(kPaletteTagParameterPool);
        ASSERT_NE(nil, m_pool);
        m_table = [m_pool tableParameters];
        ASSERT_NE(nil, m_table);
        Reload();
    }

    void TearDown() override {
        if (m_pool != nil && [[m_pool saveWindow] isVisible]) [[m_pool saveWindow] orderOut:nil];
        ClearPool();
        zmtest::PaletteGuiTest::TearDown();
    }

    static ZfConfiguration* Configuration() { return ZfGetApplication()->GetConfiguration(); }

    static void ClearPool() {
        while (Configuration()->GetParameterPoolCount() > 0) Configuration()->RemoveParameterPoolEntry(0);
    }

    // Image 0's exposure of the open document, in its current colour mode.
    float Exposure() {
        voxa_tavik::Adjuster* adjuster =
            m_zfDocument->GetImage(kZfWorkingImage)->GetDevelopmentParameters().GetCurrentAdjuster();
        return adjuster != nullptr ? adjuster->m_exposure : -1000.0f;
    }

    // A set made of the open image's own, renamed, with another exposure and
    // red curve, appended to the pool behind the palette's back (Reload
    // shows it).
    void AddEntry(const std::string& name, float exposure) {
        std::unique_ptr<ZfDevelopmentParameters> set(
            m_zfDocument->GetImage(kZfWorkingImage)->GetDevelopmentParameters().Clone());
        ASSERT_TRUE(set && set->GetCurrentAdjuster() != nullptr);
        set->SetName(XpString(name.c_str()));
        set->GetCurrentAdjuster()->m_exposure = exposure;
        set->GetToneCurve(0)->SetControlPoint(0, XpToneCurve::Point(0.1, 0.2));
        (void)Configuration()->AddParameterPoolEntry(*set);
    }

    // The control points of the open image's red curve.
    std::vector<XpToneCurve::Point> RedPoints() {
        XpToneCurve* red = m_zfDocument->GetImage(kZfWorkingImage)->GetDevelopmentParameters().GetToneCurve(0);
        return red != nullptr ? red->GetControlPoints() : std::vector<XpToneCurve::Point>();
    }

    void Reload() {
        [m_table reloadData];
        [m_pool _updateTableColumnWidth];
        [m_pool _updateControls];
    }

    // Selects the row as a click does (the delegate hears of it).
    void Select(NSInteger row) {
        [m_table selectRowIndexes:[NSIndexSet indexSetWithIndex:static_cast<NSUInteger>(row)] byExtendingSelection:NO];
    }

    // The names the list shows, top to bottom.
    std::vector<std::string> Listed() {
        std::vector<std::string> names;
        NSTableColumn* column = [[m_table tableColumns] objectAtIndex:0];
        for (NSInteger row = 0; row < [m_pool numberOfRowsInTableView:m_table]; ++row)
            names.push_back(Str([m_pool tableView:m_table objectValueForTableColumn:column row:row]));
        return names;
    }

    // Apply, Delete and View enabled, in that order; and Save.
    std::vector<bool> SelectionButtons() {
        return {[[m_pool buttonApply] isEnabled] == YES, [[m_pool buttonDelete] isEnabled] == YES,
                [[m_pool buttonView] isEnabled] == YES};
    }

    DevParameterPoolPalettePanel* m_pool = nil;
    NSTableView* m_table = nil;
};

const std::vector<bool> kAllEnabled = {true, true, true};
const std::vector<bool> kAllDisabled = {false, false, false};

TEST_F(ParameterPoolGui, TheListShowsThePoolByNameAndTheButtonsFollowTheSelection) {
    // An empty pool: nothing to apply, delete or view; Save is there.
    EXPECT_EQ(0, [m_pool numberOfRowsInTableView:m_table]);
    EXPECT_EQ(kAllDisabled, SelectionButtons());
    EXPECT_TRUE([[m_pool buttonSave] isEnabled]);
    for (NSButton* button : {[m_pool buttonApply], [m_pool buttonDelete], [m_pool buttonSave],
                             [m_pool buttonView]})
        EXPECT_GT([[button title] length], 0u);

    AddEntry("Portrait", 0.25f);
    AddEntry("Harbour at dusk", -0.25f);
    Reload();
    EXPECT_EQ((std::vector<std::string>{"Portrait", "Harbour at dusk"}), Listed());
    EXPECT_EQ(kAllDisabled, SelectionButtons());
    Select(1);
    EXPECT_EQ(kAllEnabled, SelectionButtons());
    [m_table deselectAll:nil];
    EXPECT_EQ(kAllDisabled, SelectionButtons());

    // Without a selection the actions do nothing (no step, no entry gone, no
    // viewer).
    const int steps = UndoCount();
    zmtest::ModalGuard guard;
    [m_pool receiveApply:nil];
    [m_pool receiveDelete:nil];
    [m_pool receiveView:nil];
    EXPECT_FALSE(guard.Fired());
    EXPECT_EQ(steps, UndoCount());
    EXPECT_EQ(2, Configuration()->GetParameterPoolCount());

    // A selection that the pool no longer reaches goes with the reload.
    Select(1);
    Configuration()->RemoveParameterPoolEntry(1);
    Reload();
    EXPECT_EQ((std::vector<std::string>{"Portrait"}), Listed());
    EXPECT_EQ(kAllDisabled, SelectionButtons());
}

TEST_F(ParameterPoolGui, ApplyingTheSelectedSetIsOneStepThatOneUndoTakesBack) {
    AddEntry("Bright", 0.5f);
    AddEntry("Dark", -0.75f);
    Reload();
    const float original = Exposure();
    ASSERT_NE(-0.75f, original);
    const std::vector<XpToneCurve::Point> originalRed = RedPoints();
    const int before = UndoCount();

    Select(1);
    [[m_pool buttonApply] performClick:nil];
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_EQ(zfCommandKindPasteParameters, TopKind());
    EXPECT_EQ(-0.75f, Exposure());
    ASSERT_FALSE(RedPoints().empty());
    EXPECT_DOUBLE_EQ(0.1, RedPoints().front().x);
    // The palettes follow the document (the view model answers in EV, twice
    // the stored value).
    EXPECT_TRUE(zmtest::RunUntil([&] { return m_view->GetExposure() == -1.5f; })) << m_view->GetExposure();

    [m_document receiveEditUndo:nil];
    EXPECT_EQ(before, UndoCount());
    EXPECT_EQ(original, Exposure());
    const std::vector<XpToneCurve::Point> red = RedPoints();
    ASSERT_EQ(originalRed.size(), red.size());
    for (size_t i = 0; i < red.size(); ++i) {
        EXPECT_EQ(originalRed[i].x, red[i].x) << i;
        EXPECT_EQ(originalRed[i].y, red[i].y) << i;
    }
    // The pool is untouched by either.
    EXPECT_EQ(2, Configuration()->GetParameterPoolCount());
    EXPECT_EQ(-0.75f, Configuration()->GetParameterPoolEntry(1)->GetCurrentAdjuster()->m_exposure);
}

TEST_F(ParameterPoolGui, SavingAppendsTheImagesSettingsUnderTheTypedNameOnlyAfterOk) {
    const std::string seventy = std::string(35, 'a') + std::string(35, 'b');
    struct Case {
        const char* what;
        std::string typed;
        // How the window is left: OK or the close box.
        void (*end)(DevParameterPoolSaveWindow* window);
        const char* saved;  // the new entry's name; null: nothing added
    };
    auto ok = [](DevParameterPoolSaveWindow* w) { [[w buttonOk] performClick:nil]; };
    auto closeBox = [](DevParameterPoolSaveWindow* w) { [w performClose:nil]; };
    const std::string sixty = seventy.substr(0, 60);
    const Case cases[] = {
        {"OK", "Evening", ok, "Evening"},
        {"OK, the same name again", "Evening", ok, "Evening"},
        {"OK, 70 characters", seventy, ok, sixty.c_str()},
        {"close box", "Morning", closeBox, nullptr},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XpAutoreleasePool pool;
        DevParameterPoolSaveWindow* window = [m_pool saveWindow];
        ASSERT_NE(nil, window);
        zmtest::ModalGuard guard;
        bool okEnabled = false;
        zmtest::PerformWhen type([&] { return [NSApp modalWindow] == window; }, [&] {
            // Typed into the field as the keyboard does (the field editor
            // has the focus as the window opens).
            NSText* editor = [[window editName] currentEditor];
            if (editor != nil) [editor insertText:zmtest::Ns(c.typed)];
            okEnabled = [[window buttonOk] isEnabled] == YES;
            c.end(window);
        });
        [[m_pool buttonSave] performClick:nil];
        EXPECT_FALSE(guard.Fired());
        EXPECT_TRUE(okEnabled);
        EXPECT_FALSE([window isVisible]);
        if (c.saved != nullptr) expected.push_back(c.saved);
        EXPECT_EQ(expected, Listed());
    }
    // Each saved set is the image's whole set under its name.
    ASSERT_EQ(3, Configuration()->GetParameterPoolCount());
    ZfDevelopmentParameters& image = m_zfDocument->GetImage(kZfWorkingImage)->GetDevelopmentParameters();
    ZfDevelopmentParameters* saved = Configuration()->GetParameterPoolEntry(0);
    EXPECT_EQ(image.GetCurrentColorMode(), saved->GetCurrentColorMode());
    EXPECT_EQ(Exposure(), saved->GetCurrentAdjuster()->m_exposure);
    EXPECT_TRUE(saved->HasTheToneCurvesOf(image));
}

// Screen-level keyboard: the save window is key and typed into for real.
TEST_F(ParameterPoolGui, ATypedNameStopsAtSixtyCharactersAndAnEmptyNameCannotBeConfirmed) {
    DevParameterPoolSaveWindow* window = [m_pool saveWindow];
    [window _initialize];
    EXPECT_FALSE([[window buttonOk] isEnabled]);
    EXPECT_EQ([[window buttonOk] cell], [window defaultButtonCell]);
    [window makeKeyAndOrderFront:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [window isKeyWindow] == YES; }));
    [window makeFirstResponder:[window editName]];

    const std::string typed = "abcdefghij0123456789abcdefghij0123456789abcdefghij0123456789ABCDEFGHIJ";
    ASSERT_EQ(70u, typed.size());
    ASSERT_EQ(0, zmtest::RunProgram({"xdotool", "type", "--delay", "5", typed}));
    // One key more, so that the wait ends after every typed key was served.
    ASSERT_EQ(0, zmtest::RunProgram({"xdotool", "key", "BackSpace"}));
    ASSERT_TRUE(zmtest::RunUntil([&] { return [[window _name] length] == 59; })) << Str([window _name]);
    EXPECT_EQ(typed.substr(0, 59), Str([window _name]));
    EXPECT_TRUE([[window buttonOk] isEnabled]);

    ASSERT_EQ(0, zmtest::RunProgram({"xdotool", "key", "--repeat", "59", "--delay", "5", "BackSpace"}));
    ASSERT_TRUE(zmtest::RunUntil([&] { return [[window _name] length] == 0; })) << Str([window _name]);
    EXPECT_FALSE([[window buttonOk] isEnabled]);
    [window receiveOk:nil];
    EXPECT_TRUE([window isVisible]);
    [window orderOut:nil];
}

TEST_F(ParameterPoolGui, DeleteRemovesTheSelectedSetAndSoDoForwardDeleteAndControlDeleteInTheList) {
    for (const char* name : {"One", "Two", "Three", "Four", "Five", "Six"}) AddEntry(name, 0.1f);
    Reload();
    Select(1);
    [[m_pool buttonDelete] performClick:nil];
    EXPECT_EQ((std::vector<std::string>{"One", "Three", "Four", "Five", "Six"}), Listed());
    // Nothing stays selected for a second press to take.
    EXPECT_EQ(-1, [m_table selectedRow]);
    EXPECT_EQ(kAllDisabled, SelectionButtons());

    [m_pool _ignoreOrderWindow];
    [m_pool makeKeyAndOrderFront:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [m_pool isKeyWindow] == YES; }));
    ASSERT_TRUE([m_pool makeFirstResponder:m_table]);
    struct Case {
        const char* key;  // xdotool's name
        bool deletes;
    };
    const Case cases[] = {
        {"Delete", true}, {"BackSpace", false}, {"ctrl+BackSpace", true}, {"shift+Delete", false}, {"a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Select(0);
        const std::vector<std::string> before = Listed();
        if (c.deletes) {
            ASSERT_EQ(0, zmtest::RunProgram({"xdotool", "key", c.key}));
            ASSERT_TRUE(zmtest::RunUntil([&] { return Listed().size() + 1 == before.size(); }));
            EXPECT_EQ(std::vector<std::string>(before.begin() + 1, before.end()), Listed());
        } else {
            // Down moves the selection once the key before it was served.
            ASSERT_EQ(0, zmtest::RunProgram({"xdotool", "key", c.key, "Down"}));
            ASSERT_TRUE(zmtest::RunUntil([&] { return [m_table selectedRow] == 1; })) << [m_table selectedRow];
            EXPECT_EQ(before, Listed());
        }
    }

    // The keys count only while the list has the focus.
    Select(0);
    [m_pool makeFirstResponder:nil];
    NSString* character = [NSString stringWithFormat:@"%C", static_cast<unichar>(NSDeleteFunctionKey)];
    NSEvent* forwardDelete = [NSEvent keyEventWithType:NSKeyDown
                                              location:NSZeroPoint
                                         modifierFlags:0
                                             timestamp:0
                                          windowNumber:[m_pool windowNumber]
                                               context:nil
                                            characters:character
                           charactersIgnoringModifiers:character
                                             isARepeat:NO
                                               keyCode:119];
    const size_t count = Listed().size();
    [m_pool keyDown:forwardDelete];
    EXPECT_EQ(count, Listed().size());
    [m_pool orderOut:nil];
}

TEST_F(ParameterPoolGui, TheColumnIsAsWideAsTheLongestNameNeedsAndNarrowsAgainWithoutIt) {
    AddEntry("Short", 0.0f);
    Reload();
    NSTableColumn* column = [[m_table tableColumns] objectAtIndex:0];
    const CGFloat visible = [[[m_table enclosingScrollView] contentView] bounds].size.width;
    EXPECT_LE([column width], visible + 0.5);

    NSString* longName = @"Evening light over the old harbour, warm and soft, no. 2";
    AddEntry(Str(longName), 0.0f);
    Reload();
    NSCell* cell = [[[column dataCell] copy] autorelease];
    [cell setStringValue:longName];
    EXPECT_GT([cell cellSize].width, visible);
    EXPECT_GE([column width], [cell cellSize].width);
    EXPECT_GE([column width], [longName sizeWithAttributes:nil].width);
    EXPECT_GE([m_table frame].size.width, [column width]);

    Select(1);
    [[m_pool buttonDelete] performClick:nil];
    EXPECT_LE([column width], visible + 0.5);
}

TEST_F(ParameterPoolGui, ViewShowsTheSelectedSetInTheViewerUntilItIsClosed) {
    AddEntry("First", 0.0f);
    AddEntry("Second", 0.5f);
    Reload();
    Select(1);
    zmtest::ModalGuard guard;
    std::string shownName;
    std::string shownExposure;
    zmtest::PerformWhen view([] { return [[[NSApp modalWindow] delegate] isKindOfClass:[ParametersViewController class]]; }, [&] {
        ParametersViewController* viewer = [[NSApp modalWindow] delegate];
        shownName = Str([[viewer textName] stringValue]);
        // The exposure row, "Commands/11".
        NSTableView* table = [viewer tableParameters];
        shownExposure = Str([viewer tableView:table
                            objectValueForTableColumn:[table tableColumnWithIdentifier:@"Value"]
                                                  row:3]);
        [[viewer buttonOk] performClick:nil];
    });
    [[m_pool buttonView] performClick:nil];
    EXPECT_FALSE(guard.Fired());
    EXPECT_TRUE(view.Acted());
    EXPECT_EQ("Second", shownName);
    EXPECT_EQ("+1.00EV", shownExposure);
    EXPECT_EQ(nil, [NSApp modalWindow]);
}

} // namespace
