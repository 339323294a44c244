// Prompts from the framework to the user: the message dialog's layout per
// prompt type, the automatic answer and the prompts the user asked not to
// see again, the application controller's bridge (which kinds travel, from
// a worker thread while idle or during another dialog, from the main thread
// through the framework's wait loop), closing the window of a document that
// failed to open, and the answer given when the dialog cannot be loaded.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>
#include <objc/runtime.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ApplicationController.h"
#include "MessageDialogController.h"
#include "MyDocumentMembers.h"
#include "XpAutoreleasePool.h"
#include "ZfApplication.h"
#include "ZfNotification.h"
#include "ZmApplication.h"
#include "ZmDocumentController.h"
#include "ZmTestKit.h"

// A document window's document as the prompt bridge sees it: a framework
// document behind a Cocoa document; counts its closes.
@interface ZmFakeImageDocument : NSDocument <ZmFrameworkDocument> {
@public
    MyDocumentMembers* members;
    int closes;
}
@end

@implementation ZmFakeImageDocument
- (id)init {
    self = [super init];
    if (self != nil) members = new MyDocumentMembers();
    return self;
}
- (void)dealloc {
    delete members;
    [super dealloc];
}
- (MyDocumentMembers*)GetZfDocumentPtr {
    return members;
}
- (void)close {
    ++closes;
    [super close];
}
@end

namespace {

// The message dialog that runs modally now, nil when none does.
MessageDialogController* ShownDialog() {
    id delegate = [[NSApp modalWindow] delegate];
    return [delegate isKindOfClass:[MessageDialogController class]] ? delegate : nil;
}

// What a test sees of a shown dialog.
struct Shown {
    NSSize content = NSZeroSize;
    NSRect ok = NSZeroRect, yes = NSZeroRect, yesToAll = NSZeroRect, no = NSZeroRect, cancel = NSZeroRect;
    NSRect message = NSZeroRect, title = NSZeroRect, icon = NSZeroRect, check = NSZeroRect;
    bool checkEnabled = false;
    int defaultAnswer = 0;  // the default button's answer; 0: none
    std::string messageText;
    int iconInk = 0;  // pixels within the icon's frame that are not the window's background
};

// The pixels of the rectangle of the view that differ from the view's
// background (the colour at its top-left corner, which nothing covers).
int InkIn(NSView* view, NSRect rect) {
    if (NSIsEmptyRect(rect)) return 0;
    [view display];
    const NSRect bounds = [view bounds];
    NSBitmapImageRep* rep = [view bitmapImageRepForCachingDisplayInRect:bounds];
    [view cacheDisplayInRect:bounds toBitmapImageRep:rep];
    auto at = [&](int x, int y) {
        return [[rep colorAtX:x y:y] colorUsingColorSpaceName:NSCalibratedRGBColorSpace];
    };
    NSColor* background = at(1, 1);
    int ink = 0;
    // The read-back's rows run from the top of the view down.
    const int top = static_cast<int>(NSHeight(bounds) - NSMaxY(rect));
    for (int y = top; y < top + static_cast<int>(NSHeight(rect)); ++y) {
        for (int x = static_cast<int>(NSMinX(rect)); x < static_cast<int>(NSMaxX(rect)); ++x) {
            NSColor* c = at(x, y);
            if (std::fabs([c redComponent] - [background redComponent]) > 0.1 ||
                std::fabs([c greenComponent] - [background greenComponent]) > 0.1 ||
                std::fabs([c blueComponent] - [background blueComponent]) > 0.1)
                ++ink;
        }
    }
    return ink;
}

NSButton* ButtonFor(MessageDialogController* dialog, int answer) {
    switch (answer) {
    case zfPromptOK: return [dialog buttonOk];
    case zfPromptCancel: return [dialog buttonCancel];
    case zfPromptYes: return [dialog buttonYes];
    case zfPromptNo: return [dialog buttonNo];
    default: return [dialog buttonYesToAll];
    }
}

Shown Look(MessageDialogController* dialog) {
    Shown shown;
    shown.content = [[[dialog window] contentView] frame].size;
    shown.ok = [[dialog buttonOk] frame];
    shown.yes = [[dialog buttonYes] frame];
    shown.yesToAll = [[dialog buttonYesToAll] frame];
    shown.no = [[dialog buttonNo] frame];
    shown.cancel = [[dialog buttonCancel] frame];
    shown.message = [[dialog textMessage] frame];
    shown.title = [[dialog textTitle] frame];
    shown.icon = [[dialog icon] frame];
    shown.check = [[dialog checkMark] frame];
    shown.checkEnabled = [[dialog checkMark] isEnabled];
    NSButtonCell* cell = [[dialog window] defaultButtonCell];
    for (int answer : {zfPromptOK, zfPromptCancel, zfPromptYes, zfPromptNo, zfPromptYesToAll}) {
        NSButton* button = ButtonFor(dialog, answer);
        if (cell != nil && [button cell] == cell && [button isEnabled]) shown.defaultAnswer = answer;
    }
    shown.messageText = [[[dialog textMessage] stringValue] UTF8String];
    shown.iconInk = InkIn([[dialog window] contentView], shown.icon);
    return shown;
}

// Answers the message dialogs that come up while it lives, one after the
// other, as a user would: looks at each (into `shown`), ticks the check box
// when told to and presses the button of the answer. A prompt arrives at
// the main thread at a moment of its own, so a helper thread asks the main
// thread, perform after perform, whether a dialog runs.
class Answerer {
public:
    explicit Answerer(int answer, bool tick = false) : m_answer(answer), m_tick(tick), m_thread([this] { Loop(); }) {}
    ~Answerer() {
        m_stop = true;
        // Serve the perform the helper may be waiting for.
        (void)zmtest::RunUntil([&] { return m_ended.load(); });
        m_thread.join();
    }

