/*
 * Draws text from two faces: characters for which isSymbolCharacter holds come from the symbol
 * face, all others from the primary face. getGlyphPositions splits the text into runs that use one
 * face each and lays out each run with that face. It then shifts each run's offsets by the width
 * of the text before it. Symbol glyph numbers get symbolGlyphFlag so that getOutlineForGlyph can
 * send them back to the symbol face. Ascent, descent and the height-to-points factor come only
 * from the primary face, and getStringWidth is built on getGlyphPositions.
 */
#include "kit/SymbolFallbackTypeface.h"

#include "kit/Fonts.h"

#if JUCE_MAJOR_VERSION < 8

namespace halvik
{
// The base is built before the members, so primaryFace is still intact when its name and style are
// read; both faces must be non-null.
SymbolFallbackTypeface::SymbolFallbackTypeface (juce::Typeface::Ptr primaryFace, juce::Typeface::Ptr symbolFace)
    : juce::Typeface (primaryFace->getName(), primaryFace->getStyle())
    , primary (std::move (primaryFace))
    , symbols (std::move (symbolFace))
{
}

float SymbolFallbackTypeface::getAscent() const
{
    return primary->getAscent();
}
float SymbolFallbackTypeface::getDescent() const
{
    return primary->getDescent();
}
float SymbolFallbackTypeface::getHeightToPointsFactor() const
{
    return primary->getHeightToPointsFactor();
}

float SymbolFallbackTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    // The last offset is where the last glyph ends; for empty text only the leading 0 is there, so
    // the width is 0.
    return offsets.getLast();
}

void SymbolFallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                                                juce::Array<float>& xOffsets)
{
    // Split the text into runs of one face each; each run keeps its own face's kerning.
    xOffsets.add (0.0f);
    // x is where the current run starts, measured from the start of the whole text.
    float x = 0.0f;
    auto t = text.getCharPointer();

    while (!t.isEmpty())
    {
        const bool symbolRun = isSymbolCharacter (*t);
        const auto start = t;
        // The first test always holds for the run's own first character, so each pass takes at
        // least one character and the outer loop ends.
        while (!t.isEmpty() && isSymbolCharacter (*t) == symbolRun)
            ++t;

        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        (symbolRun ? symbols : primary)->getGlyphPositions (juce::String (start, t), runGlyphs, runOffsets);

        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (symbolRun ? (runGlyphs[i] | symbolGlyphFlag) : runGlyphs[i]);
            // runOffsets[i + 1] is where glyph i ends inside its run. For example, run "ab" with
            // {0,5,11} at x 0 adds 5 and 11; a following symbol run with {0,9} at x 11 adds 20,
            // giving {0,5,11,20}.
            xOffsets.add (x + runOffsets[i + 1]);
        }
        x += runOffsets.getLast();
    }
}

bool SymbolFallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    // The flag is cleared before the symbol face is asked, so it sees its own glyph number.
    if ((glyphNumber & symbolGlyphFlag) != 0)
        return symbols->getOutlineForGlyph (glyphNumber & ~symbolGlyphFlag, path);
    return primary->getOutlineForGlyph (glyphNumber, path);
}
} // namespace halvik

#endif
