// One running copy per set of written files: the locks, the later start's
// message, its delivery, and the running copy's serving of it on the main
// thread's run loop.
#import <AppKit/AppKit.h>

#include "PlatformSingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "PlatformOpenFile.h"

namespace platform_layer {
void OnLaterStartListenerReadable();
void OnLaterStartConnectionReadable(int fd);
} // namespace platform_layer

// A descriptor of the serving in the run loop: the listening socket or one
// later start's connection.
@interface PLLaterStartWatcher : NSObject <RunLoopEvents> {
@public
    int m_fd;
    BOOL m_listening;
}
@end

@implementation PLLaterStartWatcher

- (void)receivedEvent:(void*)data type:(RunLoopEventType)type extra:(void*)extra forMode:(NSString*)mode {
    (void)data;
    (void)type;
    (void)extra;
    (void)mode;
    if (m_listening) {
        platform_layer::OnLaterStartListenerReadable();
    } else {
        platform_layer::OnLaterStartConnectionReadable(m_fd);
    }
}

@end

namespace platform_layer {

namespace {

using Clock = std::chrono::steady_clock;

// The message: this mark, the number of names, then each name as its
// length and its bytes; the numbers 32-bit in the machine's order (both
// ends run on the one machine).
constexpr char kMark[4] = {'T', 'V', 'S', '1'};
constexpr size_t kHeaderBytes = 8;
// The running copy's answer once it has the names.
constexpr char kAcknowledgement = 'A';
// Written into the lock files by a copy that has no socket.
constexpr char kNoSocket[] = "-";
constexpr char kSocketName[] = "socket";
// Later starts whose message is coming, served at once; a further one
// drops the oldest.
constexpr size_t kMaxConnections = 8;
// Later starts whose names were taken and wait for their answer.
constexpr size_t kMaxWaitingStarts = 64;
// Between two tries of a later start.
constexpr int kRetryMilliseconds = 20;

void PutWord(std::string* out, uint32_t value) {
    char bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    out->append(bytes, sizeof bytes);
}

bool GetWord(const std::string& in, size_t at, uint32_t* value) {
    if (at > in.size() || in.size() - at < 4) return false;
    std::memcpy(value, in.data() + at, 4);
    return true;
}

void CloseQuietly(int fd) {
    if (fd >= 0) (void)::close(fd);
}

// Whether the other end of the Unix-domain socket runs as this process's
// user.
bool PeerIsSameUser(int fd) {
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           length == sizeof credentials && credentials.uid == ::geteuid();
}

// ---------------------------------------------------------------- locks

struct LockFile {
    int fd = -1;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};

enum class LockTry { kHeld, kBusy, kPassedOver };

// Opens the folder's lock file (a regular file, never through a symbolic
// link, never one that waits on opening) and tries its lock without
// waiting. kBusy leaves the file open in *lock for reading the holder's
// socket; kPassedOver leaves nothing open.
LockTry TryLock(const std::string& folder, const std::string& name, const std::vector<LockFile>& held,
                LockFile* lock) {
    if (folder.empty() || name.empty()) return LockTry::kPassedOver;
    LockFile file;
    file.path = folder + "/" + name;
    file.fd = OpenRegularFile(file.path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (file.fd < 0) return LockTry::kPassedOver;
    struct stat status;
    if (::fstat(file.fd, &status) != 0) {
        CloseQuietly(file.fd);
        return LockTry::kPassedOver;
    }
    file.device = status.st_dev;
    file.inode = status.st_ino;
    // The same folder named twice (a lock of a second description of one
    // file would be refused to this very process).
    for (const LockFile& other : held) {
        if (other.device == file.device && other.inode == file.inode) {
            CloseQuietly(file.fd);
            return LockTry::kPassedOver;
        }
    }
    while (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            *lock = file;
            return LockTry::kBusy;
        }
        // A file system without locks: nothing to hold there.
        CloseQuietly(file.fd);
        return LockTry::kPassedOver;
    }
    *lock = file;
    return LockTry::kHeld;
}

// The holder's word in its lock file: its socket's path or kNoSocket, then
// a line end. Empty while the holder has not written it whole.
void WriteHolderWord(const LockFile& lock, const std::string& word) {
    const std::string line = word + "\n";
    if (::ftruncate(lock.fd, 0) != 0) return;
    (void)::pwrite(lock.fd, line.data(), line.size(), 0);
}

std::string ReadHolderWord(int fd) {
    // A path of any length the system takes, or the reason there is none.
    char bytes[PATH_MAX + 512];
    const ssize_t length = ::pread(fd, bytes, sizeof bytes, 0);
    if (length <= 0 || bytes[length - 1] != '\n') return std::string();
    return std::string(bytes, static_cast<size_t>(length - 1));
}

// ---------------------------------------------------------------- socket

std::string SystemError(int error) { return std::strerror(error); }

bool FillAddress(const std::string& path, sockaddr_un* address) {
    if (path.empty() || path[0] != '/' || path.size() >= sizeof address->sun_path ||
        path.find('\0') != std::string::npos) {
        return false;
    }
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

// The address of the socket `name` in the folder `folder`, which is open as
// `folderFd`: its path when that fits an address (107 bytes), else the
// path through the descriptor (/proc/self/fd/N/name), which reaches the
// same file for as long as the descriptor stays open.
bool AddressIn(const std::string& folder, int folderFd, const std::string& name, sockaddr_un* address) {
    if (FillAddress(folder + "/" + name, address)) return true;
    return folderFd >= 0 && FillAddress("/proc/self/fd/" + std::to_string(folderFd) + "/" + name, address);
}

// The listening socket in its own folder, which only this user can reach;
// -1 when it cannot be made, with the reason in *why. A socket left by a
// copy that ended without removing it is replaced: the caller holds the
// lock that keeps the name to one copy.
int MakeListeningSocket(const std::string& parent, const std::string& folderName, std::string* socketPath,
                        std::string* why) {
    if (parent.empty() || folderName.empty() || folderName.find('/') != std::string::npos) {
        *why = "it has no folder for its socket";
        return -1;
    }
    const std::string folder = parent + "/" + folderName;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = "it cannot make the folder " + folder + " for its socket (" + SystemError(errno) + ")";
        return -1;
    }
    // Checked and used through one descriptor: no link or other folder put
    // in its place meanwhile is taken.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        const int error = errno;
        *why = error == ENOTDIR || error == ELOOP
                   ? "the name of its socket's folder " + folder + " is taken by something that is not a folder"
                   : "it cannot open the folder " + folder + " of its socket (" + SystemError(error) + ")";
        return -1;
    }
    struct stat status;
    if (::fstat(folderFd, &status) != 0 || status.st_uid != ::geteuid()) {
        *why = "the folder " + folder + " of its socket is not the user's own";
        CloseQuietly(folderFd);
        return -1;
    }
    if ((status.st_mode & 077) != 0 && ::fchmod(folderFd, 0700) != 0) {
        *why = "the folder " + folder + " of its socket cannot be made private (" + SystemError(errno) + ")";
        CloseQuietly(folderFd);
        return -1;
    }
    const std::string path = folder + "/" + kSocketName;
    sockaddr_un address;
    const int fd = AddressIn(folder, folderFd, kSocketName, &address)
                       ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)
                       : -1;
    if (fd < 0) {
        *why = "it cannot make a socket in " + folder + " (" + SystemError(errno) + ")";
        CloseQuietly(folderFd);
        return -1;
    }
    (void)::unlinkat(folderFd, kSocketName, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, static_cast<int>(kMaxConnections) * 2) != 0) {
        *why = "it cannot listen at " + path + " (" + SystemError(errno) + ")";
        CloseQuietly(fd);
        CloseQuietly(folderFd);
        return -1;
    }
    CloseQuietly(folderFd);
    *socketPath = path;
    return fd;
}

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left > 60 * 60 * 1000 ? 60 * 60 * 1000 : left);
}

