#pragma once

// The size a resizable editor takes for the area a host gives its window.

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvik
{
/** The size an editor with these limits takes for a host's `area`: the area's width held to the
    limits, and the height the fixed aspect ratio of `limits` gives that width. Without an aspect
    ratio, `area` held to the limits. Both plug-in modules answer a host's size with it: the editor
    takes it and asks the host for it, and a host that asks beforehand is told it. */
juce::Point<int> sizeAtAspect (const juce::ComponentBoundsConstrainer& limits, juce::Point<int> area);
} // namespace halvik
