#pragma once

// The panel background: brushed faceplate with rack ears, the printed legends and scales round
// the controls, the logo, the VU meter window with its printed scale and the memory-bar groove.

#include <juce_graphics/juce_graphics.h>

namespace artgen
{
/** The 1000 x 276 background at `scale`, placed by the parsed layout description. */
juce::Image drawPanelBackground (const juce::var& layout, int scale);
} // namespace artgen
