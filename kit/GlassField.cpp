/*
 * Styles text editors to sit on a drawn well. paintFieldWell paints a translucent paper rounded
 * rectangle with a faint outline. styleTextField makes the editor's own background and outlines
 * transparent so the well shows through, and sets dark text in the kit font with a faint
 * placeholder.
 */
#include "kit/GlassField.h"

#include "kit/Fonts.h"
#include "kit/Palette.h"

namespace halvik
{
void paintFieldWell (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (palette::paper.withAlpha ((std::uint8_t) 0xd9));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (palette::window.withAlpha ((std::uint8_t) 0x2e));
    // Inset half a pixel so the 1-pixel outline lands on whole pixels; jmax keeps a tiny rectangle
    // from getting a negative size.
    g.drawRoundedRectangle ({r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                             juce::jmax (0.0f, r.getHeight() - 1.0f)},
                            6.0f, 1.0f);
}

void styleTextField (juce::TextEditor& field, const juce::String& placeholder, bool roomForIcon)
{
    const auto fieldFont = font (condensedSemiBold, 15.0f, 0.02f);
    field.setFont (fieldFont);
    // setFont governs text typed later, so the text already present is re-fonted as well.
    field.applyFontToAllText (fieldFont);
    field.setTextToShowWhenEmpty (placeholder, palette::inkFaint);

    field.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::textColourId, palette::window);
    field.setColour (juce::TextEditor::highlightColourId, palette::window.withAlpha ((std::uint8_t) 0x2e));
    // Dark text stays dark when selected: the look's selected text is light, for its dark boxes.
    field.setColour (juce::TextEditor::highlightedTextColourId, palette::window);
    field.setColour (juce::CaretComponent::caretColourId, palette::window);
    // Likewise recolours text already in the field, which the colour ids alone do not change.
    field.applyColourToAllText (palette::window);

    // A left indent of 32 instead of 10 makes room for the icon; the top indent is 7.
    field.setIndents (roomForIcon ? 32 : 10, 7);
}
} // namespace halvik
