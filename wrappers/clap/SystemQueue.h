#pragma once

// The framework's own dispatcher of one round of pending events on Linux, which its message loop
// and its host-driven plug-in wrappers call: it sleeps until something is due, as a host's loop
// does. JUCE 8 moved it into `detail`.

#include <juce_core/juce_core.h>

#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace brimel::systemQueue
{
using juce::detail::dispatchNextMessageOnSystemQueue;
} // namespace brimel::systemQueue
#else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace brimel::systemQueue
{
using juce::dispatchNextMessageOnSystemQueue;
} // namespace brimel::systemQueue
#endif
