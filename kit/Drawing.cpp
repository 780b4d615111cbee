#include "kit/Drawing.h"

#include "kit/Fonts.h"

namespace halvik
{
juce::Font glyphFont (float height)
{
    return font (Face::regular, height, 0.0f);
}

void drawGlyph (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, const juce::String& glyph,
                float glyphHeight)
{
    g.setColour (colour);
    g.setFont (glyphFont (glyphHeight));
    g.drawText (glyph, area, juce::Justification::centred, false);
}

void drawTextAnchored (juce::Graphics& g, const juce::String& text, float x, float y, float height, int anchor,
                       const juce::Font& font, juce::Colour colour)
{
    const float tw = textWidth (font, text);
    const float left = anchor == 0 ? x : anchor == 1 ? x - tw / 2.0f : x - tw;
    g.setFont (font);
    g.setColour (colour);
    // Four pixels of slack so rounding inside the text layout never shortens the text.
    g.drawText (text, juce::Rectangle<float> (left, y, tw + 4.0f, height), juce::Justification::centredLeft, false);
}

namespace
{
    /** Fills `path` sharp for a radius below a pixel, else as a blurred shadow. */
    void castShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float radius)
    {
        if (radius <= 0.5f)
        {
            g.setColour (colour);
            g.fillPath (path);
        }
        else
        {
            juce::DropShadow (colour, juce::roundToInt (radius), {}).drawForPath (g, path);
        }
    }
} // namespace

void dropShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float dx, float dy, float radius)
{
    auto moved = shape;
    moved.applyTransform (juce::AffineTransform::translation (dx, dy));
    castShadow (g, moved, colour, radius);
}

void innerShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float dx, float dy, float radius)
{
    // Everything around the shape, far enough out that the blur never reaches the outer edge.
    const float margin = std::abs (dx) + 2.0f * radius + std::abs (dy) + 4.0f;
    const auto outer = shape.getBounds().expanded (margin);

    juce::Path surround;
    surround.addRectangle (outer.withSize (juce::jmax (0.0f, outer.getWidth()), juce::jmax (0.0f, outer.getHeight())));
    surround.addPath (shape);
    surround.setUsingNonZeroWinding (false);
    surround.applyTransform (juce::AffineTransform::translation (dx, dy));

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (shape);
    castShadow (g, surround, colour, radius);
}
} // namespace halvik
