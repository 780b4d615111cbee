#pragma once

// What the X server really shows, for windows a component snapshot cannot see: real popup menus,
// tooltips, and an editor that a plug-in module draws into its own window inside the host's.

#include <juce_graphics/juce_graphics.h>

namespace brimel::test
{
/** The screen's pixels in `area` (screen coordinates), or a null image without a display. */
juce::Image grabScreen (juce::Rectangle<int> area);
} // namespace brimel::test
