#pragma once

// The font calls whose form differs between JUCE 7 and JUCE 8, kept here alone so the kit, its
// tests and the art generator build and measure text the same way on either version.

#include <juce_graphics/juce_graphics.h>

namespace halvik
{
/** A font of `face` at `height` pixels with the extra kerning factor `kerning` (0 for none). */
inline juce::Font fontOfTypeface (const juce::Typeface::Ptr& face, float height, float kerning)
{
#if JUCE_MAJOR_VERSION >= 8
    auto options = juce::FontOptions (face).withHeight (height);
    return juce::Font (kerning != 0.0f ? options.withKerningFactor (kerning) : options);
#else
    auto f = juce::Font (face).withHeight (height);
    return kerning != 0.0f ? f.withExtraKerningFactor (kerning) : f;
#endif
}

/** The width of `text` set in `font` on one line. */
inline float textWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}
} // namespace halvik
