#pragma once

// A Barlow face that hands the characters Barlow lacks to the embedded symbol face, since
// JUCE 7 falls back only to system fonts, which an embedded face may not find.

#include <juce_graphics/juce_graphics.h>

#if JUCE_MAJOR_VERSION < 8

namespace halvik
{
class SymbolFallbackTypeface final : public juce::Typeface
{
public:
    SymbolFallbackTypeface (juce::Typeface::Ptr primary, juce::Typeface::Ptr symbols);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;

    /** Glyph numbers of the symbol face carry this bit, so the two faces' numbers never clash. */
    static constexpr int symbolGlyphFlag = 0x40000000;

private:
    juce::Typeface::Ptr primary, symbols;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SymbolFallbackTypeface)
};
} // namespace halvik

#endif
