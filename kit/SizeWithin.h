#pragma once

// The size a resizable editor takes inside the area a host gives its window.

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvik
{
/** The largest size that fits inside `area` at the fixed aspect ratio of `limits`, within its size
    limits (larger than `area` only where the area is below them). Without an aspect ratio, `area`
    held to the limits. Both plug-in modules answer a host's size with it: the editor takes it, and
    a host that asks beforehand is told it. */
juce::Point<int> sizeWithin (const juce::ComponentBoundsConstrainer& limits, juce::Point<int> area);
} // namespace halvik
