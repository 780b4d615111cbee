#pragma once

// Buttons drawn as glass on the kit's light cards, with the process-wide accent colour that
// accent-filled buttons read at paint time.

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvik
{
/** The process-wide accent colour; starts as palette::accent, the editor sets it when it opens.
    Message thread only. */
juce::Colour& accentColour();

/** The ink for text on the current accent: palette::ink on a bright accent, else white. */
juce::Colour inkOnAccent();

/** The perceived brightness (0..1) that decides between dark and light ink on a colour. */
float perceivedBrightness (juce::Colour colour);

/** A rounded glass button in `r`: accent-filled, or clear glass that is `lit` while on. A disabled
    button draws everything at 0.4 of its alpha; a pressed one moves its text down a pixel. */
void paintGlassButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool highlighted,
                       bool down, bool enabled, bool accent, bool lit, float textHeight);

/** A button whose name is its text, drawn by paintGlassButton. */
class GlassButton : public juce::Button
{
public:
    explicit GlassButton (const juce::String& name);

    /** Filled with the accent colour (a primary action). */
    void setAccent (bool shouldBeAccent);

    /** Shown in its "on" state (a switch that is on). */
    void setLit (bool shouldBeLit);

    bool accent = false;
    bool lit = false;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassButton)
};
} // namespace halvik