    int Answered() const { return m_answered.load(); }
    std::vector<Shown> SeenDialogs() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_shown;
    }

private:
    void Loop() {
        while (!m_stop) {
            auto served = std::make_shared<std::atomic<bool>>(false);
            auto mutex = std::make_shared<std::mutex>();
            auto changed = std::make_shared<std::condition_variable>();
            zmtest::PerformLater([=] {
                // The helper may go on (and the kit free this function)
                // as soon as it is told: only these copies are used then.
                const auto servedHere = served;
                const auto mutexHere = mutex;
                const auto changedHere = changed;
                MessageDialogController* dialog = ShownDialog();
                // A dialog answered already may run on until its session
                // notices the end.
                if (dialog != nil && dialog != m_last && [[dialog window] isVisible]) {
                    m_last = dialog;
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_shown.push_back(Look(dialog));
                    }
                    if (m_tick) [[dialog checkMark] setState:NSOnState];
                    ++m_answered;
                    [ButtonFor(dialog, m_answer) performClick:nil];
                }
                {
                    std::lock_guard<std::mutex> lock(*mutexHere);
                    *servedHere = true;
                }
                changedHere->notify_all();
            });
            std::unique_lock<std::mutex> lock(*mutex);
            if (!changed->wait_for(lock, std::chrono::seconds(static_cast<int>(zmtest::kGuardSeconds)),
                                   [&] { return served->load(); })) {
                break;
            }
        }
        m_ended = true;
    }

    const int m_answer;
    const bool m_tick;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_answered{0};
    std::mutex m_mutex;
    std::vector<Shown> m_shown;
    MessageDialogController* m_last = nil;  // main thread only
    std::thread m_thread;
};

