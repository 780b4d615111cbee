#pragma once

// The switches and the lamp: bat-handle toggles (two frames, lever up or down), the
// three-position meter selector (frames at -50, 0 and +50 degrees) and the jewel lamp (frame 0
// lit, frame 1 dark).

#include <juce_graphics/juce_graphics.h>

namespace artgen
{
/** Pointer angles in degrees of the meter selector's three positions. */
constexpr float selectorDegrees[] = {-50.0f, 0.0f, 50.0f};

/** A 32 x 128 strip: two 32 x 64 frames of a bat-handle toggle; frame 0 has the lever up when
    `upFirst`, down otherwise, and frame 1 the other way. */
juce::Image drawToggleStrip (bool upFirst, int scale);

/** A 52 x 168 strip: three 52 x 56 frames of a pointer knob turning about (26, 30). */
juce::Image drawSelectorStrip (int scale);

/** A 28 x 56 strip: the lamp lit, then dark. */
juce::Image drawLampStrip (int scale);
} // namespace artgen
