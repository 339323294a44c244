// Test kit of the framework: what a test needs to drive the application
// object headless and watch what it tells its observers.
//
// - RecordingObserver keeps a copy of every notification it is asked about
//   (kind, code, document, payload, prompt texts) without holding the
//   notification, its document or its payload, so a test can still check
//   that objects are released. Tests wait on it for a notification.
// - PromptResponder answers waitable prompts the way a script says, keyed by
//   a piece of the prompt's message; a prompt may also be held unanswered
//   until the test answers it, to check what happens while a poster waits.
// - Drain posts a sentinel notification and waits for it: each queue of the
//   notification manager is first in, first out, so once the sentinel has
//   arrived everything posted before it on that queue has been delivered
//   (and a test can assert that nothing else was posted).
// - EchoStrings loads a strings file whose texts echo their key and their
//   arguments (made at build time from the application's file), so messages
//   are checked as "Key[argument]".
// - FrameworkTest is a fixture base doing all of the above around each test.
// - The fixture writers put small JPEG and TIFF files on disk, built by the
//   imaging library's test support (pixels by libjpeg, tags by an independent
//   TIFF builder, profiles by Little CMS).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ImageFileFixtures.h"
#include "XpSharedPtr.h"
#include "ZfNotification.h"
#include "ZfNotificationManager.h"

namespace zftest {

// How long a test waits for a notification before it gives up and fails.
// Only a guard against a hanging test: no test relies on the time.
constexpr int kWaitGuardSeconds = 120;

// Codes of the drain sentinels: outside every real notification code.
constexpr int kSentinelCodeBase = 800000;

// What a recording observer keeps of one delivery.
struct Record {
    int kind = 0;
    int code = 0;
    const void* document = nullptr;  // identity only; never dereferenced
    const void* payload = nullptr;   // identity only
    bool waitable = false;
    bool deliverToAll = false;
    // Prompts only.
    int promptType = 0;
    int defaultButton = 0;
    std::string message, checkMessage, signature;
    // Progress only: the percentage at delivery, and whether the
    // notification was already answered (the end of an operation).
    int percent = -1;
    bool answered = false;

    bool IsSentinel() const { return code >= kSentinelCodeBase; }
};

// What a recorder keeps of the notification.
Record RecordOf(const XpSharedPtr<ZfNotification>& notification);

class RecordingObserver : public IZfNotificationObserver {
public:
    // Records and never marks anything handled. Thread-safe.
    int OnNotification(XpSharedPtr<ZfNotification> notification) override;

    // Copies of the records so far, sentinels left out.
    std::vector<Record> All() const;
    std::vector<Record> Matching(const std::function<bool(const Record&)>& predicate) const;
    // Records of that kind (zfNotificationKind) and code.
    std::vector<Record> Of(int kind, int code) const;
    int Count(int kind, int code) const { return static_cast<int>(Of(kind, code).size()); }
    void Clear();

    // Waits until the records (sentinels included) satisfy the predicate;
    // false when the guard time ran out.
    [[nodiscard]] bool WaitUntil(const std::function<bool(const std::vector<Record>&)>& predicate);
    // Waits for a record of that kind and code (and document, when given).
    [[nodiscard]] bool WaitFor(int kind, int code, const void* document = nullptr);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Record> m_records;
};

// Keeps the payloads of the internal notifications with one code, in
// delivery order. Thread-safe.
class PayloadCatcher : public IZfNotificationObserver {
public:
    explicit PayloadCatcher(int code) : m_code(code) {}
    int OnNotification(XpSharedPtr<ZfNotification> notification) override {
        if (notification->GetCode() != m_code || notification->GetType() != zfKindInternal) return 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_payloads.push_back(notification->GetData());
        }
        m_changed.notify_all();
        return 0;
    }
    // Waits for the count (a guard against a hang, not a timing check).
    bool WaitForCount(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(kWaitGuardSeconds),
                                  [&] { return m_payloads.size() >= count; });
    }
    std::vector<XpSharedPtr<ZfObject>> Payloads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_payloads;
    }

