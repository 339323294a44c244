// One running copy per set of written files: the later start's message, and
// real starts (the helper pl_instance_start, each a process of its own)
// that claim folders, hand names over, find a copy that does not answer or
// one that was killed, and a copy that meets senders breaking the format.
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "PlatformSingleInstance.h"
#include "PlatformTestPaths.h"
#include "XpTestSupport.h"

extern char** environ;

namespace {

using platform_layer::DecodeStartNames;
using platform_layer::EncodeStartNames;
using platform_layer::StartMessage;

// A 32-bit number as the message carries it.
std::string MessageWord(uint32_t value) {
    char bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    return std::string(bytes, sizeof bytes);
}

std::string Encoded(const std::vector<std::string>& names) {
    std::string message;
    EXPECT_TRUE(EncodeStartNames(names, &message));
    return message;
}

TEST(PlatformStartMessage, NamesComeThroughWholeAndInOrder) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"/a"},
        {"/photos/trip/2 words.WJX", "/photos/\xc3\xa9t\xc3\xa9/IMG 0001.jpg", "/line\nbreak", "relative/as given"},
        {std::string(platform_layer::kMaxStartNameBytes, 'x')},
    };
    for (const std::vector<std::string>& names : cases) {
        std::vector<std::string> decoded = {"left over"};
        EXPECT_EQ(StartMessage::kComplete, DecodeStartNames(Encoded(names), &decoded)) << names.size();
        EXPECT_EQ(names, decoded);
    }
}

TEST(PlatformStartMessage, EveryBeginningWaitsForTheRestAndNothingMayFollow) {
    const std::string message = Encoded({"/one", "/two/three"});
    for (size_t length = 0; length < message.size(); ++length) {
        std::vector<std::string> names = {"untouched"};
        EXPECT_EQ(StartMessage::kIncomplete, DecodeStartNames(message.substr(0, length), &names)) << length;
        EXPECT_EQ(std::vector<std::string>{"untouched"}, names) << length;
    }
    std::vector<std::string> names;
    EXPECT_EQ(StartMessage::kInvalid, DecodeStartNames(message + "x", &names));
    EXPECT_EQ(StartMessage::kInvalid, DecodeStartNames(message + message, &names));
}

TEST(PlatformStartMessage, BrokenOrOversizedMessagesAreRefused) {
    const std::string mark = Encoded({}).substr(0, 4);
    const uint32_t tooLong = static_cast<uint32_t>(platform_layer::kMaxStartNameBytes + 1);
    const struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"another mark", "XVS1" + MessageWord(0)},
        {"a first byte that is no mark's", std::string("Z")},
        {"more names than allowed", mark + MessageWord(static_cast<uint32_t>(platform_layer::kMaxStartNames + 1))},
        {"a name of no bytes", mark + MessageWord(1) + MessageWord(0)},
        {"a name longer than allowed (before its bytes come)", mark + MessageWord(1) + MessageWord(tooLong)},
        {"a name with a NUL byte", mark + MessageWord(1) + MessageWord(3) + std::string("a\0b", 3)},
        {"a name that would take the message beyond its size (before its bytes come)",
         [&] {
             // Names of the greatest size up to where the next one no
             // longer fits; then that one's length.
             const uint32_t longest = static_cast<uint32_t>(platform_layer::kMaxStartNameBytes);
             const size_t fitting = (platform_layer::kMaxStartMessageBytes - 8) / (4 + longest);
             std::string bytes = mark + MessageWord(static_cast<uint32_t>(fitting + 1));
             for (size_t i = 0; i < fitting; ++i) bytes += MessageWord(longest) + std::string(longest, 'x');
             return bytes + MessageWord(longest);
         }()},
        {"more bytes than a message may have", std::string(platform_layer::kMaxStartMessageBytes + 1, 'T')},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names = {"untouched"};
        EXPECT_EQ(StartMessage::kInvalid, DecodeStartNames(c.bytes, &names)) << c.what;
        EXPECT_EQ(std::vector<std::string>{"untouched"}, names) << c.what;
    }
}

TEST(PlatformStartMessage, NamesTheMessageCannotCarryAreNotEncoded) {
    const struct Case {
        const char* what;
        std::vector<std::string> names;
    } cases[] = {
        {"an empty name", {"/a", ""}},
        {"a name with a NUL byte", {std::string("/a\0b", 4)}},
        {"a name longer than allowed", {std::string(platform_layer::kMaxStartNameBytes + 1, 'x')}},
        {"more names than allowed", std::vector<std::string>(platform_layer::kMaxStartNames + 1, "/a")},
        {"more bytes than a message may have",
         std::vector<std::string>(platform_layer::kMaxStartMessageBytes / platform_layer::kMaxStartNameBytes + 1,
                                  std::string(platform_layer::kMaxStartNameBytes, 'x'))},
    };
    for (const Case& c : cases) {
        std::string message = "left over";
        EXPECT_FALSE(EncodeStartNames(c.names, &message)) << c.what;
        EXPECT_TRUE(message.empty()) << c.what;
    }
}

