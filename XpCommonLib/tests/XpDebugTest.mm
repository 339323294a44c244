// Platform services: host queries, the system-version decode, trace lines as
// they reach the log (captured through GNUstep's NSLog handler) and the
// assertion panel through its replaceable panel call.
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "XpDebug_Mac.h"

namespace {

std::vector<std::string> g_logged;

void CaptureLog(NSString* message) {
    const char* utf8 = [message UTF8String];
    g_logged.push_back(utf8 ? utf8 : "");
}

// Captures NSLog output for its lifetime; Text() is the message of the only
// line logged, without NSLog's "date process[pid:tid] " prefix and newline.
class LogCapture {
public:
    LogCapture() : m_previous(_NSLog_printf_handler) {
        g_logged.clear();
        _NSLog_printf_handler = &CaptureLog;
    }
    ~LogCapture() { _NSLog_printf_handler = m_previous; }

    size_t Count() const { return g_logged.size(); }
    std::string Text() const {
        if (g_logged.size() != 1) return "<" + std::to_string(g_logged.size()) + " lines>";
        std::string line = g_logged[0];
        size_t start = line.find("] ");
        if (start == std::string::npos) return "<no prefix>";
        line.erase(0, start + 2);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }

private:
    NSLog_printf_handler* m_previous;
};

struct PanelCall {
    int calls = 0;
    std::string title, message, defaultButton, alternateButton;
    bool hasOtherButton = false;
    int answer = 1;
};
PanelCall g_panel;

int FakePanel(const char* title, const char* message, const char* defaultButton,
              const char* alternateButton, const char* otherButton) {
    ++g_panel.calls;
    g_panel.title = title ? title : "<null>";
    g_panel.message = message ? message : "<null>";
    g_panel.defaultButton = defaultButton ? defaultButton : "<null>";
    g_panel.alternateButton = alternateButton ? alternateButton : "<null>";
    g_panel.hasOtherButton = otherButton != nullptr;
    return g_panel.answer;
}

} // namespace

TEST(XpDebug, DecodesPackedBcdSystemVersions) {
    struct Case {
        uint32_t answer;
        int kind, major, minor;
    } cases[] = {
        {0x1049, 4, 10, 4},  // 10.4.9 (also what 10.4.11 answers)
        {0x1039, 4, 10, 3},
        {0x1030, 4, 10, 3},
        {0x0922, 3, 9, 2},   // before Mac OS X
        {0x1100, 4, 11, 0},
        {0xFFFF1049, 4, 10, 4},  // only the two low bytes count
    };
    for (const Case& c : cases) {
        int kind = -1, major = -1, minor = -1;
        EXPECT_EQ(XpDecodeOSVersion(c.answer, &kind, &major, &minor), 0);
        EXPECT_EQ(kind, c.kind) << std::hex << c.answer;
        EXPECT_EQ(major, c.major) << std::hex << c.answer;
        EXPECT_EQ(minor, c.minor) << std::hex << c.answer;
    }
}

TEST(XpDebug, SystemVersionIsThatOfTheHostAnswerAndTakesNullOutputs) {
    int kind = -1, major = -1, minor = -1;
    EXPECT_EQ(XpGetOSVersion(&kind, &major, &minor), 0);
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(major, 10);
    EXPECT_EQ(minor, 4);
    EXPECT_EQ(XpGetOSVersion(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(XpGetOSVersion(nullptr, &major, nullptr), 0);
    EXPECT_EQ(major, 10);
}

TEST(XpDebug, ProcessorCountFollowsTheAffinityMask) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(XpGetProcessorCount(), CPU_COUNT(&all));

    // A thread pinned to one CPU sees one processor.
    int pinned = -1;
    std::thread t([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        if (sched_setaffinity(0, sizeof one, &one) == 0) pinned = XpGetProcessorCount();
    });
    t.join();
    EXPECT_EQ(pinned, 1);
}

TEST(XpDebug, MemorySizeIsTheFull64BitProduct) {
    uint64_t expected = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGE_SIZE));
    EXPECT_GT(XpGetMemorySize(), 0u);
    EXPECT_EQ(XpGetMemorySize(), expected);
}

