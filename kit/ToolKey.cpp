#include "kit/ToolKey.h"

#include "kit/Drawing.h"
#include "kit/Fonts.h"
#include "kit/Palette.h"

namespace halvik::parts
{
ToolKey::ToolKey (juce::String name, bool isAccent)
    : juce::Button (name)
    , accentToggle (isAccent)
{
    setButtonText (name);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // A click leaves the keyboard focus with the editor: a key that took it would take the
    // editor's shortcuts away as soon as it greys out (undo with nothing left to undo).
    setWantsKeyboardFocus (false);
}

void ToolKey::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool lit = accentToggle && getToggleState();
    const bool enabled = isEnabled();

    if (lit)
    {
        g.setColour (palette::silver);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    }
    else if (shouldDrawButtonAsHighlighted && enabled)
    {
        g.setColour (palette::outline);
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 3.0f, 1.0f);
    }

    auto ink = lit ? palette::ink.colour() : palette::keyText.colour();
    if (!enabled)
        ink = ink.withMultipliedAlpha (0.35f);

    // A disabled key never moves: it cannot be pressed.
    const float dy = shouldDrawButtonAsDown && enabled ? 1.0f : 0.0f;

    if (glyph.isNotEmpty())
        drawGlyph (g, {0.0f, dy, w, h}, ink, glyph, glyphHeight);
    else
        drawTextAnchored (g, getButtonText(), w / 2.0f, dy, h, 1, font (Face::condensedSemiBold, 11.0f, 0.08f), ink);
}
} // namespace halvik::parts
