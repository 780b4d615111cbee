#pragma once

// X input that Xlib has read ahead of the framework's loop, handed to the framework without
// waiting for the next X event to arrive.

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvik
{
/** Hands the X events that Xlib already holds in its own queue to the framework's X handler, at
    once; true when there were any. Does nothing off Linux or without an X display.

    The framework reads its X connection only when the host's loop sees the connection readable.
    Any X round trip on the message thread (a tooltip or a popup menu asking where the pointer is,
    a sync after a paint) reads every event already waiting on the connection into Xlib's queue,
    and then nothing wakes the loop for them: a click or a key stroke caught that way waits for
    the next X event, often the next move of the mouse, or a release leaves a knob held. */
bool dispatchQueuedXEvents();

/** Calls dispatchQueuedXEvents() on the message thread at every frame of a window, so that input
    caught in Xlib's queue is handled within a frame. It rides on the frame callback the framework
    runs for every window anyway: no timer of its own wakes the loop, and looking at the queue is
    no round trip. */
class QueuedXEventsPump
{
public:
    /** Follows `window` (a component that is or will be on the desktop) to whichever window it is in. */
    explicit QueuedXEventsPump (juce::Component& window);

private:
    juce::VBlankAttachment frames;

    JUCE_DECLARE_NON_COPYABLE (QueuedXEventsPump)
};
} // namespace halvik
