#pragma once

// The rotary knobs: film strips of 128 frames (frame i shows the value i / 127) and their cast
// shadows. The pointer sweeps 270 degrees; the printed scales round the knobs use the same law.

#include <juce_graphics/juce_graphics.h>

namespace artgen
{
/** Pointer angle in radians, clockwise from up, of a knob at normalised value n. */
float knobAngle (float n);

/** A strip of `frames` square frames of `frameSize` design pixels with a knob of `radius`. */
juce::Image drawKnobStrip (int frameSize, float radius, int frames, int scale);

/** The knob's shadow on the faceplate: an image of w x h with the knob centre at `centre`. */
juce::Image drawKnobShadow (int w, int h, juce::Point<float> centre, float radius, int scale);
} // namespace artgen
