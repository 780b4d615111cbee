#include "LoopbackServer.h"
#include "NoticeFixtures.h"
#include "OnlineTestSupport.h"

#include "engine/BrimelProcessor.h"
#include "helpers/ThreadNames.h"
#include "online/BackgroundJobs.h"
#include "online/HttpRequest.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace halvik::online;

namespace
{
// A job that runs until released or asked to exit.
std::function<void()> heldJob (juce::WaitableEvent& release, std::atomic<int>& runs)
{
    return [&release, &runs]
    {
        ++runs;
        while (!release.wait (10) && !juce::Thread::currentThreadShouldExit())
        {
        }
    };
}
} // namespace

TEST (RunJob, RefusesWhileRunningAndReplacesAFinishedJob)
{
    std::unique_ptr<Job> slot;
    juce::WaitableEvent release;
    std::atomic<int> runs{0};
    std::atomic<int> dropped{0};

    ASSERT_TRUE (runJob (slot, heldJob (release, runs)));
    EXPECT_EQ (slot->getThreadName(), "BRIMEL online");
    EXPECT_FALSE (runJob (slot, [&] { ++dropped; }));

    const auto* first = slot.get();
    release.signal();
    ASSERT_TRUE (pumpUntil ([&] { return !slot->isThreadRunning(); }));

    std::atomic<bool> thirdRan{false};
    EXPECT_TRUE (runJob (slot, [&] { thirdRan = true; }));
    EXPECT_NE (slot.get(), first);
    EXPECT_TRUE (pumpUntil ([&] { return thirdRan.load(); }));
    EXPECT_TRUE (slot->waitForThreadToExit (5000));

    EXPECT_EQ (runs.load(), 1);
    EXPECT_EQ (dropped.load(), 0);
}

TEST (InstanceCount, TheLastInstanceStopsTheUpdateJob)
{
    ASSERT_EQ (instanceCount.load(), 0);
    juce::WaitableEvent release;
    std::atomic<int> runs{0};

    auto first = std::make_unique<InstanceRegistration>();
    auto second = std::make_unique<InstanceRegistration>();
    EXPECT_EQ (instanceCount.load(), 2);
    ASSERT_TRUE (runJob (updateSlot(), heldJob (release, runs)));

    first.reset();
    EXPECT_EQ (instanceCount.load(), 1);
    ASSERT_NE (updateSlot(), nullptr);
    EXPECT_TRUE (updateSlot()->isThreadRunning());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    second.reset();
    EXPECT_EQ (instanceCount.load(), 0);
    EXPECT_EQ (updateSlot(), nullptr);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 6000.0);

    // A new instance after the last one went starts from an empty slot.
    InstanceRegistration third;
    std::atomic<bool> ran{false};
    EXPECT_TRUE (runJob (updateSlot(), [&] { ran = true; }));
    EXPECT_TRUE (pumpUntil ([&] { return ran.load(); }));
    EXPECT_TRUE (waitForUpdateJob());
}

TEST (InstanceCount, EachProcessorHoldsOnePlace)
{
    ASSERT_EQ (instanceCount.load(), 0);
    {
        BrimelProcessor a;
        EXPECT_EQ (instanceCount.load(), 1);
        {
            BrimelProcessor b;
            EXPECT_EQ (instanceCount.load(), 2);
        }
        EXPECT_EQ (instanceCount.load(), 1);
    }
    EXPECT_EQ (instanceCount.load(), 0);
}

TEST (InstanceCount, ShutdownDoesNotWaitForAStalledServer)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());

    auto instance = std::make_unique<BrimelProcessor>();
    std::atomic<bool> requested{false};
    juce::String answer = "unset";

    ASSERT_TRUE (runJob (updateSlot(),
                         [&]
                         {
                             requested = true;
                             answer = httpRequest (server.url ("/stall"), {}, 60000);
                         }));

    ASSERT_TRUE (pumpUntil ([&] { return requested.load(); }));
    juce::Thread::sleep (300); // let the request reach the stalled server

    const auto start = juce::Time::getMillisecondCounterHiRes();
    instance.reset();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_EQ (updateSlot(), nullptr);
    EXPECT_EQ (answer, juce::String());
    // Shutdown gives the job 6000 ms before it gives up on it; the request's own deadline is minutes away.
    EXPECT_LT (elapsed, 5000.0) << "the stalled request must be cancelled, not waited for";
    std::cout << "last-instance shutdown with a stalled request: " << juce::roundToInt (elapsed) << " ms\n";
}

// The last instance closes while the update job checks a signature of 65,000 digits (which the
// key's arithmetic would take many seconds over): the job must end without its thread being
// killed, which would end this process. The ceiling only detects a hang.
TEST (InstanceCount, TheLastInstanceClosingWhileAHugeSignatureIsCheckedStopsTheJob)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    server.putFile ("hugesig.json", noticeWithHugeSignature());

    MemorySettings settings;
    settings.setValue (updateKeys::updateUrl, server.url ("/files/hugesig.json").toString (true));
    UpdateChecker checker (settings);
    checker.publicKey = testKeys().publicKey;
    std::atomic<bool> answered{false};
    checker.transport = [&] (const juce::URL& url, const juce::String& body, int)
    {
        const auto answer = httpRequest (url, body, 60000);
        answered = answer.isNotEmpty();
        return answer;
    };

    ASSERT_EQ (instanceCount.load(), 0);
    auto instance = std::make_unique<BrimelProcessor>();
    checker.checkNow();
    ASSERT_TRUE (pumpUntil ([&] { return answered.load(); }, 60000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    instance.reset();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_EQ (updateSlot(), nullptr);
    EXPECT_LT (elapsed, 300000.0);
    // A killed thread would still be computing (it ends only where the system lets it, and then
    // takes the process with it): the job's thread must be gone, not merely given up on.
    EXPECT_TRUE (pumpUntil ([] { return testing_helpers::threadsNamed ("BRIMEL online") == 0; }, 300000));
    std::cout << "last-instance shutdown while a huge signature is checked: " << juce::roundToInt (elapsed) << " ms\n";
}

namespace
{
// As when the last plug-in instance goes: no job of these tests outlives the program's JUCE.
struct EmptyUpdateSlotAtExit : ::testing::Environment
{
    void TearDown() override
    {
        if (instanceCount.load() == 0)
            InstanceRegistration last;
    }
};

[[maybe_unused]] const auto* const emptyUpdateSlotAtExit =
    ::testing::AddGlobalTestEnvironment (new EmptyUpdateSlotAtExit);
} // namespace