// How long a wait for a start's outcome may take before the test gives up.
constexpr double kStartGuardSeconds = 60.0;

// One start of the helper, a process of its own, with its standard output
// read back; ended (SIGKILL) when the object goes.
class InstanceStart {
public:
    // `answering` false: a copy this start makes never answers later starts.
    InstanceStart(int waitMilliseconds, const std::string& folders, const std::vector<std::string>& names = {},
                  bool answering = true) {
        std::vector<std::string> arguments = {PL_INSTANCE_START, std::to_string(waitMilliseconds), folders};
        arguments.insert(arguments.end(), names.begin(), names.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(&argument[0]);
        argv.push_back(nullptr);
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        std::vector<char*> envp;
        for (char** variable = environ; *variable != nullptr; ++variable) envp.push_back(*variable);
        char unanswered[] = "PL_INSTANCE_UNANSWERED=1";
        if (!answering) envp.push_back(unanswered);
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        m_output = ends[0];
        (void)fcntl(m_output, F_SETFL, fcntl(m_output, F_GETFL) | O_NONBLOCK);
    }
    ~InstanceStart() {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            int status = 0;
            (void)waitpid(m_pid, &status, 0);
        }
        if (m_output >= 0) close(m_output);
    }
    InstanceStart(const InstanceStart&) = delete;
    InstanceStart& operator=(const InstanceStart&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Waits until `condition` holds, reading the output meanwhile; false
    // when the guard time passed first.
    bool WaitUntil(const std::function<bool()>& condition) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartGuardSeconds);
        for (;;) {
            Read();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            pollfd entry = {m_output, POLLIN, 0};
            (void)poll(&entry, 1, 10);
        }
    }
    // Waits for the start to end; its exit status, -1 when it was killed or
    // did not end within the guard time.
    int Status() {
        if (!WaitUntil([this] { return Ended(); })) return -1;
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }
    bool Ended() {
        if (!m_ended && m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_ended = true;
        return m_ended;
    }
    bool WaitForOutput(const std::string& text) {
        return WaitUntil([&] { return m_text.find(text) != std::string::npos; });
    }
    const std::string& Output() {
        Read();
        return m_text;
    }
    void Signal(int signal) { kill(m_pid, signal); }

private:
    void Read() {
        char bytes[4096];
        ssize_t got;
        while ((got = read(m_output, bytes, sizeof bytes)) > 0) m_text.append(bytes, static_cast<size_t>(got));
    }

    pid_t m_pid = -1;
    int m_output = -1;
    int m_status = 0;
    bool m_ended = false;
    std::string m_text;
};

// What the running copy writes for one later start.
std::string StartRecord(const std::vector<std::string>& names) {
    std::string record = "start " + std::to_string(names.size()) + "\n";
    for (const std::string& name : names) record += name + "\n";
    return record;
}

TEST(PlatformSingleInstance, LaterStartsThatShareAFolderHandTheirNamesToTheRunningCopy) {
    xptest::TempDir cache, settings, otherCache, otherSettings;
    const std::string folders = cache.path() + ":" + settings.path();
    InstanceStart running(0, folders);
    ASSERT_TRUE(running.Started());
    ASSERT_TRUE(running.WaitForOutput("claimed\n")) << running.Output();

    const struct Case {
        const char* what;
        std::string folders;
        std::vector<std::string> names;
    } cases[] = {
        {"the same folders, names with spaces and accents", folders,
         {"/photos/trip/2 words.WJX", "/photos/\xc3\xa9t\xc3\xa9/IMG 0001.jpg", "/photos"}},
        {"the same folders, no names", folders, {}},
        {"only the settings shared", otherCache.path() + ":" + settings.path(), {"/only/the/settings"}},
        {"only the cache shared", cache.path() + ":" + otherSettings.path(), {"/only/the/cache"}},
    };
    std::string expected;
    for (const Case& c : cases) {
        InstanceStart later(60000, c.folders, c.names);
        ASSERT_TRUE(later.Started()) << c.what;
        EXPECT_EQ(0, later.Status()) << c.what << ": " << later.Output();
        expected += StartRecord(c.names);
        EXPECT_TRUE(running.WaitForOutput(expected)) << c.what << ": " << running.Output();
    }
    // Nothing shared: a copy of its own.
    InstanceStart apart(60000, otherCache.path() + ":" + otherSettings.path(), {"/apart"});
    EXPECT_TRUE(apart.WaitForOutput("claimed\n")) << apart.Output();
    EXPECT_EQ("claimed\n" + expected, running.Output());
    // The socket's folder is the user's alone.
    EXPECT_EQ(0700u, xptest::FileMode(cache.file(".pl.instance")));
    EXPECT_EQ(0600u, xptest::FileMode(settings.file(".pl.lock")));
}