XpSharedPtr<ZfNotification> Prompt(int kind, int buttons, const char* message, const char* signature = "",
                                   const char* check = "", const XpSharedPtr<ZfDocument>& document = {},
                                   int code = 0x8000) {
    ZfNotificationWithPrompt* prompt = nullptr;
    switch (kind) {
    case zfKindInformation: prompt = new ZfNotificationInformation(document, code, XpSharedPtr<ZfObject>()); break;
    case zfKindWarning: prompt = new ZfNotificationWarning(document, code, XpSharedPtr<ZfObject>()); break;
    default: prompt = new ZfNotificationError(document, code, XpSharedPtr<ZfObject>()); break;
    }
    prompt->SetPromptType(buttons);
    prompt->SetMessage(message);
    prompt->SetSignature(signature);
    prompt->SetCheckMessage(check);
    return XpSharedPtr<ZfNotification>(prompt);
}

// The dialog alone, run for one prompt and answered in its modal session.
int RunDialog(int type, NSString* message, NSString* check, NSString* signature, int answer, Shown* shown,
              bool tick = false) {
    MessageDialogController* dialog = [MessageDialogController _create];
    EXPECT_NE(nil, dialog);
    if (dialog == nil) return -1;
    [dialog _initialize:message withPromptType:type];
    [dialog _setCheckMessage:check withSignature:signature];
    zmtest::PerformLater([&] {
        MessageDialogController* running = ShownDialog();
        if (running == nil) return;
        if (shown != nullptr) *shown = Look(running);
        if (tick) [[running checkMark] setState:NSOnState];
        [ButtonFor(running, answer) performClick:nil];
    });
    zmtest::ModalGuard guard;
    const int result = [dialog _doModal];
    EXPECT_FALSE(guard.Fired());
    return result;
}

class MessageDialogGui : public ::testing::Test {
protected:
    void SetUp() override {
        {
            XpAutoreleasePool pool;
            m_suppressions = [Suppressions() retain];
        }
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
        m_controller = zmtest::LoadMainLayout();
        ASSERT_TRUE([m_controller isKindOfClass:[ApplicationController class]]);
    }

    // The prompts a test told not to be shown again are shown again after
    // it, so that no later test (or repetition) finds them answered.
    void TearDown() override {
        XpAutoreleasePool pool;
        NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
        NSEnumerator* keys = [Suppressions() keyEnumerator];
        for (NSString* key = [keys nextObject]; key != nil; key = [keys nextObject])
            if ([m_suppressions objectForKey:key] == nil) [defaults removeObjectForKey:key];
        keys = [m_suppressions keyEnumerator];
        for (NSString* key = [keys nextObject]; key != nil; key = [keys nextObject])
            [defaults setObject:[m_suppressions objectForKey:key] forKey:key];
        [m_suppressions release];
        m_suppressions = nil;
    }

    // The defaults that keep a prompt from being shown again, by key.
    static NSDictionary* Suppressions() {
        NSDictionary* all = [[NSUserDefaults standardUserDefaults] dictionaryRepresentation];
        NSMutableDictionary* found = [NSMutableDictionary dictionary];
        NSEnumerator* keys = [all keyEnumerator];
        for (NSString* key = [keys nextObject]; key != nil; key = [keys nextObject])
            if ([key hasPrefix:@"CheckFlags "]) [found setObject:[all objectForKey:key] forKey:key];
        return found;
    }

    ApplicationController* m_controller = nil;
    NSDictionary* m_suppressions = nil;
};

