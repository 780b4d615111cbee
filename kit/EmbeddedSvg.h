#pragma once

// Turns an embedded SVG file (the logos) into a drawable.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace halvik
{
/** A new drawable of the embedded SVG file `fileName`, or null when none parses. */
std::unique_ptr<juce::Drawable> loadEmbeddedSvg (const juce::String& fileName);
} // namespace halvik