// A Unix socket's address holds at most 107 bytes of path: a copy whose
// folder's path is longer listens all the same, and later starts reach it.
TEST(PlatformSingleInstance, LaterStartsReachTheCopyWhateverTheLengthOfItsFolderPath) {
    xptest::TempDir base, settings;
    // The socket's path is the folder's and "/.pl.instance/socket".
    const size_t suffix = std::string("/.pl.instance/socket").size();
    for (const size_t socketPathBytes : {size_t(107), size_t(108), size_t(400)}) {
        SCOPED_TRACE("a socket path of " + std::to_string(socketPathBytes) + " bytes");
        // Made a level at a time, of names of at most 100 bytes.
        std::string folder = base.file(std::to_string(socketPathBytes));
        ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
        const size_t bytes = socketPathBytes - suffix;
        ASSERT_LT(folder.size() + 2, bytes);
        while (folder.size() < bytes) {
            const size_t left = bytes - folder.size() - 1;
            folder += "/" + std::string(left > 100 && left - 100 > 1 ? 100 : left, 'f');
            ASSERT_EQ(0, mkdir(folder.c_str(), 0700)) << folder;
        }
        const std::string folders = folder + ":" + settings.file(std::to_string(socketPathBytes));
        ASSERT_EQ(0, mkdir(settings.file(std::to_string(socketPathBytes)).c_str(), 0700));
        InstanceStart running(0, folders);
        ASSERT_TRUE(running.WaitForOutput("claimed\n")) << running.Output();
        InstanceStart later(60000, folders, {"/long/" + std::to_string(socketPathBytes)});
        EXPECT_EQ(0, later.Status()) << later.Output();
        EXPECT_TRUE(running.WaitForOutput(StartRecord({"/long/" + std::to_string(socketPathBytes)})))
            << running.Output();
        EXPECT_EQ(socketPathBytes, (folder + "/.pl.instance/socket").size());
        EXPECT_EQ(0700u, xptest::FileMode(folder + "/.pl.instance"));
    }
}

// A copy that cannot listen (its socket's folder name is taken by a file)
// tells later starts why: they end at once, not asked and not waiting, with
// the reason naming the folder.
TEST(PlatformSingleInstance, AStartThatCannotReachTheCopyEndsSayingWhyAndWhere) {
    xptest::TempDir cache, settings;
    ASSERT_TRUE(xptest::WriteFile(cache.file(".pl.instance"), {'x'}));
    const std::string folders = cache.path() + ":" + settings.path();
    InstanceStart running(0, folders);
    ASSERT_TRUE(running.WaitForOutput("claimed\n")) << running.Output();
    // A wait far beyond the test's guard: a start that waited for the copy
    // would not have ended.
    InstanceStart later(3600 * 1000, folders, {"/not/handed"});
    EXPECT_EQ(2, later.Status());
    const std::string output = later.Output();
    EXPECT_EQ(0u, output.find("held " + cache.file(".pl.lock") + "\nunreachable ")) << output;
    EXPECT_NE(std::string::npos, output.find(cache.file(".pl.instance"))) << output;
    EXPECT_EQ("claimed\n", running.Output());
}

TEST(PlatformSingleInstance, AStartTheCopyDoesNotAnswerEndsNamingTheLockAndIsNotActedOnLater) {
    xptest::TempDir cache, settings;
    const std::string folders = cache.path() + ":" + settings.path();
    InstanceStart running(0, folders);
    ASSERT_TRUE(running.WaitForOutput("claimed\n")) << running.Output();
    // Stopped, it serves nothing.
    running.Signal(SIGSTOP);
    InstanceStart unanswered(300, folders, {"/given/up"});
    EXPECT_EQ(2, unanswered.Status());
    EXPECT_EQ("held " + cache.file(".pl.lock") + "\n", unanswered.Output());
    running.Signal(SIGCONT);
    // The start that gave up left its message behind: the copy reads it
    // once it runs again, and drops it, its sender gone.
    InstanceStart answered(60000, folders, {"/after"});
    EXPECT_EQ(0, answered.Status()) << answered.Output();
    EXPECT_TRUE(running.WaitForOutput(StartRecord({"/after"}))) << running.Output();
    EXPECT_EQ("claimed\n" + StartRecord({"/after"}), running.Output());
}

