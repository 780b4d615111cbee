#pragma once

// What the X server really shows, for windows a component snapshot cannot see: real popup menus,
// tooltips, and an editor that a plug-in module draws into its own window inside the host's.

#include <juce_gui_basics/juce_gui_basics.h>

namespace brimel::test
{
/** Whether an X display is available (the GUI tests skip without one). */
bool hasDisplay();

/** The folder under the build tree where tests leave PNGs for CI to keep. */
juce::File artefactFolder();

/** Writes `image` as artefactFolder()/name.png and returns the file. */
juce::File savePng (const juce::Image& image, const juce::String& name);

/** The screen's pixels in `area` (screen coordinates), black where `area` reaches past the screen;
    a null image without a display or when no part of `area` is on the screen. */
juce::Image grabScreen (juce::Rectangle<int> area);

/** Whether two valid pictures are the same size and alike pixel for pixel. */
bool samePixels (const juce::Image& a, const juce::Image& b);
} // namespace brimel::test