// Waits until the descriptor is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry = {fd, events, 0};
        const int ready = ::poll(&entry, 1, MillisecondsUntil(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

enum class Delivery {
    kAnswered,    // the copy acknowledged the names
    kUnreachable, // no connection to a copy of this user's (*why says why)
    kDropped,     // the copy closed the connection without an answer (it is ending)
    kUnanswered,  // the copy was sent the names and did not answer in time
};

// Sends the message to the copy listening at the path and waits for its
// acknowledgement until the deadline.
Delivery Deliver(const std::string& socketPath, const std::string& message, Clock::time_point deadline,
                 std::string* why) {
    const size_t slash = socketPath.rfind('/');
    if (socketPath.empty() || socketPath[0] != '/' || slash == std::string::npos) {
        *why = "it names no socket";
        return Delivery::kUnreachable;
    }
    const std::string folder = socketPath.substr(0, slash);
    const std::string name = socketPath.substr(slash + 1);
    sockaddr_un address;
    int folderFd = -1;
    if (!FillAddress(socketPath, &address)) {
        // Too long for an address: through a descriptor of its folder.
        folderFd = ::open(folder.empty() ? "/" : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0) {
            *why = "its socket's folder " + folder + " cannot be reached (" + SystemError(errno) + ")";
            return Delivery::kUnreachable;
        }
        if (!AddressIn(folder, folderFd, name, &address)) {
            *why = "its socket's name in " + folder + " is too long";
            CloseQuietly(folderFd);
            return Delivery::kUnreachable;
        }
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = "no socket can be made (" + SystemError(errno) + ")";
        CloseQuietly(folderFd);
        return Delivery::kUnreachable;
    }
    int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    int error = connected == 0 ? 0 : errno;
    if (connected != 0 && error == EINPROGRESS) {
        if (WaitFor(fd, POLLOUT, deadline)) {
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            connected = error == 0 ? 0 : -1;
        } else {
            error = ETIMEDOUT;
        }
    }
    CloseQuietly(folderFd);
    if (connected != 0) {
        *why = "its socket " + socketPath + " does not take connections (" + SystemError(error) + ")";
        CloseQuietly(fd);
        return Delivery::kUnreachable;
    }
    if (!PeerIsSameUser(fd)) {
        *why = "the socket " + socketPath + " is another user's";
        CloseQuietly(fd);
        return Delivery::kUnreachable;
    }
    Delivery outcome = Delivery::kUnanswered;
    size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t written = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (written > 0) {
            sent += static_cast<size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN && WaitFor(fd, POLLOUT, deadline)) {
            continue;
        } else {
            if (written < 0 && errno != EAGAIN) outcome = Delivery::kDropped;
            break;
        }
    }
    while (sent == message.size() && WaitFor(fd, POLLIN, deadline)) {
        char answer = 0;
        const ssize_t got = ::recv(fd, &answer, 1, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        outcome = got == 1 && answer == kAcknowledgement ? Delivery::kAnswered : Delivery::kDropped;
        break;
    }
    CloseQuietly(fd);
    return outcome;
}

// ---------------------------------------------------------------- serving

struct Connection {
    int fd = -1;
    std::string received;
    // Watched while its message comes; nil once it is whole.
    PLLaterStartWatcher* watcher = nil;
    // Once its names went to the receiver: the number it answers them by.
    LaterStart start = 0;
};

// The one copy's state, kept to the end of the process (the locks with it).
struct Instance {
    std::vector<LockFile> locks;
    int listenFd = -1;
    std::string socketPath;
    bool claimed = false;
    bool serving = false;
    PLLaterStartWatcher* listenWatcher = nil;
    std::vector<std::unique_ptr<Connection>> connections;
    LaterStartReceiver receive = nullptr;
    void* context = nullptr;
    LaterStart lastStart = 0;
};

Instance& TheInstance() {
    // Never destroyed: the locks are held until the process has ended.
    static Instance* instance = new Instance();
    return *instance;
}

// The modes the run loop waits for input in: the main loop, a dialog's
// session, a control's tracking of the mouse.
NSArray* ServedModes() {
    return [NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode, nil];
}

PLLaterStartWatcher* Watch(int fd, BOOL listening) {
    PLLaterStartWatcher* watcher = [PLLaterStartWatcher new];
    watcher->m_fd = fd;
    watcher->m_listening = listening;
    NSArray* modes = ServedModes();
    NSRunLoop* loop = [NSRunLoop currentRunLoop];
    for (NSUInteger i = 0; i < [modes count]; ++i) {
        [loop addEvent:reinterpret_cast<void*>(static_cast<intptr_t>(fd))
                  type:ET_RDESC
               watcher:watcher
               forMode:[modes objectAtIndex:i]];
    }
    return watcher;
}

void Unwatch(PLLaterStartWatcher* watcher) {
    if (watcher == nil) return;
    NSArray* modes = ServedModes();
    NSRunLoop* loop = [NSRunLoop currentRunLoop];
    for (NSUInteger i = 0; i < [modes count]; ++i) {
        [loop removeEvent:reinterpret_cast<void*>(static_cast<intptr_t>(watcher->m_fd))
                     type:ET_RDESC
                  forMode:[modes objectAtIndex:i]
                      all:YES];
    }
    [watcher release];
}

void Drop(size_t index) {
    Instance& instance = TheInstance();
    if (index >= instance.connections.size()) return;
    Connection* connection = instance.connections[index].get();
    Unwatch(connection->watcher);
    CloseQuietly(connection->fd);
    instance.connections.erase(instance.connections.begin() + static_cast<std::ptrdiff_t>(index));
}

// The index of the connection of the start; the count when it is gone.
size_t IndexOfStart(LaterStart start) {
    Instance& instance = TheInstance();
    size_t index = 0;
    while (index < instance.connections.size() &&
           (start == 0 || instance.connections[index]->start != start)) {
        ++index;
    }
    return index;
}

// Makes room for one more connection: past the limits the oldest whose
// message is still coming goes, else the oldest waiting for its answer
// (its start, unanswered, tries again).
void MakeRoom() {
    Instance& instance = TheInstance();
    size_t coming = 0, waiting = 0;
    for (const auto& connection : instance.connections) ++(connection->start == 0 ? coming : waiting);
    if (coming >= kMaxConnections) {
        for (size_t i = 0; i < instance.connections.size(); ++i) {
            if (instance.connections[i]->start == 0) {
                Drop(i);
                return;
            }
        }
    }
    if (waiting >= kMaxWaitingStarts) {
        for (size_t i = 0; i < instance.connections.size(); ++i) {
            if (instance.connections[i]->start != 0) {
                Drop(i);
                return;
            }
        }
    }
}

} // namespace

// ---------------------------------------------------------------- message

bool EncodeStartNames(const std::vector<std::string>& names, std::string* message) {
    message->clear();
    if (names.size() > kMaxStartNames) return false;
    size_t total = kHeaderBytes;
    for (const std::string& name : names) {
        if (name.empty() || name.size() > kMaxStartNameBytes || name.find('\0') != std::string::npos) return false;
        total += 4 + name.size();
        if (total > kMaxStartMessageBytes) return false;
    }
    try {
        message->reserve(total);
        message->append(kMark, sizeof kMark);
        PutWord(message, static_cast<uint32_t>(names.size()));
        for (const std::string& name : names) {
            PutWord(message, static_cast<uint32_t>(name.size()));
            message->append(name);
        }
    } catch (const std::bad_alloc&) {
        message->clear();
        return false;
    }
    return true;
}

StartMessage DecodeStartNames(const std::string& received, std::vector<std::string>* names) {
    if (received.size() > kMaxStartMessageBytes) return StartMessage::kInvalid;
    const size_t markBytes = received.size() < sizeof kMark ? received.size() : sizeof kMark;
    if (std::memcmp(received.data(), kMark, markBytes) != 0) return StartMessage::kInvalid;
    uint32_t count = 0;
    if (!GetWord(received, sizeof kMark, &count)) return StartMessage::kIncomplete;
    if (count > kMaxStartNames) return StartMessage::kInvalid;
    // The lengths first (a message comes in pieces; this pass is cheap),
    // the names only once the message is whole.
    size_t at = kHeaderBytes;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        if (!GetWord(received, at, &length)) return StartMessage::kIncomplete;
        if (length == 0 || length > kMaxStartNameBytes) return StartMessage::kInvalid;
        at += 4;
        if (at + length > kMaxStartMessageBytes) return StartMessage::kInvalid;
        if (received.size() - at < length) return StartMessage::kIncomplete;
        at += length;
    }
    if (at != received.size()) return StartMessage::kInvalid;
    std::vector<std::string> found;
    try {
        found.reserve(count);
        at = kHeaderBytes;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t length = 0;
            (void)GetWord(received, at, &length);
            at += 4;
            if (std::memchr(received.data() + at, '\0', length) != nullptr) return StartMessage::kInvalid;
            found.emplace_back(received, at, length);
            at += length;
        }
    } catch (const std::bad_alloc&) {
        return StartMessage::kInvalid;
    }
    names->swap(found);
    return StartMessage::kComplete;
}

