// Test helper: one start of a program that keeps to one running copy.
//
//   pl_instance_start WAIT_MS FOLDER[:FOLDER...] [NAME...]
//
// The folders are the guarded ones (lock file ".pl.lock" in each; the
// socket's folder ".pl.instance" in the first). A start that claims them
// writes "claimed" and serves later starts until it is ended, writing each
// one's names as "start N" and then one name a line, and answers it (not
// with PL_INSTANCE_UNANSWERED set in its environment); exit status 0: the
// names were handed over; 2: no answer (it writes "held " and the lock file
// the running copy holds, then, when the copy could not be asked,
// "unreachable " and why).
#import <Foundation/Foundation.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PlatformSingleInstance.h"

namespace {

void WriteStart(platform_layer::LaterStart start, const std::vector<std::string>& names, void* context) {
    std::printf("start %zu\n", names.size());
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    std::fflush(stdout);
    if (context == nullptr) platform_layer::AnswerLaterStart(start);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 64;
    platform_layer::InstancePlaces places;
    const std::string folders = argv[2];
    size_t from = 0;
    for (;;) {
        const size_t colon = folders.find(':', from);
        places.guardedFolders.push_back(folders.substr(from, colon == std::string::npos ? colon : colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    places.lockName = ".pl.lock";
    places.socketParent = places.guardedFolders.front();
    places.socketFolderName = ".pl.instance";
    const std::vector<std::string> names(argv + 3, argv + argc);
    platform_layer::HandOverFailure failure;
    switch (platform_layer::ClaimOrHandOver(places, names, std::atoi(argv[1]), &failure)) {
    case platform_layer::InstanceClaim::kHandedOver:
        return 0;
    case platform_layer::InstanceClaim::kNoAnswer:
        std::printf("held %s\n", failure.heldLock.c_str());
        if (!failure.asked) std::printf("unreachable %s\n", failure.why.c_str());
        return 2;
    case platform_layer::InstanceClaim::kClaimed:
        break;
    }
    NSAutoreleasePool* pool = [NSAutoreleasePool new];
    // Non-null context: the starts are never answered.
    static int unanswered = 0;
    platform_layer::ServeLaterStarts(&WriteStart, std::getenv("PL_INSTANCE_UNANSWERED") != nullptr ? &unanswered
                                                                                                   : nullptr);
    std::printf("claimed\n");
    std::fflush(stdout);
    for (;;) {
        NSAutoreleasePool* turn = [NSAutoreleasePool new];
        [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode beforeDate:[NSDate distantFuture]];
        [turn release];
    }
    [pool release];
    return 0;
}
