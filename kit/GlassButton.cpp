/*
 * Paints the kit's glass buttons and keeps the shared accent colour. paintGlassButton draws either
 * an accent-filled button, whose text ink depends on the accent's perceived brightness, or a clear
 * one tinted from palette::window. GlassButton stores its accent and lit flags, repaints when a
 * setter changes one, and passes them with its state to paintGlassButton.
 */
#include "kit/GlassButton.h"

#include "kit/Fonts.h"
#include "kit/Palette.h"

#include <cmath>

namespace halvik
{
juce::Colour& accentColour()
{
    // A function-local static, so a colour assigned through the returned reference persists for
    // every later caller.
    static juce::Colour colour = palette::accent.colour();
    return colour;
}

float perceivedBrightness (juce::Colour colour)
{
    const float r = colour.getFloatRed();
    const float g = colour.getFloatGreen();
    const float b = colour.getFloatBlue();
    // A weighted root of the squared channels, with alpha ignored. Example: white gives sqrt(0.241
    // + 0.691 + 0.068) = 1.0, and pure blue gives about 0.26.
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

juce::Colour inkOnAccent()
{
    // Above 0.55 the accent is bright enough for dark ink.
    return perceivedBrightness (accentColour()) > 0.55f ? palette::ink.colour() : juce::Colours::white;
}

void paintGlassButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool highlighted,
                       bool down, bool enabled, bool accent, bool lit, float textHeight)
{
    // A disabled button multiplies every alpha below by 0.4.
    const float f = enabled ? 1.0f : 0.4f;
    // Inset half a pixel so the 1-pixel outline falls on whole pixels.
    const juce::Rectangle<float> outline (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                                          juce::jmax (0.0f, r.getHeight() - 1.0f));
    juce::Colour ink;

    if (accent)
    {
        auto fill = accentColour();
        // Hover brightens and press darkens, and both can apply at once.
        if (highlighted)
            fill = fill.brighter (0.12f);
        if (down)
            fill = fill.darker (0.15f);

        g.setColour (fill.withMultipliedAlpha (f));
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (juce::Colours::white.withAlpha (0.18f * f));
        g.drawRoundedRectangle (outline, 6.0f, 1.0f);
        ink = inkOnAccent();
    }
    else
    {
        // lit wins over hover for the fill.
        const float fillAlpha = lit ? 0.16f : (highlighted ? 0.1f : 0.06f);
        g.setColour (palette::window.withAlpha (fillAlpha * f));
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (palette::window.withAlpha ((lit ? 0.4f : 0.24f) * f));
        g.drawRoundedRectangle (outline, 6.0f, 1.0f);
        ink = lit ? palette::window.colour() : palette::window.withAlpha ((std::uint8_t) 0xe0);
    }

    g.setColour (ink.withMultipliedAlpha (f));
    g.setFont (font (condensedBold, textHeight, 0.08f));
    g.drawText (text, r.withY (down ? r.getY() + 1.0f : r.getY()), juce::Justification::centred, false);
}

GlassButton::GlassButton (const juce::String& name)
    : juce::Button (name)
{
    setButtonText (name);
}

void GlassButton::setAccent (bool shouldBeAccent)
{
    // Repaints only on a real change; writing the public fields directly skips the repaint.
    if (accent != shouldBeAccent)
    {
        accent = shouldBeAccent;
        repaint();
    }
}

void GlassButton::setLit (bool shouldBeLit)
{
    if (lit != shouldBeLit)
    {
        lit = shouldBeLit;
        repaint();
    }
}

void GlassButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Leaves a one-pixel margin on each side; jmax keeps the size non-negative when the component
    // is under 2 pixels.
    const juce::Rectangle<float> r (1.0f, 1.0f, (float) juce::jmax (0, getWidth() - 2),
                                    (float) juce::jmax (0, getHeight() - 2));
    paintGlassButton (g, r, getButtonText(), highlighted, down, isEnabled(), accent, lit, 14.0f);
}
} // namespace halvik