// The copy took a start's names but ended before it opened them (it quit
// meanwhile): the start, never answered, does not end as handed over; it
// runs in the copy's place once the copy has gone.
TEST(PlatformSingleInstance, AStartTheCopyEndsWithoutAnsweringRunsInItsPlace) {
    xptest::TempDir cache, settings;
    const std::string folders = cache.path() + ":" + settings.path();
    InstanceStart running(0, folders, {}, false);
    ASSERT_TRUE(running.WaitForOutput("claimed\n")) << running.Output();
    InstanceStart later(60000, folders, {"/kept"});
    ASSERT_TRUE(running.WaitForOutput(StartRecord({"/kept"}))) << running.Output();
    EXPECT_FALSE(later.Ended()) << later.Output();
    running.Signal(SIGTERM);
    EXPECT_EQ(-1, running.Status());
    EXPECT_TRUE(later.WaitForOutput("claimed\n")) << later.Output();
    EXPECT_FALSE(later.Ended());
}

TEST(PlatformSingleInstance, ACopyThatWasKilledLeavesNothingThatBlocksTheNextStart) {
    xptest::TempDir cache, settings;
    const std::string folders = cache.path() + ":" + settings.path();
    {
        InstanceStart killed(0, folders);
        ASSERT_TRUE(killed.WaitForOutput("claimed\n")) << killed.Output();
        killed.Signal(SIGKILL);
        EXPECT_EQ(-1, killed.Status());
    }
    // Its socket and its locks' word are still there.
    ASSERT_TRUE(xptest::FileExists(cache.file(".pl.instance/socket")));
    InstanceStart next(60000, folders);
    ASSERT_TRUE(next.WaitForOutput("claimed\n")) << next.Output();
    InstanceStart later(60000, folders, {"/to/the/next"});
    EXPECT_EQ(0, later.Status()) << later.Output();
    EXPECT_TRUE(next.WaitForOutput(StartRecord({"/to/the/next"}))) << next.Output();
}

// Connects to the copy's socket as a start would (the path its lock file
// names), sends the bytes and tells whether the copy acknowledged them
// (false when it closed the connection without an answer).
bool SendRaw(const std::string& lockFile, const std::string& bytes, bool closeAfterSending) {
    const std::vector<unsigned char> word = xptest::ReadFile(lockFile);
    std::string path(word.begin(), word.end());
    if (path.empty() || path.back() != '\n') return false;
    path.pop_back();
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool acknowledged = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
        if (closeAfterSending) shutdown(fd, SHUT_WR);
        char answer = 0;
        // Until the copy answers or closes the connection.
        acknowledged = recv(fd, &answer, 1, 0) == 1 && answer == 'A';
    }
    close(fd);
    return acknowledged;
}

TEST(PlatformSingleInstance, SendersThatBreakTheFormatAreDroppedAndServingGoesOn) {
    xptest::TempDir cache, settings;
    const std::string folders = cache.path() + ":" + settings.path();
    InstanceStart running(0, folders);
    ASSERT_TRUE(running.WaitForOutput("claimed\n")) << running.Output();
    const std::string lock = settings.file(".pl.lock");
    const std::string whole = Encoded({"/whole"});
    const struct Case {
        const char* what;
        std::string bytes;
        bool closeAfterSending;
    } cases[] = {
        {"not a message", "GET / HTTP/1.0\r\n\r\n", false},
        {"a name longer than allowed", whole.substr(0, 8) +
                                           MessageWord(static_cast<uint32_t>(platform_layer::kMaxStartNameBytes + 1)),
         false},
        {"a message with bytes after it", whole + "x", false},
        {"a beginning, then the sender's end", whole.substr(0, whole.size() - 1), true},
    };
    for (const Case& c : cases) EXPECT_FALSE(SendRaw(lock, c.bytes, c.closeAfterSending)) << c.what;
    EXPECT_TRUE(SendRaw(lock, whole, false));
    InstanceStart later(60000, folders, {"/later"});
    EXPECT_EQ(0, later.Status()) << later.Output();
    EXPECT_TRUE(running.WaitForOutput(StartRecord({"/later"}))) << running.Output();
    EXPECT_EQ("claimed\n" + StartRecord({"/whole"}) + StartRecord({"/later"}), running.Output());
}

} // namespace
