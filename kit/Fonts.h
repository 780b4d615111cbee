#pragma once

// The kit's seven embedded typefaces and the one font factory every drawing part uses. Each
// face also draws the arrows, stars and key symbols that Barlow itself lacks.

#include <juce_graphics/juce_graphics.h>

namespace halvik
{
/** The kit's face numbers, each bound to one embedded Barlow file. */
enum Face : int
{
    condensedRegular = 0,
    condensedSemiBold = 1,
    condensedBold = 2,
    condensedBlack = 3,
    regular = 4,
    semiBold = 5,
    bold = 6
};

/** The font file of each face number, in face order. */
extern const char* const faceFileNames[7];

/** A new typeface over the embedded font file `fileName`, or null when there is none. */
juce::Typeface::Ptr loadTypeface (const juce::String& fileName);

/** The process-wide typeface of `face` (0..6, unchecked); the first call loads all seven. */
juce::Typeface::Ptr typeface (int face);

/** A font of `face` at `height` pixels with letter spacing `tracking` (a fraction of the height). */
juce::Font font (int face, float height, float tracking);

/** The embedded symbol face on its own (arrows, stars, key symbols). */
juce::Typeface::Ptr symbolTypeface();

/** Whether the embedded symbol face, rather than Barlow, draws character `c`. */
bool isSymbolCharacter (juce::juce_wchar c) noexcept;
} // namespace halvik
