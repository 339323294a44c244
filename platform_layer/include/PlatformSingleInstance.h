// One running copy of the program per set of files it writes (its settings,
// its cache): a later start hands the names it was given to the copy that
// runs, which opens them, and ends.
//
// The running copy holds an exclusive lock (flock) on a lock file in each
// folder whose files only one copy may write, for as long as it lives; the
// kernel lets go of them when it ends, however it ends, so a copy that
// crashed blocks no later start. It listens on a Unix-domain socket in a
// folder only the user can reach (mode 0700), made inside one of those
// folders (whose lock keeps the socket's name to one copy), and writes the
// socket's path into each lock file. A later start that finds a lock taken
// reads the path there, connects, checks that the copy answering runs as
// the same user (SO_PEERCRED), sends its names in one length-checked
// message and waits for the copy's acknowledgement, which the copy gives
// once it has opened the names. The running copy checks the sender's user
// the same way, reads the message on the main thread's run loop without
// ever waiting for it and hands the names on.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform_layer {

// Where a copy of the program keeps what only one copy may write.
struct InstancePlaces {
    // The folders of those files; a lock file named lockName in each. A
    // folder where no lock file can be made (missing, read-only, the name
    // taken by something other than a file) is passed over: nothing can be
    // written there either. Folders that are one folder count once.
    std::vector<std::string> guardedFolders;
    std::string lockName;
    // The guarded folder the socket's own folder (socketFolderName, made
    // with mode 0700) is made in; the socket in it is named "socket". Empty:
    // no socket, and a later start is told that the copy cannot be reached.
    std::string socketParent;
    std::string socketFolderName;
    // Why socketParent is empty, for the later starts' message.
    std::string noSocketParentReason;
};

// Why a later start could not hand its names over (ClaimOrHandOver's
// kNoAnswer).
struct HandOverFailure {
    // The lock file the running copy holds; empty when the names are more
    // than the message can carry.
    std::string heldLock;
    // The copy was sent the names and did not answer within the wait.
    bool asked = false;
    // When it was not asked: why it could not be, naming the folder or
    // socket concerned.
    std::string why;
};

// What ClaimOrHandOver did.
enum class InstanceClaim {
    // This process is the one copy: it holds every lock until it ends, and
    // listens for later starts (ServeLaterStarts) when it could make its
    // socket.
    kClaimed,
    // The running copy acknowledged the names (it opens them): this process
    // ends.
    kHandedOver,
    // A copy runs (it holds a lock) but did not take the names within the
    // wait, or cannot be reached: nothing was handed over. This process
    // ends too; it must not run beside that copy.
    kNoAnswer,
};

// Takes every lock of `places` or, when a copy holds one, hands `names` (in
// order; each made absolute by the caller, none empty) to that copy: it
// tries for `waitMilliseconds` (a copy that is still starting, or ending,
// takes a moment to answer or to let go) before it answers kNoAnswer.
// When the answer is kNoAnswer, *failure (when given) says why. Names the
// message cannot carry (see EncodeStartNames) are a kNoAnswer too, with
// heldLock empty. A copy that cannot listen (it writes why into its lock
// files) is a kNoAnswer at once. Once per process, on the main thread
// before other threads start (the locks and the socket are not handed to
// child processes). The socket's path may be of any length (an address
// holds 107 bytes: a longer one is reached through a descriptor of its
// folder).
InstanceClaim ClaimOrHandOver(const InstancePlaces& places, const std::vector<std::string>& names,
                              int waitMilliseconds, HandOverFailure* failure = nullptr);

// A later start whose names were taken: it waits for its answer. Never 0.
using LaterStart = unsigned long;

// Receives a later start's names, in the order given; an empty list when it
// was started without names. The start waits until it is answered
// (AnswerLaterStart), the serving stops (it then tries again, and runs in
// this process's place once this one has ended) or its wait ends.
using LaterStartReceiver = void (*)(LaterStart start, const std::vector<std::string>& names, void* context);

// After ClaimOrHandOver answered kClaimed: serves the later starts on the
// calling (main) thread's run loop, in its default, modal-panel and
// event-tracking modes (a dialog that runs does not keep a later start
// from being read). Each start's names go to `receive`. Connections of
// other users, messages that break the format or exceed its limits, and
// senders that go before their message is whole are dropped without an
// answer. Nothing when no socket was made; once only.
void ServeLaterStarts(LaterStartReceiver receive, void* context);

// Whether the start still waits for its answer: false once it gave up (it
// then reports that nothing was opened) or the serving stopped.
bool LaterStartWaits(LaterStart start);

// Answers the start: what it named is open (or was reported); it ends with
// success. Nothing when it no longer waits.
void AnswerLaterStart(LaterStart start);

// Stops serving and removes the socket (the locks stay held until the
// process ends); the starts not answered yet are let go unanswered: a
// later start then waits for this process to end and runs in its place.
// For the application's quit.
void StopServingLaterStarts();

// The message a later start sends. Limits: at most kMaxStartNames names,
// each of 1 to kMaxStartNameBytes bytes without a NUL byte, at most
// kMaxStartMessageBytes in all.
constexpr size_t kMaxStartNames = 65536;
constexpr size_t kMaxStartNameBytes = 65536;
constexpr size_t kMaxStartMessageBytes = 16u << 20;

// Encodes the names into *message; false (message emptied) when they break
// the limits.
bool EncodeStartNames(const std::vector<std::string>& names, std::string* message);

enum class StartMessage {
    kIncomplete, // a beginning of a message: more bytes must come
    kComplete,   // one whole message and nothing after it: *names holds its names
    kInvalid,    // not a message, or one beyond the limits
};

// Decodes the bytes received so far. *names is set only for kComplete.
StartMessage DecodeStartNames(const std::string& received, std::vector<std::string>* names);

} // namespace platform_layer