TEST_F(MessageDialogGui, ButtonsStandFromTheRightInTheirOrderWithTheRightDefault) {
    constexpr int kOk = zfPromptOK, kCancel = zfPromptCancel, kYes = zfPromptYes, kNo = zfPromptNo,
                  kAll = zfPromptYesToAll;
    struct Case {
        int type;
        std::vector<int> rightToLeft;
        int defaultButton;
        int pressed;
    } const cases[] = {
        {zfPromptKindInformation | kOk, {kOk}, kOk, kOk},
        {zfPromptKindWarning | kOk | kCancel, {kOk, kCancel}, kOk, kCancel},
        {zfPromptKindWarning | kYes | kNo | kCancel, {kYes, kNo, kCancel}, kYes, kNo},
        {zfPromptKindError | kOk | kYes, {kOk, kYes}, kYes, kOk},
        {zfPromptKindWarning | kOk | kCancel | kYes | kNo | kAll, {kOk, kYes, kAll, kNo, kCancel}, kYes, kAll},
        {zfPromptKindWarning | kNo | kCancel, {kNo, kCancel}, 0, kCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "type 0x" << c.type);
        Shown shown;
        EXPECT_EQ(c.pressed, RunDialog(c.type, @"A question.", @"Don't ask again", @"", c.pressed, &shown));
        const NSRect rects[] = {shown.ok, shown.cancel, shown.yes, shown.no, shown.yesToAll};
        auto rectOf = [&](int bit) {
            switch (bit) {
            case kOk: return rects[0];
            case kCancel: return rects[1];
            case kYes: return rects[2];
            case kNo: return rects[3];
            default: return rects[4];
            }
        };
        const CGFloat w = shown.ok.size.width > 0 ? shown.ok.size.width : rectOf(c.rightToLeft[0]).size.width;
        ASSERT_GT(w, 0);
        EXPECT_GE(shown.content.width, c.rightToLeft.size() * w + 36);
        CGFloat left = shown.content.width - 18 - w;
        for (int bit : c.rightToLeft) {
            EXPECT_EQ(left, rectOf(bit).origin.x) << "button " << bit;
            EXPECT_EQ(w, rectOf(bit).size.width) << "button " << bit;
            EXPECT_EQ(rectOf(c.rightToLeft[0]).origin.y, rectOf(bit).origin.y) << "button " << bit;
            left -= w;
        }
        for (int bit : {kOk, kCancel, kYes, kNo, kAll}) {
            if (std::find(c.rightToLeft.begin(), c.rightToLeft.end(), bit) == c.rightToLeft.end()) {
                EXPECT_TRUE(NSIsEmptyRect(rectOf(bit))) << "absent button " << bit;
            }
        }
        EXPECT_EQ(c.defaultButton, shown.defaultAnswer);
    }
}

// A prompt may name the button Return presses (the embedded-profile
// question names No unless the profile is Adobe RGB); one it does not offer
// leaves the usual default. Return answers with the default button, and
// the bridge hands the prompt's choice to the dialog.
TEST_F(MessageDialogGui, APromptsOwnDefaultButtonIsTheOneReturnPresses) {
    constexpr int kOk = zfPromptOK, kCancel = zfPromptCancel, kYes = zfPromptYes, kNo = zfPromptNo;
    struct Case {
        int buttons, named, shown;
    } const cases[] = {
        {kYes | kNo, kNo, kNo},        {kYes | kNo, kYes, kYes},         {kYes | kNo, 0, kYes},
        {kOk | kCancel, kCancel, kCancel}, {kYes | kNo, kCancel, kYes}, {kYes | kNo | kCancel, kNo, kNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "buttons 0x" << c.buttons << ", named 0x" << c.named);
        MessageDialogController* dialog = [MessageDialogController _create];
        ASSERT_NE(nil, dialog);
        [dialog _initialize:@"Treat it as Adobe RGB?" withPromptType:zfPromptKindWarning | c.buttons];
        [dialog _setCheckMessage:@"" withSignature:@""];
        [dialog _setDefaultButton:c.named];
        Shown shown;
        zmtest::PerformLater([&] {
            MessageDialogController* running = ShownDialog();
            if (running == nil) return;
            shown = Look(running);
            NSWindow* window = [running window];
            NSEvent* key = [NSEvent keyEventWithType:NSKeyDown
                                            location:NSZeroPoint
                                       modifierFlags:0
                                           timestamp:0
                                        windowNumber:[window windowNumber]
                                             context:nil
                                          characters:@"\r"
                                 charactersIgnoringModifiers:@"\r"
                                           isARepeat:NO
                                             keyCode:36];
            [window sendEvent:key];
        });
        zmtest::ModalGuard guard;
        EXPECT_EQ(c.shown, [dialog _doModal]);
        EXPECT_FALSE(guard.Fired());
        EXPECT_EQ(c.shown, shown.defaultAnswer);
    }

    // Through the bridge, as the reader's question arrives.
    Answerer user(kYes);
    XpSharedPtr<ZfNotification> prompt = Prompt(zfKindWarning, kYes | kNo, "Treat it as Adobe RGB?");
    static_cast<ZfNotificationWithPrompt*>(prompt.get())->SetDefaultButton(kNo);
    [m_controller _processWaitableNotify:[NSValue valueWithPointer:&prompt]];
    EXPECT_EQ(kYes, prompt->GetAnswer());
    ASSERT_EQ(1u, user.SeenDialogs().size());
    EXPECT_EQ(kNo, user.SeenDialogs()[0].defaultAnswer);
}

