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
    /** Events Xlib holds in its own queue, read ahead of the framework: 0 without an X display. */
    int eventsReadAhead()
    {
#if JUCE_LINUX || JUCE_BSD
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
        if (display == nullptr)
            return 0;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
#else
        return 0;
#endif
    }
} // namespace

bool dispatchQueuedXEvents()
{
#if JUCE_LINUX || JUCE_BSD
    if (eventsReadAhead() == 0)
        return false;

    // The framework's own handler of its connection: it takes every queued event in order.
    auto* display = juce::XWindowSystem::getInstanceWithoutCreating()->getDisplay();
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (
        juce::X11Symbols::getInstance()->xConnectionNumber (display));
    return true;
#else
    return false;
#endif
}

QueuedXEventsPump::QueuedXEventsPump (juce::Component& window)
    : frames (&window,
              []
              {
                  // The window's own frame callback is running: the events, which may close that
                  // very window, are handed over on the next turn of the loop instead.
                  if (eventsReadAhead() > 0)
                      juce::MessageManager::callAsync ([] { dispatchQueuedXEvents(); });
              })
{
}
} // namespace halvik