// ---------------------------------------------------------------- claim

InstanceClaim ClaimOrHandOver(const InstancePlaces& places, const std::vector<std::string>& names,
                              int waitMilliseconds, HandOverFailure* failure) {
    HandOverFailure unused;
    if (failure == nullptr) failure = &unused;
    *failure = HandOverFailure();
    Instance& instance = TheInstance();
    if (instance.claimed) return InstanceClaim::kClaimed;
    std::string message;
    const bool encoded = EncodeStartNames(names, &message);
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(waitMilliseconds > 0 ? waitMilliseconds : 0);
    for (;;) {
        std::vector<LockFile> held;
        LockFile busy;
        bool socketFolderHeld = false;
        for (const std::string& folder : places.guardedFolders) {
            LockFile lock;
            const LockTry outcome = TryLock(folder, places.lockName, held, &lock);
            if (outcome == LockTry::kBusy) {
                busy = lock;
                break;
            }
            if (outcome == LockTry::kHeld) {
                held.push_back(lock);
                if (folder == places.socketParent) socketFolderHeld = true;
            }
        }
        if (busy.fd < 0) {
            // The one copy. The word in the lock files goes empty first: a
            // later start waits until it names the socket that now listens.
            for (const LockFile& lock : held) WriteHolderWord(lock, std::string());
            std::string why;
            if (socketFolderHeld) {
                instance.listenFd = MakeListeningSocket(places.socketParent, places.socketFolderName,
                                                        &instance.socketPath, &why);
            } else {
                why = places.socketParent.empty() && !places.noSocketParentReason.empty()
                          ? places.noSocketParentReason
                          : "it has no folder for its socket";
            }
            // Without a socket, the word says why (on one line).
            for (char& c : why) {
                if (c == '\n') c = ' ';
            }
            for (const LockFile& lock : held) {
                WriteHolderWord(lock, instance.listenFd >= 0 ? instance.socketPath : std::string(kNoSocket) + why);
            }
            instance.locks = held;
            instance.claimed = true;
            return InstanceClaim::kClaimed;
        }
        for (const LockFile& lock : held) CloseQuietly(lock.fd);
        const std::string word = ReadHolderWord(busy.fd);
        CloseQuietly(busy.fd);
        if (!encoded) return InstanceClaim::kNoAnswer;
        failure->heldLock = busy.path;
        if (!word.empty() && word[0] == kNoSocket[0]) {
            failure->why = word.size() > 1 ? word.substr(1) : std::string("it does not listen for later starts");
            return InstanceClaim::kNoAnswer;
        }
        if (word.empty()) {
            failure->why = "it has not said where it listens for later starts";
        } else {
            switch (Deliver(word, message, deadline, &failure->why)) {
            case Delivery::kAnswered:
                *failure = HandOverFailure();
                return InstanceClaim::kHandedOver;
            case Delivery::kUnanswered:
                failure->asked = true;
                failure->why.clear();
                return InstanceClaim::kNoAnswer;
            case Delivery::kDropped:
                // It is ending: its locks go with it, and this start runs
                // in its place.
                failure->why = "it stopped listening for later starts but did not end";
                break;
            case Delivery::kUnreachable:
                break;
            }
        }
        // Not listening yet (still starting), or gone (ending).
        const int left = MillisecondsUntil(deadline);
        if (left <= 0) return InstanceClaim::kNoAnswer;
        std::this_thread::sleep_for(std::chrono::milliseconds(left < kRetryMilliseconds ? left : kRetryMilliseconds));
    }
}