TEST_F(MessageDialogGui, NoCheckBoxTextMeansNoCheckBoxAndALongMessageGrowsUpwards) {
    Shown withBox, withoutBox, longMessage;
    const int type = zfPromptKindInformation | zfPromptOK;
    ASSERT_EQ(zfPromptOK, RunDialog(type, @"Short.", @"Don't show again", @"", zfPromptOK, &withBox));
    ASSERT_EQ(zfPromptOK, RunDialog(type, @"Short.", @"", @"", zfPromptOK, &withoutBox));
    NSMutableString* text = [NSMutableString string];
    for (int i = 0; i < 30; ++i) [text appendString:@"A long message that needs many lines to be read in full. "];
    ASSERT_EQ(zfPromptOK, RunDialog(type, text, @"Don't show again", @"", zfPromptOK, &longMessage));

    EXPECT_TRUE(withBox.checkEnabled);
    EXPECT_FALSE(withoutBox.checkEnabled);
    EXPECT_TRUE(NSIsEmptyRect(withoutBox.check));
    const CGFloat box = withBox.check.size.height;
    EXPECT_EQ(withBox.content.height - box, withoutBox.content.height);
    EXPECT_EQ(withBox.message.origin.y - box, withoutBox.message.origin.y);
    EXPECT_EQ(withBox.title.origin.y - box, withoutBox.title.origin.y);

    const CGFloat grow = longMessage.content.height - withBox.content.height;
    EXPECT_GT(grow, 0);
    EXPECT_EQ(withBox.message.origin.y, longMessage.message.origin.y) << "the message keeps its bottom edge";
    EXPECT_EQ(withBox.message.size.height + grow, longMessage.message.size.height);
    EXPECT_EQ(withBox.title.origin.y + grow, longMessage.title.origin.y);
    EXPECT_EQ(withBox.icon.origin.y + grow, longMessage.icon.origin.y);
    EXPECT_EQ(withBox.ok.origin.y, longMessage.ok.origin.y);
}

// The icon stands left of the title at its laid-out size and shows its
// picture, with or without the check box and for a long message.
TEST_F(MessageDialogGui, TheIconShowsBesideTheTitle) {
    const int type = zfPromptKindWarning | zfPromptYes | zfPromptNo;
    NSMutableString* text = [NSMutableString string];
    for (int i = 0; i < 20; ++i) [text appendString:@"A long message that needs many lines to be read in full. "];
    struct Case {
        NSString* message;
        NSString* check;
    } const cases[] = {{@"Short.", @"Don't show again"}, {@"Short.", @""}, {text, @"Don't show again"}};
    for (const Case& c : cases) {
        SCOPED_TRACE([c.check length]);
        Shown shown;
        ASSERT_EQ(zfPromptNo, RunDialog(type, c.message, c.check, @"", zfPromptNo, &shown));
        EXPECT_EQ(48, shown.icon.size.width);
        EXPECT_EQ(48, shown.icon.size.height);
        EXPECT_LE(NSMaxX(shown.icon), NSMinX(shown.title));
        EXPECT_GT(NSMaxY(shown.icon), NSMinY(shown.title));
        EXPECT_LE(NSMaxY(shown.icon), shown.content.height);
        // Its picture fills a good part of it.
        EXPECT_GT(shown.iconInk, 48 * 48 / 4);
    }
}

