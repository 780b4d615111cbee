#if defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
// Before any framework header: the framework's X window system and its X symbols.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "kit/QueuedXEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#if __has_include(<juce_events/native/juce_EventLoopInternal_linux.h>)
#include <juce_events/native/juce_EventLoopInternal_linux.h>
#else
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif
#endif

namespace halvik
{
namespace
{
    // A frame at 60 Hz, with room to spare.
    constexpr int pumpIntervalMs = 10;
} // namespace

bool dispatchQueuedXEvents()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    int queued = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = x->xEventsQueued (display, QueuedAlready);
    }
    if (queued == 0)
        return false;

    // The framework's own handler of its connection: it takes every queued event in order.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x->xConnectionNumber (display));
    return true;
#else
    return false;
#endif
}

QueuedXEventsPump::QueuedXEventsPump()
{
#if JUCE_LINUX || JUCE_BSD
    startTimer (pumpIntervalMs);
#endif
}

QueuedXEventsPump::~QueuedXEventsPump()
{
    stopTimer();
}

void QueuedXEventsPump::timerCallback()
{
    dispatchQueuedXEvents();
}
} // namespace halvik
