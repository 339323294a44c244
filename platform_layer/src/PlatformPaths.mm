// Home, Preferences and temporary folders, file-name ordering and the HFS
// path form.
#import <Foundation/Foundation.h>

#include "XpAutoreleasePool.h"
#include "PlatformPaths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

extern char** environ;

namespace platform_layer {

namespace {

bool IsAbsolute(const char* p) { return p != nullptr && p[0] == '/'; }

std::string DropTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Every byte sequence converts: UTF-8 when valid, else ISO Latin-1.
NSString* ToNSString(const char* bytes) {
    if (bytes == nullptr) bytes = "";
    NSString* s = [NSString stringWithUTF8String:bytes];
    if (s == nil) s = [NSString stringWithCString:bytes encoding:NSISOLatin1StringEncoding];
    return s != nil ? s : @"";
}

std::vector<std::string> SplitOn(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// ':' and '/' exchanged: the name of a component in the other form.
std::string SwapSeparators(std::string name) {
    for (char& c : name) {
        if (c == '/') c = ':';
        else if (c == ':') c = '/';
    }
    return name;
}

const char kVolume[] = "Root";

// The text with every decimal digit of any script written as the ASCII digit
// of the same value. The numeric comparison reads a run of ASCII digits as
// one number, but a run that holds other scripts' digits (or a mix) as
// pieces that it orders differently depending on the rest of the names, so
// that sorting by it had no consistent order; with one kind of digit every
// digit run is one number, whatever script it was written in.
NSString* WithAsciiDigits(NSString* text) {
    const NSUInteger length = [text length];
    std::vector<unichar> units(length);
    [text getCharacters:units.data() range:NSMakeRange(0, length)];
    std::vector<unichar> mapped;
    mapped.reserve(length);
    bool changed = false;
    for (NSUInteger i = 0; i < length; ++i) {
        UChar32 c = units[i];
        const bool pair = U16_IS_LEAD(units[i]) && i + 1 < length && U16_IS_TRAIL(units[i + 1]);
        if (pair) c = U16_GET_SUPPLEMENTARY(units[i], units[i + 1]);
        if (c > 0x7F && u_charType(c) == U_DECIMAL_DIGIT_NUMBER) {
            mapped.push_back(static_cast<unichar>('0' + u_charDigitValue(c)));
            changed = true;
        } else {
            mapped.push_back(units[i]);
            if (pair) mapped.push_back(units[i + 1]);
        }
        if (pair) ++i;
    }
    if (!changed) return text;
    return [NSString stringWithCharacters:mapped.data() length:mapped.size()];
}

} // namespace

std::string HomeFolder() {
    const char* home = getenv("HOME");
    if (IsAbsolute(home)) return DropTrailingSlashes(home);
    XpAutoreleasePool pool;
    NSString* h = NSHomeDirectory();
    const char* p = h != nil ? [h fileSystemRepresentation] : nullptr;
    return p != nullptr ? DropTrailingSlashes(p) : std::string();
}

std::string PreferencesFolder() {
    const char* config = getenv("XDG_CONFIG_HOME");
    if (IsAbsolute(config)) return DropTrailingSlashes(config);
    std::string home = HomeFolder();
    if (home.empty()) return std::string();
    return home == "/" ? std::string("/.config") : home + "/.config";
}

std::string DataHomeFolder() {
    const char* data = getenv("XDG_DATA_HOME");
    if (IsAbsolute(data)) return DropTrailingSlashes(data);
    std::string home = HomeFolder();
    if (home.empty()) return std::string();
    return home == "/" ? std::string("/.local/share") : home + "/.local/share";
}

namespace {

// Whether the path is a folder this process may make files in: one it may
// write in and enter (its effective user's rights; a read-only mount too).
bool IsWritableFolder(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The user's own folder in the base: the base itself when only the user
// may enter it, else its subfolder made for the user; "" when that
// subfolder cannot be had.
std::string UsersFolderIn(const std::string& base) {
    struct stat status;
    if (::stat(base.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::string();
    const uid_t user = ::geteuid();
    if (status.st_uid == user && (status.st_mode & 077) == 0) return base;

    // Others may write in the base: a folder of the user's own inside it,
    // checked through its descriptor, so that no link or folder put in its
    // place between the checks is taken.
    const std::string secure = (base == "/" ? std::string() : base) + "/GNUstepSecure" + std::to_string(user);
    if (::mkdir(secure.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    const int folder = ::open(secure.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return std::string();
    const bool own = ::fstat(folder, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == user &&
                     ((status.st_mode & 07777) == 0700 || ::fchmod(folder, 0700) == 0);
    ::close(folder);
    return own ? secure : std::string();
}

} // namespace

std::string TemporaryFolder() {
    // A base that names no folder, or one the user cannot write in, is
    // passed over: nothing the program keeps there could be made.
    std::vector<std::string> bases;
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
        const char* value = getenv(name);
        if (IsAbsolute(value)) bases.push_back(DropTrailingSlashes(value));
    }
    bases.push_back("/tmp");
    for (const std::string& base : bases) {
        if (IsWritableFolder(base)) return UsersFolderIn(base);
    }
    return std::string();
}

namespace {

// The longest path of a message port that a socket address holds (its
// terminating zero aside).
constexpr size_t kLongestSocketPath = sizeof(sockaddr_un::sun_path) - 1;

} // namespace

bool IsUsableToolkitTemporaryBase(const char* value) {
    if (!IsAbsolute(value)) return false;
    const std::string base = DropTrailingSlashes(value);
    // GNUstep's folder of the user's own in a shared base, and the longest
    // name of a port in it: the largest process number the kernel gives
    // (4194304) and the largest counter GNUstep numbers its ports with.
    const size_t longest = (base == "/" ? 0 : base.size()) + std::strlen("/GNUstepSecure") +
                           std::to_string(::geteuid()).size() + std::strlen("/NSMessagePort/ports/") + 7 + 1 + 10;
    return longest <= kLongestSocketPath && IsWritableFolder(base);
}

ToolkitTemporaryChoice ChooseToolkitTemporaryBase(const char* temp, const char* tmp, const char* last) {
    ToolkitTemporaryChoice choice;
    const std::pair<const char*, const char*> variables[] = {{"TEMP", temp}, {"TMP", tmp}};
    for (const auto& variable : variables) {
        if (variable.second == nullptr) continue;
        if (IsUsableToolkitTemporaryBase(variable.second)) {
            choice.base = DropTrailingSlashes(variable.second);
            return choice;
        }
        choice.passedOver.emplace_back(variable.first, variable.second);
    }
    if (IsUsableToolkitTemporaryBase(last)) choice.base = DropTrailingSlashes(last);
    return choice;
}

ToolkitTemporaryChoice StartToolkitOnUsableTemporaryBase(int argc, char** argv) {
    ToolkitTemporaryChoice choice = ChooseToolkitTemporaryBase(getenv("TEMP"), getenv("TMP"), "/tmp");
    if (choice.passedOver.empty() || choice.base.empty()) return choice;
    // GNUstep took the environment as the process was loaded; it takes it
    // again, without those variables (the array stays for the process's
    // life, whatever GNUstep keeps of it).
    static std::vector<char*> environment;
    environment.clear();
    for (char** variable = environ; *variable != nullptr; ++variable) {
        bool hidden = false;
        for (const auto& passed : choice.passedOver) {
            const std::string& name = passed.first;
            hidden = hidden ||
                     (std::strncmp(*variable, name.c_str(), name.size()) == 0 && (*variable)[name.size()] == '=');
        }
        if (!hidden) environment.push_back(*variable);
    }
    environment.push_back(nullptr);
    GSInitializeProcess(argc, argv, environment.data());
    return choice;
}

int CompareFileNames(const char* a, const char* b) {
    // GNUstep ignores the case flag when numeric search is set, so the names
    // are lower-cased first and compared numerically.
    XpAutoreleasePool pool;
    NSString* la = WithAsciiDigits([ToNSString(a) lowercaseString]);
    NSString* lb = WithAsciiDigits([ToNSString(b) lowercaseString]);
    NSComparisonResult r = [la compare:lb options:NSNumericSearch];
    return r == NSOrderedAscending ? -1 : (r == NSOrderedDescending ? 1 : 0);
}

std::string PosixToHfs(const std::string& posixPath) {
    if (posixPath.empty() || posixPath[0] != '/') return std::string();
    std::string hfs = kVolume;
    hfs += ':';
    bool any = false;
    for (const std::string& part : SplitOn(posixPath.substr(1), '/')) {
        if (part.empty() || part == ".") continue;
        if (any) hfs += ':';
        hfs += SwapSeparators(part);
        any = true;
    }
    if (any && posixPath.back() == '/') hfs += ':';
    return hfs;
}

std::string HfsToPosix(const std::string& hfsPath) {
    size_t colon = hfsPath.find(':');
    std::string volume = hfsPath.substr(0, colon);
    if (volume != kVolume) return std::string();
    if (colon == std::string::npos || colon + 1 == hfsPath.size()) return "/";
    std::string rest = hfsPath.substr(colon + 1);
    bool folder = rest.back() == ':';
    if (folder) rest.pop_back();
    std::string posix;
    for (const std::string& part : SplitOn(rest, ':')) {
        if (part.empty()) return std::string();
        posix += '/';
        posix += SwapSeparators(part);
    }
    if (folder) posix += '/';
    return posix;
}

} // namespace platform_layer