void ServeLaterStarts(LaterStartReceiver receive, void* context) {
    Instance& instance = TheInstance();
    if (!instance.claimed || instance.serving || instance.listenFd < 0 || receive == nullptr) return;
    instance.receive = receive;
    instance.context = context;
    instance.serving = true;
    instance.listenWatcher = Watch(instance.listenFd, YES);
}

void StopServingLaterStarts() {
    Instance& instance = TheInstance();
    while (!instance.connections.empty()) Drop(instance.connections.size() - 1);
    Unwatch(instance.listenWatcher);
    instance.listenWatcher = nil;
    if (instance.listenFd >= 0) {
        CloseQuietly(instance.listenFd);
        instance.listenFd = -1;
        (void)::unlink(instance.socketPath.c_str());
    }
    instance.serving = false;
}

void OnLaterStartListenerReadable() {
    Instance& instance = TheInstance();
    if (!instance.serving) return;
    for (;;) {
        const int fd = ::accept4(instance.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        if (!PeerIsSameUser(fd)) {
            CloseQuietly(fd);
            continue;
        }
        MakeRoom();
        std::unique_ptr<Connection> connection(new Connection());
        connection->fd = fd;
        connection->watcher = Watch(fd, NO);
        instance.connections.push_back(std::move(connection));
    }
}

void OnLaterStartConnectionReadable(int fd) {
    Instance& instance = TheInstance();
    size_t index = 0;
    while (index < instance.connections.size() && instance.connections[index]->fd != fd) ++index;
    if (index == instance.connections.size() || instance.connections[index]->start != 0) return;
    Connection& connection = *instance.connections[index];
    char bytes[65536];
    for (;;) {
        const ssize_t got = ::recv(fd, bytes, sizeof bytes, 0);
        if (got > 0) {
            if (connection.received.size() + static_cast<size_t>(got) > kMaxStartMessageBytes) {
                Drop(index);
                return;
            }
            try {
                connection.received.append(bytes, static_cast<size_t>(got));
            } catch (const std::bad_alloc&) {
                Drop(index);
                return;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The sender went (or the connection failed) before its message
        // was whole, or after it gave up waiting: nothing is done for it.
        Drop(index);
        return;
    }
    std::vector<std::string> names;
    const StartMessage state = DecodeStartNames(connection.received, &names);
    if (state == StartMessage::kIncomplete) return;
    if (state != StartMessage::kComplete || instance.receive == nullptr) {
        Drop(index);
        return;
    }
    // Whole: nothing more is read; the start waits for its answer, which
    // the receiver gives once its names are open (AnswerLaterStart).
    Unwatch(connection.watcher);
    connection.watcher = nil;
    connection.received.clear();
    connection.start = ++instance.lastStart;
    instance.receive(connection.start, names, instance.context);
}

bool LaterStartWaits(LaterStart start) {
    Instance& instance = TheInstance();
    const size_t index = IndexOfStart(start);
    if (index == instance.connections.size()) return false;
    // A start that gave up has closed its end: the connection reads its end
    // (a start sends nothing after its message).
    char byte = 0;
    const ssize_t got = ::recv(instance.connections[index]->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    Drop(index);
    return false;
}

void AnswerLaterStart(LaterStart start) {
    Instance& instance = TheInstance();
    const size_t index = IndexOfStart(start);
    if (index == instance.connections.size()) return;
    (void)::send(instance.connections[index]->fd, &kAcknowledgement, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    Drop(index);
}

} // namespace platform_layer
