#pragma once

// The flat looks of the strip and the drawer: a pill for toggles, switches and the drawer button,
// and a small knob drawn from the panel's small film strip.

#include "editor/panel/Control.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brimel::ui
{
/** A rounded pill with centred text, lit in the accent colour when `on`. */
void paintPill (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool on);

/** The "hf" knob art scaled to `radius` around `centre`, showing the control's value. */
void paintSmallKnob (juce::Graphics& g, const Control& control, juce::Point<float> centre, float radius, bool hiRes);
} // namespace brimel::ui
