// The main-thread prompt pump against a real AppKit event queue on a
// private X server.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <atomic>

#include "XpTestXServer.h"
#include "XpThread_Mac.h"
#include "ZfNotification.h"
#include "ZfTransaction.h"
#include "ZfWaitHelper.h"

// Plays the Mac application's side: answers the prompts the pump hands over,
// and (on the main thread) posts prompt events for worker threads.
@interface ZfTestPromptAnswerer : NSObject {
@public
    int answered;
}
- (void)processWaitableNotify:(NSValue*)value;
- (void)postRecord:(NSValue*)value;
@end

@implementation ZfTestPromptAnswerer
- (void)processWaitableNotify:(NSValue*)value {
    auto* notification = static_cast<XpSharedPtr<ZfNotification>*>([value pointerValue]);
    (*notification)->SetAnswer(zfPromptYes);
    ++answered;
}

- (void)postRecord:(NSValue*)value {
    NSEvent* event = [NSEvent otherEventWithType:NSApplicationDefined
                                        location:NSZeroPoint
                                   modifierFlags:0
                                       timestamp:0
                                    windowNumber:0
                                         context:nil
                                         subtype:0
                                           data1:reinterpret_cast<NSInteger>([value pointerValue])
                                           data2:0];
    [NSApp postEvent:event atStart:NO];
}
@end

namespace {

class ZfWaitHelperGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xptest::PrivateXServer::Shared().Running());
        [NSApplication sharedApplication];
        ASSERT_NE(nil, NSApp);
        // Nothing left over from an earlier test.
        while (ZfPumpMainThreadEvent() != 0) {
        }
        m_answerer = [[ZfTestPromptAnswerer alloc] init];
    }
    void TearDown() override { [m_answerer release]; }

    void PostPrompt(const XpSharedPtr<ZfNotification>& prompt) {
        ZfWaitablePromptRecord* record =
            ZfNewWaitablePromptRecord(m_answerer, @selector(processWaitableNotify:), prompt);
        [m_answerer postRecord:[NSValue valueWithPointer:record]];
    }

    ZfTestPromptAnswerer* m_answerer = nil;
};

XpSharedPtr<ZfNotification> NewWarning() {
    return XpSharedPtr<ZfNotification>(
        new ZfNotificationWarning(XpSharedPtr<ZfDocument>(), 10003, XpSharedPtr<ZfObject>()));
}

TEST_F(ZfWaitHelperGui, OneEventIsServedPerCall) {
    XpSharedPtr<ZfNotification> first = NewWarning(), second = NewWarning();
    PostPrompt(first);
    PostPrompt(second);
    EXPECT_EQ(3, first.UseCount() + second.UseCount() - 1);  // one record reference each
    EXPECT_EQ(1, ZfPumpMainThreadEvent());
    EXPECT_EQ(1, m_answerer->answered);
    EXPECT_TRUE(first->IsAnswered());
    EXPECT_FALSE(second->IsAnswered());
    EXPECT_EQ(1, first.UseCount());  // the record's reference went with it
    EXPECT_EQ(1, ZfPumpMainThreadEvent());
    EXPECT_EQ(zfPromptYes, second->GetAnswer());
    EXPECT_EQ(0, ZfPumpMainThreadEvent());

    // An event without a record is dropped and counts as served.
    [m_answerer postRecord:[NSValue valueWithPointer:nullptr]];
    EXPECT_EQ(1, ZfPumpMainThreadEvent());
    EXPECT_EQ(2, m_answerer->answered);
}

struct WorkerContext {
    ZfTestPromptAnswerer* answerer;
    XpSharedPtr<ZfTransactionObject> object;
    int answer = 0;
};

// A reader-like worker: asks the user, then finishes its object.
int PromptingWorker(void* argument) {
    auto* context = static_cast<WorkerContext*>(argument);
    XpSharedPtr<ZfNotification> prompt = NewWarning();
    ZfWaitablePromptRecord* record =
        ZfNewWaitablePromptRecord(context->answerer, @selector(processWaitableNotify:), prompt);
    // The event queue belongs to the main thread: it posts the event itself.
    [context->answerer performSelectorOnMainThread:@selector(postRecord:)
                                        withObject:[NSValue valueWithPointer:record]
                                     waitUntilDone:NO];
    int result = prompt->WaitForAnswer(-1);  // off the main thread: no pumping
    context->answer = prompt->GetAnswer();
    context->object->SetResult(result);
    return 0;
}

TEST_F(ZfWaitHelperGui, MainThreadWaitServesTheWorkersPrompt) {
    ZfTransactionManager manager;
    XpSharedPtr<ZfTransaction> transaction = manager.CreateTransaction(XpSharedPtr<ZfDocument>());
    WorkerContext context;
    context.answerer = m_answerer;
    context.object = XpSharedPtr<ZfTransactionObject>(new ZfTransactionObject);
    ASSERT_EQ(0, transaction->AddObject(context.object));
    XpThread* worker = XpThread::Create(&PromptingWorker, &context);
    ASSERT_NE(nullptr, worker);
    EXPECT_EQ(0, transaction->Wait(-1));
    EXPECT_EQ(0, XpThread::Join(worker));
    EXPECT_EQ(zfPromptYes, context.answer);
    EXPECT_EQ(0, context.object->GetResult());
}

TEST(ZfWaitHelper, NoPumpingOffTheMainThread) {
    std::atomic<int> result{-1};
    XpThread* thread = XpThread::Create(
        [](void* out) -> int {
            static_cast<std::atomic<int>*>(out)->store(ZfPumpMainThreadEvent());
            return 0;
        },
        &result);
    ASSERT_NE(nullptr, thread);
    XpThread::Join(thread);
    EXPECT_EQ(0, result.load());
}

} // namespace
