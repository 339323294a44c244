// Application folders and the locator, desktop entries (their Exec line and
// its field codes) and starting a program detached from this process.
#import <AppKit/AppKit.h>

#include "PlatformApplications.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PlatformPaths.h"
#include "XpAutoreleasePool.h"

namespace platform_layer {

namespace {

std::atomic<ApplicationLocator> g_locator{nullptr};

constexpr long kMaxDesktopEntryBytes = 1L << 20;

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return s;
}

bool EndsWith(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return s.size() > n && Lower(s.substr(s.size() - n)) == suffix;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsExecutableFile(const std::string& path) { return IsRegularFile(path) && access(path.c_str(), X_OK) == 0; }

std::vector<std::string> GnustepApplicationFolders() {
    std::vector<std::string> folders;
    XpAutoreleasePool pool;
    NSArray* paths = NSSearchPathForDirectoriesInDomains(NSApplicationDirectory, NSAllDomainsMask, YES);
    for (NSUInteger i = 0; i < [paths count]; ++i) {
        const char* p = [[paths objectAtIndex:i] fileSystemRepresentation];
        if (p != nullptr && p[0] == '/') folders.push_back(p);
    }
    return folders;
}

std::vector<std::string> DesktopEntryFolders() {
    std::vector<std::string> folders;
    const std::string data = DataHomeFolder();
    if (!data.empty()) folders.push_back((data == "/" ? std::string() : data) + "/applications");
    folders.push_back("/usr/share/applications");
    return folders;
}

std::string FindIn(const std::vector<std::string>& folders, const std::string& name, bool folder) {
    for (const std::string& f : folders) {
        const std::string candidate = f + "/" + name;
        if (folder ? IsFolder(candidate) : IsRegularFile(candidate)) return candidate;
    }
    return std::string();
}

// The program of an argument vector as a path to execute: as given when it
// holds a '/', else the first executable of that name in $PATH.
std::string ResolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : std::string();
    const char* env = getenv("PATH");
    const std::string path = env != nullptr && env[0] != '\0' ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(':', start);
        std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + program;
        if (IsExecutableFile(candidate)) return candidate;
        if (end == std::string::npos) return std::string();
        start = end + 1;
    }
}

// Starts argv (argv[0] resolved through $PATH) as a process of its own
// session that this process never waits for: a child forks the program and
// ends at once, so the program is nobody's zombie. Returns 0, or the errno
// value of the failed start (ENOENT for a program that is not found).
int StartDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return EINVAL;
    const std::string program = ResolveProgram(argv[0]);
    if (program.empty()) return ENOENT;
    // Everything the children use is made before fork: after it only
    // async-signal-safe calls run.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return errno;

    const pid_t child = fork();
    if (child < 0) {
        const int e = errno;
        close(report[0]);
        close(report[1]);
        return e;
    }
    if (child == 0) {
        const pid_t grandchild = fork();
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        setsid();
        struct sigaction standard;
        std::memset(&standard, 0, sizeof standard);
        standard.sa_handler = SIG_DFL;
        for (int s = 1; s < NSIG; ++s) sigaction(s, &standard, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // No descriptor of this process reaches the program.
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        execv(program.c_str(), args.data());
        const int e = errno;
        ssize_t ignored = write(report[1], &e, sizeof e);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The report end closes at the program's exec (nothing read) or carries
    // the errno of the failed exec.
    int failure = 0;
    ssize_t got;
    do {
        got = read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ECHILD;
    return got == ssize_t(sizeof failure) ? failure : 0;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

std::string UnescapeStringValue(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const char n = value[i + 1];
        switch (n) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default:
            // Not a string escape: left for the Exec quoting rules.
            out += c;
            out += n;
            break;
        }
        ++i;
    }
    return out;
}

std::string StandardLocatorFor(const std::string& fileName) {
    if (fileName.empty() || fileName.find('/') != std::string::npos) return std::string();
    if (EndsWith(fileName, ".app")) return FindIn(GnustepApplicationFolders(), fileName, true);
    if (EndsWith(fileName, ".desktop")) return FindIn(DesktopEntryFolders(), fileName, false);
    std::string found = FindIn(GnustepApplicationFolders(), fileName + ".app", true);
    if (found.empty()) found = FindIn(DesktopEntryFolders(), fileName + ".desktop", false);
    return found;
}

} // namespace

std::vector<std::string> ApplicationFolders() {
    std::vector<std::string> folders = GnustepApplicationFolders();
    for (const std::string& f : DesktopEntryFolders()) folders.push_back(f);
    return folders;
}

