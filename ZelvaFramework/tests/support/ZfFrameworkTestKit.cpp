// The framework test kit: recorder, prompt responder, drain, echo strings,
// the fixture base and the fixture file writers.
#include "ZfFrameworkTestKit.h"

#include <atomic>
#include <chrono>

#include "IccFixtures.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfDocumentManager.h"
#include "ZfTestPaths.h"

namespace zftest {

namespace {

std::chrono::seconds Guard() { return std::chrono::seconds(kWaitGuardSeconds); }

ZfNotificationWithPrompt* AsPrompt(const XpSharedPtr<ZfNotification>& n) {
    return dynamic_cast<ZfNotificationWithPrompt*>(n.get());
}

// The Mac application's stand-in: takes every notification and shows none.
int TakeEverything(XpSharedPtr<ZfNotification>*, void*) { return 1; }

// Gives each Drain a code of its own, so a sentinel left in the recorder by an earlier drain
// cannot end a later wait.
std::atomic<int> g_nextSentinel{0};

} // namespace

// ---- RecordingObserver ----

Record RecordOf(const XpSharedPtr<ZfNotification>& n) {
    Record r;
    r.kind = n->GetType();
    r.code = n->GetCode();
    // Document and payload are kept as bare addresses, for comparing only: the record does not
    // keep either alive, so they must not be followed later.
    r.document = n->GetDocument().get();
    r.payload = n->GetData().get();
    r.waitable = n->IsWaitable();
    r.deliverToAll = n->IsDeliverToAll();
    // The state at the moment of recording; an answer given afterwards does not show in the
    // record.
    r.answered = n->IsAnswered();
    // For a notification without a prompt the cast gives null, and the prompt fields keep the
    // defaults of Record.
    if (const ZfNotificationWithPrompt* prompt = AsPrompt(n)) {
        r.promptType = prompt->GetPromptType();
        r.defaultButton = prompt->GetDefaultButton();
        r.message = prompt->GetMessage().c_str();
        r.checkMessage = prompt->GetCheckMessage().c_str();
        r.signature = prompt->GetSignature().c_str();
    }
    if (const ZfNotificationProgress* progress = dynamic_cast<const ZfNotificationProgress*>(n.get()))
        r.percent = progress->GetPercent();
    return r;
}

int RecordingObserver::OnNotification(XpSharedPtr<ZfNotification> n) {
    const Record r = RecordOf(n);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.push_back(r);
    }
    m_changed.notify_all();
    return 0;
}

std::vector<Record> RecordingObserver::All() const {
    return Matching([](const Record&) { return true; });
}

std::vector<Record> RecordingObserver::Matching(const std::function<bool(const Record&)>& predicate) const {
    // The predicate runs under the lock, which is not recursive: it must not call back into this
    // recorder. Sentinels are dropped before it is asked, so All and Of do not show them either.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Record> out;
    for (const Record& r : m_records)
        if (!r.IsSentinel() && predicate(r)) out.push_back(r);
    return out;
}

std::vector<Record> RecordingObserver::Of(int kind, int code) const {
    return Matching([kind, code](const Record& r) { return r.kind == kind && r.code == code; });
}

void RecordingObserver::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
}

bool RecordingObserver::WaitUntil(const std::function<bool(const std::vector<Record>&)>& predicate) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Unlike Matching, this hands over the raw records, sentinels included; Drain depends on that
    // to see its own. Records already present count, so a match that came before the call returns
    // at once.
    return m_changed.wait_for(lock, Guard(), [&] { return predicate(m_records); });
}

bool RecordingObserver::WaitFor(int kind, int code, const void* document) {
    return WaitUntil([=](const std::vector<Record>& records) {
        for (const Record& r : records)
            if (r.kind == kind && r.code == code && (document == nullptr || r.document == document)) return true;
        return false;
    });
}