TEST(XpDebug, Time64IsTheCalendarTime) {
    int64_t before = static_cast<int64_t>(time(nullptr));
    int64_t now = XpTime64();
    int64_t after = static_cast<int64_t>(time(nullptr));
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(XpDebug, TraceLogsTheFormattedTextAsOneLine) {
    struct Case {
        const char* what;
        std::string logged;
    };
    std::vector<Case> cases;
    {
        LogCapture log;
        XpTrace("count=%d name=%s", 42, "raw");
        cases.push_back({"arguments", log.Text()});
    }
    {
        LogCapture log;
        XpTrace("%s", "100% sure, %d %@ stay as they are");
        cases.push_back({"per cent signs", log.Text()});
    }
    {
        LogCapture log;
        XpTrace("%s", "Gr\xC3\xBC\xC3\x9F" "e");
        cases.push_back({"UTF-8", log.Text()});
    }
    EXPECT_EQ(cases[0].logged, "count=42 name=raw");
    EXPECT_EQ(cases[1].logged, "100% sure, %d %@ stay as they are");
    EXPECT_EQ(cases[2].logged, "Gr\xC3\xBC\xC3\x9F" "e");
}

TEST(XpDebug, TraceKeepsLinesThatAreNotValidUtf8) {
    LogCapture log;
    XpTrace("bad \xFF\xFE bytes");
    ASSERT_EQ(log.Count(), 1u) << "the line must not be lost";
    // Read as ISO Latin-1: 0xFF is y with diaeresis, 0xFE is thorn.
    EXPECT_EQ(log.Text(), "bad \xC3\xBF\xC3\xBE bytes");
}

TEST(XpDebug, TraceCutsLongTextTo16383Bytes) {
    std::string longText(20000, 'x');
    longText.replace(16380, 6, "ABCDEF");  // the cut falls after "ABC"
    LogCapture log;
    XpTrace("%s", longText.c_str());
    std::string logged = log.Text();
    EXPECT_EQ(logged.size(), 16383u);
    EXPECT_EQ(logged, longText.substr(0, 16383));
}

TEST(XpDebug, TraceWorksOnAThreadWithoutAPool) {
    // XpTrace keeps its own pool: nothing it creates waits for the caller's.
    LogCapture log;
    std::thread t([] {
        GSRegisterCurrentThread();
        XpTrace("from %s", "worker");
        GSUnregisterCurrentThread();
    });
    t.join();
    EXPECT_EQ(log.Text(), "from worker");
}

TEST(XpDebug, AssertPanelShowsTheConditionAndReportsTheChoice) {
    XpAlertPanelFunc previous = XpSetAlertPanelFunc(&FakePanel);
    struct Case {
        int answer;  // 1 default (Continue), 0 alternate (Exit), -1 other
        bool exit;
    } cases[] = {{1, false}, {0, true}, {-1, true}};
    for (const Case& c : cases) {
        g_panel = PanelCall();
        g_panel.answer = c.answer;
        EXPECT_EQ(XpAssertPanel("n % 2 == 0 && p != NULL", "Viewer.cpp", 1234L), c.exit) << c.answer;
        EXPECT_EQ(g_panel.calls, 1);
        EXPECT_EQ(g_panel.title, "Assert");
        EXPECT_EQ(g_panel.message, "Condition (n % 2 == 0 && p != NULL)\nFile = Viewer.cpp\nLine = 1234");
        EXPECT_EQ(g_panel.defaultButton, "Continue");
        EXPECT_EQ(g_panel.alternateButton, "Exit");
        EXPECT_FALSE(g_panel.hasOtherButton);
    }

    g_panel = PanelCall();
    EXPECT_FALSE(XpAssertPanel(nullptr, nullptr, -1L));
    EXPECT_EQ(g_panel.message, "Condition ()\nFile = \nLine = -1");

    EXPECT_EQ(XpSetAlertPanelFunc(previous), &FakePanel);
}