std::string StandardApplicationLocator(const std::string& fileName) { return StandardLocatorFor(fileName); }

std::string FindApplication(const std::string& fileName) {
    ApplicationLocator locator = g_locator.load();
    return locator != nullptr ? locator(fileName) : StandardLocatorFor(fileName);
}

ApplicationLocator SetApplicationLocator(ApplicationLocator locator) { return g_locator.exchange(locator); }

bool ReadDesktopEntryExec(const std::string& desktopFile, std::string* exec) {
    return ReadDesktopEntryValue(desktopFile, "Exec", exec);
}

bool ReadDesktopEntryValue(const std::string& desktopFile, const std::string& key, std::string* value) {
    if (value == nullptr) return false;
    std::ifstream in(desktopFile, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxDesktopEntryBytes) return false;
    in.seekg(0, std::ios::beg);
    bool inEntryGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        if (t[0] == '[') {
            inEntryGroup = t == "[Desktop Entry]";
            continue;
        }
        if (!inEntryGroup) continue;
        const size_t eq = t.find('=');
        if (eq == std::string::npos || Trim(t.substr(0, eq)) != key) continue;
        *value = UnescapeStringValue(Trim(t.substr(eq + 1)));
        return true;
    }
    return false;
}

bool DesktopExecArguments(const std::string& exec, const std::string& path, std::vector<std::string>* argv) {
    if (argv == nullptr) return false;
    std::vector<std::string> args;
    std::vector<bool> fromPath;  // per argument: the path was put into it
    std::string current;
    bool started = false;        // the argument has text or quotes of its own
    bool pending = false;        // an argument is being read (maybe only dropped codes)
    bool hasPath = false;
    bool anyFileCode = false;
    bool quoted = false;
    auto finish = [&]() {
        if (started) {
            args.push_back(current);
            fromPath.push_back(hasPath);
        }
        current.clear();
        started = pending = hasPath = false;
    };
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == '%') {
            // A '%' not followed by a letter or '%' is dropped by itself.
            pending = true;
            const char code = i + 1 < exec.size() ? exec[i + 1] : '\0';
            if (!std::isalpha(static_cast<unsigned char>(code)) && code != '%') continue;
            ++i;
            if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
                current += path;
                started = hasPath = anyFileCode = true;
            } else if (code == '%') {
                current += '%';
                started = true;
            }
            continue;
        }
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() && std::strchr("\"`$\\", exec[i + 1]) != nullptr) {
                current += exec[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (started || pending) finish();
            continue;
        }
        started = pending = true;
        if (c == '"') {
            quoted = true;
        } else if (c == '\\' && i + 1 < exec.size()) {
            current += exec[++i];
        } else {
            current += c;
        }
    }
    if (quoted) return false;
    finish();
    if (args.empty() || args[0].empty() || fromPath[0]) return false;
    if (!anyFileCode) args.push_back(path);
    argv->swap(args);
    return true;
}

ApplicationResult OpenFileWithApplication(const std::string& path, const std::string& application) {
    if (EndsWith(application, ".desktop")) {
        if (!IsRegularFile(application)) return kApplicationNotFound;
        std::string exec;
        std::vector<std::string> args;
        if (!ReadDesktopEntryExec(application, &exec) || !DesktopExecArguments(exec, path, &args)) {
            return kApplicationBadEntry;
        }
        return StartDetached(args) == 0 ? kApplicationOk : kApplicationLaunchFailed;
    }
    if (EndsWith(application, ".app")) {
        if (!IsFolder(application)) return kApplicationNotFound;
        XpAutoreleasePool pool;
        NSFileManager* files = [NSFileManager defaultManager];
        NSString* file = [files stringWithFileSystemRepresentation:path.c_str() length:path.size()];
        NSString* app = [files stringWithFileSystemRepresentation:application.c_str() length:application.size()];
        if (file == nil || app == nil) return kApplicationLaunchFailed;
        return [[NSWorkspace sharedWorkspace] openFile:file withApplication:app] ? kApplicationOk
                                                                                  : kApplicationLaunchFailed;
    }
    return kApplicationNotFound;
}

ApplicationResult OpenFileWithDefaultApplication(const std::string& path) {
    if (path.empty()) return kApplicationNotFound;
    // A relative path that looks like an option stays a path.
    const std::string argument = path[0] == '-' ? "./" + path : path;
    const int e = StartDetached({"xdg-open", argument});
    if (e == ENOENT) return kApplicationNotFound;
    return e == 0 ? kApplicationOk : kApplicationLaunchFailed;
}

} // namespace platform_layer