TEST_F(MessageDialogGui, AutomaticAnswerAndPromptsNotToBeShownAgain) {
    constexpr int kOk = zfPromptOK, kCancel = zfPromptCancel, kYes = zfPromptYes, kNo = zfPromptNo,
                  kAll = zfPromptYesToAll;
    struct Case {
        int type, answer;
    } const cases[] = {
        {kOk | kCancel, kOk}, {kYes | kNo, kYes},     {kNo | kAll, kAll}, {kNo | kCancel, kNo},
        {kCancel, kCancel},   {0x2000, kCancel},      {kOk | kYes | kNo | kAll | kCancel, kOk},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, ZmAutomaticAnswer(c.type)) << std::hex << c.type;
    EXPECT_EQ(nil, ZmPromptSuppressionKey(@""));
    EXPECT_TRUE([ZmPromptSuppressionKey(@"Overwrite") isEqualToString:@"CheckFlags Overwrite"]);

    // Answered No with the box ticked: from now on answered Yes, unseen.
    const int type = zfPromptKindWarning | kYes | kNo;
    EXPECT_EQ(kNo, RunDialog(type, @"Replace it?", @"Don't ask again", @"Overwrite", kNo, nullptr, true));
    EXPECT_TRUE([[NSUserDefaults standardUserDefaults] boolForKey:@"CheckFlags Overwrite"]);
    MessageDialogController* again = [MessageDialogController _create];
    [again _initialize:@"Replace it?" withPromptType:type];
    [again _setCheckMessage:@"Don't ask again" withSignature:@"Overwrite"];
    {
        zmtest::ModalGuard guard(5);
        EXPECT_EQ(kYes, [again _doModal]);
        EXPECT_FALSE(guard.Fired());
    }
    // The same prompt through the bridge is answered without a dialog.
    XpSharedPtr<ZfNotification> prompt = Prompt(zfKindWarning, kYes | kNo, "Replace it?", "Overwrite");
    [m_controller _processWaitableNotify:[NSValue valueWithPointer:&prompt]];
    EXPECT_EQ(kYes, prompt->GetAnswer());

    // A ticked box without a signature remembers nothing.
    EXPECT_EQ(kOk, RunDialog(zfPromptKindInformation | kOk, @"Done.", @"Don't show again", @"", kOk, nullptr, true));
    EXPECT_EQ(nil, [[NSUserDefaults standardUserDefaults] objectForKey:@"CheckFlags "]);
}