bool Drain(RecordingObserver& recorder, bool waitingQueue) {
    ZfNotificationManager* manager = ZfGetNotificationManager();
    if (manager == nullptr) return false;
    // The first two drains of a process use kSentinelCodeBase + 0 and + 1. The counter is atomic,
    // so drains on different threads get different codes as well.
    const int code = kSentinelCodeBase + g_nextSentinel++;
    // A waitable internal notification travels on the waiting queue; the
    // sentinel on the ordinary queue is delivered to all, so no observer
    // can stop it before the recorder.
    manager->Post(XpSharedPtr<ZfNotification>(
        new ZfNotificationInternal(XpSharedPtr<ZfDocument>(), code, XpSharedPtr<ZfObject>(), waitingQueue, true)));
    // The recorder must be registered as an observer by now, or the sentinel is not recorded and
    // the wait runs out its guard time with false. It covers one queue only, so a full drain takes
    // a call for each.
    return recorder.WaitFor(zfKindInternal, code);
}

// ---- PromptResponder ----

int PromptResponder::OnNotification(XpSharedPtr<ZfNotification> n) {
    ZfNotificationWithPrompt* prompt = AsPrompt(n);
    // Prompts that nobody waits for, or that already have an answer, are left alone and do not
    // appear in Asked.
    if (prompt == nullptr || !n->IsWaitable() || n->IsAnswered()) return 0;
    const std::string message = prompt->GetMessage().c_str();
    int answer;
    bool hold = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_asked.push_back(message);
        answer = m_defaultAnswer;
        // The first rule whose key occurs anywhere in the message wins, in the order the test
        // added them. With Answer("Save", 1) and then Hold("Save changes"), the prompt "Save
        // changes?" is answered 1 and not held. An empty key matches every message.
        for (const Rule& rule : m_rules) {
            if (message.find(rule.key) == std::string::npos) continue;
            answer = rule.button;
            hold = rule.hold;
            break;
        }
        if (hold) m_held.push_back(n);
    }
    // The answer is given outside the lock, so code that SetAnswer sets off can use the responder
    // without a deadlock. A held prompt gets no answer here; its asker waits until AnswerHeld.
    if (hold)
        m_changed.notify_all();
    else
        n->SetAnswer(answer);
    return 0;
}

void PromptResponder::Answer(const std::string& key, int button) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.push_back(Rule{key, button, false});
}

void PromptResponder::Hold(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The button 0 is never used as an answer: a held prompt takes the one passed to AnswerHeld.
    m_rules.push_back(Rule{key, 0, true});
}

void PromptResponder::SetDefaultAnswer(int button) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_defaultAnswer = button;
}

bool PromptResponder::WaitForHeld() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, Guard(), [this] { return !m_held.empty(); });
}

void PromptResponder::AnswerHeld(int button) {
    std::vector<XpSharedPtr<ZfNotification>> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Takes the whole list under the lock and answers after it, as in OnNotification. Every
        // held prompt gets the same button, and an empty list does nothing. The Hold rules stay,
        // so a later matching prompt is held again.
        held.swap(m_held);
    }
    for (XpSharedPtr<ZfNotification>& n : held) n->SetAnswer(button);
}

std::vector<std::string> PromptResponder::Asked() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_asked;
}

// ---- EchoStrings ----

EchoStrings::EchoStrings() {
    ZfCreateApplication();
    EXPECT_EQ(0, ZfGetApplication()->GetStringsManager()->Load(ZF_ECHO_STRINGS_FILE));
}

EchoStrings::~EchoStrings() {
    // The strings belong to the application object, not to this one, so they are loaded back for
    // whatever runs next. The application must still exist here.
    EXPECT_EQ(0, ZfGetApplication()->GetStringsManager()->Load(ZF_APP_STRINGS_FILE));
}

// ---- FrameworkTest ----

