// The window manager's offers of the keyboard against the application's own
// changes of the key window, on the private X server: the offers are sent
// from a connection of the test's own, as a window manager sends them.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include "PlatformInputFocus.h"
#include "XpTestApplication.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#import <GNUstepGUI/GSDisplayServer.h>
#include <X11/Xlib.h>

namespace {

class PlatformInputFocusGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, xptest::StartApplication());
        m_left = xptest::NewTestPanel(NSMakeRect(100, 100, 200, 100));
        m_right = xptest::NewTestPanel(NSMakeRect(400, 100, 200, 100));
    }
    void TearDown() override {
        [m_left close];
        [m_left release];
        [m_right close];
        [m_right release];
    }

    // Reads what the server has sent the application by now (the offers
    // among it) without serving it.
    static void ReadConnection() {
        XSync(static_cast<Display*>([GSCurrentServer() serverDevice]), False);
    }

    NSPanel* m_left = nil;
    NSPanel* m_right = nil;
};

// Each step sends the right window an offer or marks a change of the key
// window of the application's own (to the left window); after each the
// right window's last offer is out of date, or not, as the table says.
TEST_F(PlatformInputFocusGui, AnOfferMadeBeforeTheApplicationsOwnKeyChangeIsOutOfDate) {
    enum Step { kOffer, kOwnChange };
    const struct {
        Step step;
        bool outdated;
        const char* what;
    } steps[] = {
        {kOwnChange, false, "no offer to the window read yet"},
        {kOffer, false, "an offer made after the change"},
        {kOwnChange, true, "the change follows the offer"},
        {kOffer, false, "a fresh offer after the stale one: the newest counts"},
        {kOwnChange, true, "both offers made before the last change"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.step == kOffer) {
            ASSERT_TRUE(xptest::OfferKeyboard(m_right));
        } else {
            platform_layer::NoteOwnKeyWindowChange(m_left);
        }
        ReadConnection();
        EXPECT_EQ(s.outdated, platform_layer::IsOutdatedFocusOffer(m_right));
    }
    // An offer to the other window tells nothing of this one's.
    ASSERT_TRUE(xptest::OfferKeyboard(m_left));
    ReadConnection();
    EXPECT_TRUE(platform_layer::IsOutdatedFocusOffer(m_right));
    EXPECT_FALSE(platform_layer::IsOutdatedFocusOffer(m_left));
    EXPECT_FALSE(platform_layer::IsOutdatedFocusOffer(nil));
}

} // namespace
