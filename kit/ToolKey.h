#pragma once

// A small key of the top bar: a label or a symbol glyph, an outline while hovered, and a light
// fill while an accent key (a slot) is on.

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvik::parts
{
class ToolKey : public juce::Button
{
public:
    /** A key whose name and text are `name`; an accent-toggle key is drawn filled while on. */
    ToolKey (juce::String name, bool accentToggle);

    /** Drawn instead of the text when not empty (UTF-8 symbol text). */
    juce::String glyph;
    float glyphHeight = 15.0f;

    bool isAccentToggle() const noexcept { return accentToggle; }

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    const bool accentToggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolKey)
};
} // namespace halvik::parts
