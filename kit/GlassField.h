#pragma once

// Text fields on light glass: the well drawn under the field and the field's own styling.

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvik
{
/** The rounded, lightly outlined background of a text field on a glass card. */
void paintFieldWell (juce::Graphics& g, juce::Rectangle<float> r);

/** Styles `field` to sit on a field well: kit font, dark text, a faint placeholder, no background
    or outline of its own; `roomForIcon` leaves space for an icon at the left (a search glass). */
void styleTextField (juce::TextEditor& field, const juce::String& placeholder, bool roomForIcon);
} // namespace halvik
