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

    constexpr int shutdownWaitMs = 6000;
} // namespace

Job::Job (std::function<void()> fn)
    : juce::Thread (juce::String (productName) + " online")
    , function (std::move (fn))
{
}

Job::~Job() = default;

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

    if (slot != nullptr)
        slot->stopThread (100);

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
        // stalled server costs at most one poll of the network loop, never the whole wait.
        slot->stopThread (shutdownWaitMs);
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