TEST_F(MessageDialogGui, OnlyPromptKindsTravelAndNoneCountsAsTaken) {
    struct Case {
        int kind;
        bool travels;
    } const cases[] = {{zfKindInternal, false}, {zfKindProgress, false}, {zfKindInformation, true},
                       {zfKindWarning, true},   {zfKindError, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        XpSharedPtr<ZfNotification> n;
        switch (c.kind) {
        case zfKindInternal:
            n = XpSharedPtr<ZfNotification>(
                new ZfNotificationInternal(XpSharedPtr<ZfDocument>(), 1, XpSharedPtr<ZfObject>(), false, true));
            break;
        case zfKindProgress:
            n = XpSharedPtr<ZfNotification>(
                new ZfNotificationProgress(XpSharedPtr<ZfDocument>(), 1, XpSharedPtr<ZfObject>()));
            break;
        default:
            // Suppressed, so that it is answered without a dialog.
            n = Prompt(c.kind, zfPromptOK | zfPromptCancel, "Seen?", "KindsTest");
            [[NSUserDefaults standardUserDefaults] setBool:YES forKey:@"CheckFlags KindsTest"];
            break;
        }
        EXPECT_FALSE([m_controller PostNotification:&n]);
        // A prompt's record holds a reference until the main thread served it.
        EXPECT_EQ(c.travels ? 2 : 1, n.UseCount());
        ASSERT_TRUE(zmtest::RunUntil([&] { return n.UseCount() == 1; }));
        EXPECT_EQ(c.travels ? zfPromptOK : 0, n->GetAnswer());
    }
}

TEST_F(MessageDialogGui, AWorkersPromptIsAnsweredWhileIdleAndDuringAnotherDialog) {
    // The poster waits for the answer on its own thread, as a reader does;
    // then it has `then` run on the main thread.
    auto post = [](int buttons, std::atomic<int>* answer, std::function<void()> then) {
        return std::thread([=] {
            XpSharedPtr<ZfNotification> prompt = Prompt(zfKindWarning, buttons, "Keep going?");
            ZfPostNotification(prompt);
            if (prompt->WaitForAnswer(-1) == 0) *answer = prompt->GetAnswer();
            if (then) zmtest::PerformLater(then);
        });
    };

    std::atomic<int> idleAnswer{-1};
    {
        Answerer user(zfPromptYes);
        std::thread poster = post(zfPromptYes | zfPromptNo, &idleAnswer, nullptr);
        EXPECT_TRUE(zmtest::RunUntil([&] { return idleAnswer.load() != -1; }));
        poster.join();
        EXPECT_EQ(1, user.Answered());
        ASSERT_EQ(1u, user.SeenDialogs().size());
        EXPECT_EQ("Keep going?", user.SeenDialogs()[0].messageText);
    }
    EXPECT_EQ(zfPromptYes, idleAnswer.load());

    // A progress dialog runs modally meanwhile (a stand-in panel): the
    // prompt comes up over it and, once answered, the panel runs on.
    std::atomic<int> modalAnswer{-1};
    NSPanel* progress = [xptest::NewTestPanel(NSMakeRect(300, 300, 240, 80)) autorelease];
    std::thread poster;
    bool stoppedAfterAnswer = false;
    {
        Answerer user(zfPromptNo);
        // The panel's session ends once the poster has its answer.
        zmtest::PerformLater([&] {
            poster = post(zfPromptYes | zfPromptNo, &modalAnswer, [&] {
                if ([NSApp modalWindow] != progress) return;
                stoppedAfterAnswer = true;
                zmtest::StopModal(7);
            });
        });
        zmtest::ModalGuard guard;
        EXPECT_EQ(7, [NSApp runModalForWindow:progress]);
        EXPECT_FALSE(guard.Fired());
        poster.join();
    }
    EXPECT_TRUE(stoppedAfterAnswer);
    EXPECT_EQ(zfPromptNo, modalAnswer.load());
}

TEST_F(MessageDialogGui, APromptWaitedForOnTheMainThreadIsShownThroughTheFrameworkPump) {
    Answerer user(zfPromptOK);
    XpSharedPtr<ZfNotification> prompt = Prompt(zfKindError, zfPromptOK, "The file could not be written.");
    ZfPostNotification(prompt);
    EXPECT_EQ(0, prompt->WaitForAnswer(-1));
    EXPECT_EQ(zfPromptOK, prompt->GetAnswer());
    EXPECT_EQ(1, user.Answered());
}

TEST_F(MessageDialogGui, AnErrorReadingADocumentClosesItsWindowAfterOk) {
    ZmDocumentController* documents = [m_controller documentController];
    struct Case {
        int kind;
        int code;
        bool closes;
    } const cases[] = {
        {zfKindError, zfCommandKindOpen, true},
        {zfKindError, zfCommandKindOpen + 1, false},
        {zfKindWarning, zfCommandKindOpen, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " code " << c.code);
        ZmFakeImageDocument* other = [[[ZmFakeImageDocument alloc] init] autorelease];
        ZmFakeImageDocument* failed = [[[ZmFakeImageDocument alloc] init] autorelease];
        other->members->m_pDocument = XpSharedPtr<ZfDocument>(new ZfDocument(1));
        failed->members->m_pDocument = XpSharedPtr<ZfDocument>(new ZfDocument(1));
        [documents addDocument:other];
        [documents addDocument:failed];

        XpSharedPtr<ZfNotification> error =
            Prompt(c.kind, zfPromptOK, "The file could not be read.", "", "", failed->members->m_pDocument, c.code);
        Answerer user(zfPromptOK);
        [m_controller _processWaitableNotify:[NSValue valueWithPointer:&error]];
        EXPECT_EQ(1, user.Answered());
        EXPECT_EQ(zfPromptOK, error->GetAnswer());
        EXPECT_EQ(c.closes ? 1 : 0, failed->closes);
        EXPECT_EQ(0, other->closes);
        [documents removeDocument:failed];
        [documents removeDocument:other];
    }
}

// A question answered on its way to the main thread (by an observer before
// the application, or by its poster's own answerer) is not shown again: the
// dialog would ask the user what is decided, and with nobody to see it, wait
// for ever.
TEST_F(MessageDialogGui, AQuestionAnsweredOnItsWayShowsNoDialog) {
    XpSharedPtr<ZfNotification> prompt =
        Prompt(zfKindInformation, zfPromptYes | zfPromptNo, "Change the colour mode?", "ChangeColorMode");
    (void)prompt->SetAnswer(zfPromptNo);
    {
        zmtest::ModalGuard guard(5);
        [m_controller _processWaitableNotify:[NSValue valueWithPointer:&prompt]];
        EXPECT_FALSE(guard.Fired());
    }
    EXPECT_EQ(zfPromptNo, prompt->GetAnswer());
}

// The dialog's layout builds nothing here, as when it cannot be loaded.
void BuildNothing(id self, SEL command, id build) {
    (void)self;
    (void)command;
    (void)build;
}

TEST_F(MessageDialogGui, WithoutTheDialogAPromptIsAnsweredWithItsMostCarefulButtonAtOnce) {
    ASSERT_NE(nil, [MessageDialogController _create]);
    Method builder = class_getInstanceMethod([MessageDialogController class], @selector(_buildMessageDialogLayout:));
    ASSERT_NE(nullptr, builder);
    // The dialog's builder is the process's: the later tests get it back.
    struct Restore {
        Method method;
        IMP original;
        ~Restore() { method_setImplementation(method, original); }
    } const restore = {builder, method_getImplementation(builder)};
    class_replaceMethod([MessageDialogController class], @selector(_buildMessageDialogLayout:),
                        reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(&BuildNothing)), method_getTypeEncoding(builder));
    ASSERT_EQ(nil, [MessageDialogController _create]);

    struct Case {
        int buttons, answer;
    } const cases[] = {
        {zfPromptYes | zfPromptNo | zfPromptCancel, zfPromptCancel},
        {zfPromptYes | zfPromptNo, zfPromptNo},
        {zfPromptOK, zfPromptOK},
        {zfPromptYes | zfPromptYesToAll, zfPromptYes},
    };
    for (const Case& c : cases) {
        XpSharedPtr<ZfNotification> prompt = Prompt(zfKindWarning, c.buttons, "Nobody sees this.");
        zmtest::ModalGuard guard(5);
        [m_controller _processWaitableNotify:[NSValue valueWithPointer:&prompt]];
        EXPECT_FALSE(guard.Fired());
        EXPECT_EQ(c.answer, prompt->GetAnswer()) << std::hex << c.buttons;
    }
}

} // namespace
