#pragma once

#include "platform/Platform.h"

namespace keldor
{

/** Test access to the platform's timer, its private load path and its handshake state. */
struct PlatformProbe
{
    Platform& platform;

    void tick() { platform.timerCallback(); }
    void load (const Platform::Target& target) { platform.load (target); }

    TransitionFader& fader() { return platform.fader; }
    int timerInterval() const { return platform.getTimerInterval(); }
    bool fadePending() const { return platform.fadePending; }
    int programIndex() const { return platform.currentProgramIndex.load(); }
    int gestureDepth() const { return platform.gestureDepth.load(); }
    std::atomic<int>& pendingProgram() { return platform.pendingProgramIndex; }
    size_t queued() const
    {
        const juce::ScopedLock sl (platform.lock);
        return platform.deferred.size();
    }
};

} // namespace keldor
