#include "online/BackgroundJobs.h"

#include "online/ProductInfo.h"

#include <mutex>

namespace halvik::online
{

std::atomic<int> instanceCount{0};

namespace
{
    std::mutex& jobMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    /** Asks the job to end and waits until its thread has, however long that takes. A thread is
        never cancelled: the forced unwind would pass through the framework's catch-all around a
        thread's run and end the whole host. Every step of a job is bounded and a job looks at
        the request between its steps, so the wait is at most one step. */
    void stopAndWait (Job& job)
    {
        job.signalThreadShouldExit();
        job.waitForThreadToExit (-1);
    }
} // namespace

Job::Job (std::function<void()> fn)
    : juce::Thread (juce::String (productName) + " online")
    , function (std::move (fn))
{
}

// The thread runs the function member: it must have ended before the members go.
Job::~Job()
{
    stopAndWait (*this);
}

void Job::run()
{
    if (function)
        function();
}

std::unique_ptr<Job>& updateSlot()
{
    static std::unique_ptr<Job> slot;
    return slot;
}

bool runJob (std::unique_ptr<Job>& slot, std::function<void()> fn)
{
    const std::lock_guard<std::mutex> lock (jobMutex());

    if (slot != nullptr && slot->isThreadRunning())
        return false;

    // The previous job, if any, has ended: deleting it waits for nothing.
    auto previous = std::exchange (slot, std::make_unique<Job> (std::move (fn)));
    previous.reset();
    slot->startThread();
    return true;
}

void shutdownIfLastInstance() noexcept
{
    if (instanceCount.fetch_sub (1) != 1)
        return;

    const std::lock_guard<std::mutex> lock (jobMutex());

    if (auto& slot = updateSlot(); slot != nullptr)
    {
        // Asking the thread to exit also cancels a request in flight (see httpRequest), so a
        // stalled server costs at most one poll of the network loop.
        stopAndWait (*slot);
        slot.reset();
    }
}

InstanceRegistration::InstanceRegistration() noexcept
{
    instanceCount.fetch_add (1);
}

InstanceRegistration::~InstanceRegistration()
{
    shutdownIfLastInstance();
}

} // namespace halvik::online
