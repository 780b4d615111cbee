#pragma once

// Small drawing helpers shared by the tool keys, the top bar and the glass parts: symbol glyphs,
// text placed by an anchor, and the drop and inner shadows of a shape.

#include "kit/FontCalls.h"

#include <juce_graphics/juce_graphics.h>

namespace halvik
{
/** The font symbol glyphs are drawn in at `height`: the kit's face with its symbol fallback, so
    arrows and key symbols that no system font on the machine may have still draw. */
juce::Font glyphFont (float height);

/** Draws `glyph` (UTF-8 text) centred in `area` in `colour` at `glyphHeight`, never shortened. */
void drawGlyph (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, const juce::String& glyph,
                float glyphHeight);

/** Draws one line of `text` whose left edge (anchor 0), centre (anchor 1) or right edge (any other
    anchor) lies at `x`, in a box from `y` of `height`, vertically centred, never shortened. */
void drawTextAnchored (juce::Graphics& g, const juce::String& text, float x, float y, float height, int anchor,
                       const juce::Font& font, juce::Colour colour);

/** The shadow that `shape` casts, offset by (dx, dy) and blurred by `radius`; the shape itself is
    left for the caller to draw on top. */
void dropShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float dx, float dy, float radius);

/** The shadow cast into `shape` from its edges, as if the shape were a hole lit from (dx, dy). */
void innerShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float dx, float dy, float radius);
} // namespace halvik
