// The application test kit itself: the application it makes, and the modal
// helpers a dialog test relies on (acting inside the session, and the guard
// that ends a session nobody ends).
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include "ZmApplication.h"
#include "ZmTestKit.h"

namespace {

class ZmTestKitGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
        m_panel = xptest::NewTestPanel(NSMakeRect(200, 200, 200, 100));
    }
    void TearDown() override {
        [m_panel close];
        [m_panel release];
    }

    NSPanel* m_panel = nil;
};

TEST_F(ZmTestKitGui, ApplicationIsMadeAsTheProgramMakesIt) {
    EXPECT_TRUE([NSApp isKindOfClass:[ZmApplication class]]);
    EXPECT_EQ(NSApp, zmtest::StartApplication());
    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
    EXPECT_TRUE([[defaults stringForKey:@"NSMenuInterfaceStyle"] isEqual:@"NSMacintoshInterfaceStyle"]);
    EXPECT_TRUE([defaults boolForKey:@"GSSuppressAppIcon"]);
    // The layout loader is in place: the main layout loads by name.
    EXPECT_TRUE([NSBundle loadNibNamed:@"MainMenu" owner:NSApp]);
    EXPECT_NE(nil, [NSApp mainMenu]);
}

TEST_F(ZmTestKitGui, WorkDoneInsideTheModalSessionEndsIt) {
    bool sawModal = false;
    zmtest::PerformLater([&] {
        sawModal = [NSApp modalWindow] == m_panel;
        zmtest::StopModal(5);
    });
    zmtest::ModalGuard guard;
    EXPECT_EQ(5, [NSApp runModalForWindow:m_panel]);
    EXPECT_TRUE(sawModal);
    EXPECT_FALSE(guard.Fired());
}

TEST_F(ZmTestKitGui, GuardEndsADialogNobodyEnds) {
    zmtest::ModalGuard guard(0.5);
    EXPECT_EQ(zmtest::kModalGuardCode, [NSApp runModalForWindow:m_panel]);
    EXPECT_TRUE(guard.Fired());
}

} // namespace