private:
    const int m_code;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<XpSharedPtr<ZfObject>> m_payloads;
};

// Posts a sentinel on the ordinary queue (or, with waitingQueue, on the
// waiting queue) of the application's notification manager and waits until
// the recorder has seen it. False when the guard time ran out.
[[nodiscard]] bool Drain(RecordingObserver& recorder, bool waitingQueue = false);

// Answers prompts (information, warning, error) that are waitable and not yet
// answered. Rules are tried in the order they were added; the first whose
// key is a part of the message decides. Unmatched prompts get the default
// answer (OK unless changed). Thread-safe.
class PromptResponder : public IZfNotificationObserver {
public:
    int OnNotification(XpSharedPtr<ZfNotification> notification) override;

    // Prompts whose message contains `key` are answered with `button`
    // (zfPromptType bit).
    void Answer(const std::string& key, int button);
    // Prompts whose message contains `key` are kept unanswered until
    // AnswerHeld; their poster waits meanwhile.
    void Hold(const std::string& key);
    void SetDefaultAnswer(int button);

    // Waits until a held prompt is waiting; false when the guard time ran out.
    [[nodiscard]] bool WaitForHeld();
    // Answers every held prompt with `button` and forgets them.
    void AnswerHeld(int button);
    // Messages of the prompts answered or held so far, in order.
    std::vector<std::string> Asked() const;

private:
    struct Rule {
        std::string key;
        int button;
        bool hold;
    };
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Rule> m_rules;
    int m_defaultAnswer = zfPromptOK;
    std::vector<XpSharedPtr<ZfNotification>> m_held;
    std::vector<std::string> m_asked;
};

// Loads the echo strings into the application's strings manager; the
// destructor loads the application's own strings file again. Make it only
// while no other thread looks strings up.
class EchoStrings {
public:
    EchoStrings();
    ~EchoStrings();
    EchoStrings(const EchoStrings&) = delete;
    EchoStrings& operator=(const EchoStrings&) = delete;
};

// Fixture base: creates the application (once per process), connects its UI
// plug to a sink that takes every prompt, loads the echo strings and
// registers a recorder and a prompt responder (the responder first, so the
// recorder sees a prompt before it is answered). TearDown drains both queues
// and unregisters them.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ZfNotificationManager& Notifications();

    RecordingObserver m_recorder;
    PromptResponder m_responder;

private:
    std::unique_ptr<EchoStrings> m_strings;
};

// Takes every document the document manager holds off it, so that the next
// test starts with none.
void RemoveAllDocuments();

// ---- fixture files ----

// A JPEG of the test pattern with an Exif APP1 (Orientation, ColorSpace,
// PixelX/YDimension) and, with `profile`, an embedded version 2 sRGB
// profile described "Fixture sRGB" (with `adobeProfile` too: an Adobe RGB
// (1998) profile described "Fixture Adobe RGB" in its place; with
// `profileVersion4` the profile is saved as version 4, its description of
// type mluc with " v4" after it). `exif` false: no APP1 at all.
struct JpegFixture {
    int width = 64, height = 48;
    int orientation = 1;
    int colorSpace = 1;  // Exif ColorSpace: 1 or 0xFFFF
    bool profile = false;
    bool adobeProfile = false;
    bool profileVersion4 = false;
    bool exif = true;
};
// The profile description a JPEG or TIFF fixture's embedded profile carries
// (the sRGB one), and that of a JPEG fixture's Adobe RGB profile.
extern const char kFixtureProfileDescription[];
extern const char kFixtureAdobeProfileDescription[];

[[nodiscard]] bool WriteJpeg(const std::string& path, const JpegFixture& fixture);

// An uncompressed chunky RGB TIFF of the test pattern, 8 or 16 bits per
// sample, its pixels at the end of the file; `missing` bytes are cut off
// the end (a file shorter than its strips say).
struct TiffFixture {
    int width = 64, height = 48;
    int bits = 8;
    int orientation = 1;
    bool profile = false;
    int missing = 0;
};
[[nodiscard]] bool WriteTiff(const std::string& path, const TiffFixture& fixture);

} // namespace zftest