void FrameworkTest::SetUp() {
    ZfCreateApplication();
    // Prompts that reach the application without a connected plug are kept
    // for the first connection (and hold their documents): connect a sink.
    // Every time: a test before may have deleted the application this one
    // replaces, or left its plug connected elsewhere.
    ZfGetApplication()->Connect(TakeEverything, nullptr, nullptr);
    // Needs the application made above, whose strings it replaces; TearDown puts them back.
    m_strings.reset(new EchoStrings);
    Notifications().AddObserver(&m_responder);
    Notifications().AddObserver(&m_recorder);
    // What was posted before the test (the start-up of the application)
    // is not the test's.
    EXPECT_TRUE(Drain(m_recorder, false));
    // The waiting queue is separate and needs its own sentinel. Both drains come after
    // AddObserver, since they wait on the recorder, and before Clear, which also removes the
    // sentinels.
    EXPECT_TRUE(Drain(m_recorder, true));
    m_recorder.Clear();
}

void FrameworkTest::TearDown() {
    // Drained while the recorder is still registered; after RemoveObserver the sentinels would not
    // reach it.
    EXPECT_TRUE(Drain(m_recorder, false));
    EXPECT_TRUE(Drain(m_recorder, true));
    EXPECT_EQ(zfObserverRemoved, Notifications().RemoveObserver(&m_recorder));
    EXPECT_EQ(zfObserverRemoved, Notifications().RemoveObserver(&m_responder));
    // A prompt the test left held is cancelled so that its asker does not wait on. This follows
    // the removal of the responder, which could otherwise hold further prompts after the sweep.
    m_responder.AnswerHeld(zfPromptCancel);
    m_strings.reset();
}

ZfNotificationManager& FrameworkTest::Notifications() { return *ZfGetNotificationManager(); }

void RemoveAllDocuments() {
    // The active document is asked for anew after each removal, so the loop relies on the removal
    // making another document active, or none. The pointer d keeps the document alive during the
    // call.
    for (XpSharedPtr<ZfDocument> d = ZfGetDocumentManager()->GetActiveDocument(); d.get() != nullptr;
         d = ZfGetDocumentManager()->GetActiveDocument())
        (void)ZfGetDocumentManager()->RemoveDocument(d);
}

// ---- fixture files ----

const char kFixtureProfileDescription[] = "Fixture sRGB";
const char kFixtureAdobeProfileDescription[] = "Fixture Adobe RGB";

bool WriteJpeg(const std::string& path, const JpegFixture& fixture) {
    filefix::JpegPlan plan;
    plan.width = fixture.width;
    plan.height = fixture.height;
    plan.exif = fixture.exif;
    plan.tags.orientation = static_cast<uint16_t>(fixture.orientation);
    plan.tags.colorSpace = static_cast<uint16_t>(fixture.colorSpace);
    plan.thumbWidth = plan.thumbHeight = 0;
    // Without this flag the version and Adobe choices have no effect, and plan.icc keeps its
    // default.
    if (fixture.profile) {
        if (fixture.profileVersion4)
            plan.icc = fixture.adobeProfile ? iccfix::AdobeCompatibleV4() : iccfix::SrgbV4();
        else
            plan.icc = fixture.adobeProfile ? iccfix::AdobeCompatibleV2() : iccfix::SrgbV2();
    }
    const filefix::Bytes bytes = filefix::BuildJpeg(plan);
    return !bytes.empty() && xptest::WriteFile(path, bytes);
}

bool WriteTiff(const std::string& path, const TiffFixture& fixture) {
    filefix::TiffPlan plan;
    plan.width = fixture.width;
    plan.height = fixture.height;
    plan.bitsPerSample = fixture.bits;
    plan.tags.orientation = static_cast<uint16_t>(fixture.orientation);
    if (fixture.profile) plan.icc = iccfix::SrgbV2();
    filefix::Bytes bytes = filefix::BuildTiff(plan);
    // At least one byte must remain: of 1000 bytes, missing = 200 writes the first 800, while
    // missing = 1000 returns false and writes no file.
    if (bytes.empty() || fixture.missing < 0 || static_cast<size_t>(fixture.missing) >= bytes.size()) return false;
    bytes.resize(bytes.size() - static_cast<size_t>(fixture.missing));
    return xptest::WriteFile(path, bytes);
}

} // namespace zftest
