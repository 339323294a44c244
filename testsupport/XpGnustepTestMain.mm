// GoogleTest main for programs that touch GNUstep: the main thread is made
// known to the runtime first, GNUstep's process-wide objects are set up, and
// every test runs inside its own autorelease pool.
//
// An Objective-C exception that reaches GoogleTest (gcc cannot catch one in
// Objective-C++; GoogleTest's catch-all takes it) would be reported only as
// an "Unknown C++ exception". Every -[NSException raise] on the thread that
// runs the tests therefore keeps that exception, and when a test part fails
// with an unknown exception that is no C++ one, its name and reason are
// printed before the test's failure.
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <objc/runtime.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "XpAutoreleasePool.h"
#include "XpGnustepSetUp.h"

namespace {

class PoolPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { m_pool.emplace(); }
    void OnTestEnd(const ::testing::TestInfo&) override { m_pool.reset(); }

private:
    std::optional<XpAutoreleasePool> m_pool;
};

// ---- The last exception raised on the test thread ----

// Only the thread that runs the tests keeps its exceptions: GoogleTest
// catches on that thread alone, and an exception kept for a thread that
// ends would never be let go.
thread_local bool t_keepsRaised = false;
// The last exception raised on the test thread (retained), or nil. Touched
// on that thread only.
NSException* g_lastRaised = nil;

using RaiseFunction = void (*)(id, SEL);
RaiseFunction g_originalRaise = nullptr;

void ForgetLastRaised() {
    [g_lastRaised release];
    g_lastRaised = nil;
}

// Takes the place of -[NSException raise]: keeps the exception, then raises
// it as GNUstep does.
void KeepAndRaise(id self, SEL command) {
    if (t_keepsRaised && self != g_lastRaised) {
        [self retain];
        ForgetLastRaised();
        g_lastRaised = self;
    }
    g_originalRaise(self, command);
}

void KeepRaisedExceptionsOfThisThread() {
    Method raise = class_getInstanceMethod([NSException class], @selector(raise));
    if (raise == nullptr) return;
    t_keepsRaised = true;
    // Through void (*)(), the type that converts to and from any other
    // function type without a warning.
    const IMP original =
        method_setImplementation(raise, reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(&KeepAndRaise)));
    g_originalRaise = reinterpret_cast<RaiseFunction>(reinterpret_cast<void (*)()>(original));
}

// Names the Objective-C exception behind GoogleTest's "Unknown C++
// exception". GoogleTest reports that failure from inside its catch-all, so
// the exception being handled can still be asked about: the C++ runtime
// gives no pointer for a foreign (not C++) exception, and here the only
// foreign ones are Objective-C exceptions.
class ObjcExceptionReporter : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { ForgetLastRaised(); }

    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) return;
        const std::string message = result.message();
        if (message.rfind("Unknown C++ exception thrown in ", 0) != 0) return;
        // A C++ exception of a type GoogleTest does not know.
        if (std::current_exception() != nullptr) return;
        if (g_lastRaised == nil) {
            std::printf("The unknown exception is not a C++ one, and no -[NSException raise] on this thread "
                        "announced it (an Objective-C @throw?)\n");
        } else {
            XpAutoreleasePool pool;
            NSString* reason = [g_lastRaised reason];
            std::printf("The unknown exception is the Objective-C exception %s: %s\n",
                        [[g_lastRaised name] UTF8String], reason != nil ? [reason UTF8String] : "(no reason)");
        }
        std::fflush(stdout);
    }

    void OnTestEnd(const ::testing::TestInfo&) override { ForgetLastRaised(); }
};

} // namespace

int main(int argc, char** argv) {
    XpAutoreleasePool pool;
    [NSThread currentThread];
    xptest::SetUpGnustepOnce();
    KeepRaisedExceptionsOfThisThread();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new PoolPerTest);
    listeners.Append(new ObjcExceptionReporter);
    return RUN_ALL_TESTS();
}
