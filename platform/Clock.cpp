/*
 * Serves nowMs from a test clock when one has been injected, otherwise from the framework's
 * high-resolution millisecond counter; either thread may switch it.
 */
#include "platform/Clock.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace keldor
{

namespace
{
    std::atomic<ClockFunction> injectedClock { nullptr };
}

double nowMs()
{
    if (auto clock = injectedClock.load (std::memory_order_acquire))
        return clock();

    return juce::Time::getMillisecondCounterHiRes();
}

void setClockForTesting (ClockFunction clock)
{
    injectedClock.store (clock, std::memory_order_release);
}

} // namespace keldor
