/*
 * Checks the seven embedded faces through halvik's font calls. The faces must load into one shared
 * table of distinct typefaces, carry their family and style names, and apply tracking as a
 * fraction of the height. Every non-ASCII character the product draws must come out as a real
 * glyph. Pixel checks go through render, which draws white text on a 64 by 48 black image;
 * inkPixels counts the bright pixels, and sameImage compares two renders pixel by pixel.
 */
#include "kit/FontCalls.h"
#include "kit/Fonts.h"

#include <gtest/gtest.h>

namespace
{
/** The text rendered in white on black; returns the image. */
juce::Image render (const juce::String& text, const juce::Font& font)
{
    // A software image whose pixels can be read back directly; the true flag clears it to black.
    juce::Image image (juce::Image::RGB, 64, 48, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text, image.getBounds(), juce::Justification::centred, false);
    return image;
}

int inkPixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getBrightness() > 0.25f ? 1 : 0;
    return count;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // Takes the sizes as equal, which holds because both images come from render.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

TEST (Fonts, AllSevenFacesLoadOnTheFirstCall)
{
    // A font is asked for before any typeface, so this first call must load all seven faces, not
    // just bold.
    const auto first = halvik::font (halvik::bold, 12.0f, 0.0f);
    // Faces 0 to 3 are the condensed family and 4 to 6 plain Barlow, matching the styles in the
    // next test.
    const char* names[] = {
        "Barlow Condensed", "Barlow Condensed", "Barlow Condensed", "Barlow Condensed", "Barlow", "Barlow", "Barlow"};
    std::set<juce::Typeface*> distinct;
    for (int face = 0; face < 7; ++face)
    {
        auto typeface = halvik::typeface (face);
        ASSERT_NE (typeface, nullptr) << face;
        EXPECT_EQ (typeface->getName(), names[face]) << face;
        // Asking twice gives the same pointer, so each face comes from one table and is not loaded
        // again per call.
        EXPECT_EQ (typeface.get(), halvik::typeface (face).get()) << "one shared table";
        distinct.insert (typeface.get());
    }
    EXPECT_EQ (distinct.size(), 7u);
    EXPECT_EQ (first.getTypefacePtr().get(), halvik::typeface (halvik::bold).get());
}

TEST (Fonts, FacesHaveTheirWeights)
{
    const juce::String styles[] = {"Regular", "SemiBold", "Bold", "Black", "Regular", "SemiBold", "Bold"};
    for (int face = 0; face < 7; ++face)
        EXPECT_EQ (halvik::typeface (face)->getStyle(), styles[face]) << face;
    for (int face = 0; face < 7; ++face)
        EXPECT_NE (halvik::loadTypeface (halvik::faceFileNames[face]), nullptr);
    EXPECT_EQ (halvik::loadTypeface ("barlow-bold.ttf"), nullptr);
}

TEST (Fonts, TrackingIsAFractionOfTheHeight)
{
    const auto plain = halvik::font (halvik::condensedSemiBold, 20.0f, 0.0f);
    EXPECT_FLOAT_EQ (plain.getExtraKerningFactor(), 0.0f);
    EXPECT_FLOAT_EQ (plain.getHeight(), 20.0f);

    const auto tracked = halvik::font (halvik::condensedSemiBold, 20.0f, 0.1f);
    EXPECT_FLOAT_EQ (tracked.getExtraKerningFactor(), 0.1f);
    // Tracking of 0.1 at height 20 adds 2 pixels per character, so four letters come out 8 pixels
    // wider.
    EXPECT_NEAR (halvik::textWidth (tracked, "ABCD") - halvik::textWidth (plain, "ABCD"), 4 * 0.1f * 20.0f, 0.01f);
}

// Every character the product draws outside plain ASCII, in every face.
TEST (Fonts, EveryDrawnCharacterHasARealGlyph)
{
    const juce::String characters =
        juce::CharPointer_UTF8 ("\xe2\x86\x92\xe2\x96\xb8\xe2\x96\xbe\xe2\x96\xb4\xe2\x98\x85\xe2\x98\x86"
                                "\xe2\x87\xa5\xe2\x9f\xb2\xe2\x86\xb6\xe2\x86\xb7\xe2\x98\xb0\xe2\x80\xb9"
                                "\xe2\x80\xba\xc2\xb7\xc3\x97\xe2\x88\x92\xe2\x89\xa5\xe2\x80\xa6\xe2\x89\xa4"
                                "\xc2\xb1\xe2\x89\x88\xe2\x89\xa0\xc2\xb2\xcf\x80\xc3\xa9");
    // Counts characters, not bytes, so a mistyped sequence changes the length.
    ASSERT_EQ (characters.length(), 25);

    for (int face = 0; face < 7; ++face)
    {
        const auto font = halvik::font (face, 30.0f, 0.0f);
        // A private-use character no font here has: what a missing glyph looks like.
        const auto missing = render (juce::String::charToString (0xe123), font);

        for (int i = 0; i < characters.length(); ++i)
        {
            const auto text = juce::String::charToString (characters[i]);
            SCOPED_TRACE (text + " in face " + juce::String (face));
            const auto image = render (text, font);
            // A fallback box would also leave ink, so the render must also differ from the
            // missing-glyph render.
            EXPECT_GT (inkPixels (image), 4);
            EXPECT_FALSE (sameImage (image, missing));
        }
    }
}

TEST (Fonts, SymbolsMixWithBarlowText)
{
    const auto font = halvik::font (halvik::condensedSemiBold, 11.5f, 0.12f);
    const juce::String arrow = juce::CharPointer_UTF8 ("\xe2\x96\xbe");
    // The arrow after the two spaces must add more than 3 pixels of width, so it is laid out as a
    // real glyph and not dropped.
    const float withArrow = halvik::textWidth (font, "ADVANCED  " + arrow);
    EXPECT_GT (withArrow, halvik::textWidth (font, "ADVANCED  ") + 3.0f);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "A " + juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92")) + " B", 0.0f, 0.0f);
    // Five glyphs for "A", space, arrow, space and "B": the arrow became exactly one glyph.
    ASSERT_EQ (glyphs.getNumGlyphs(), 5);
    // The arrow starts no earlier than where the first space ends (with 0.01 of slack) and ends
    // before "B" begins, so it overlaps neither neighbour.
    EXPECT_LT (glyphs.getGlyph (1).getRight(), glyphs.getGlyph (2).getLeft() + 0.01f);
    EXPECT_LT (glyphs.getGlyph (2).getRight(), glyphs.getGlyph (4).getLeft());
    juce::Path arrowPath;
    glyphs.getGlyph (2).createPath (arrowPath);
    EXPECT_FALSE (arrowPath.isEmpty());
}
} // namespace
