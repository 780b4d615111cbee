/*
 * Implements the shared drawing toolkit: embedded-font loading, angle geometry, a directional
 * light model, seeded metal textures, layered soft shadows and centred text. Angles run clockwise
 * from straight up, the same convention juce::Path::addPieSegment uses, so polar, lightAt and
 * lightAngle line up with pie wedges. Each texture takes its noise from a juce::Random seeded by
 * the caller, so the same seed and size reproduce the same pixels.
 */
#include "tools/artgen/ArtStyle.h"

#include "FontData.h"
#include "kit/FontCalls.h"

namespace artgen
{
namespace
{
    // condensedBlack breaks out to the final return, which also serves any value the switch
    // doesn't list.
    juce::Typeface::Ptr loadFace (Face face)
    {
        switch (face)
        {
            case Face::condensedRegular:
                return juce::Typeface::createSystemTypefaceFor (FontData::BarlowCondensedRegular_ttf,
                                                                (size_t) FontData::BarlowCondensedRegular_ttfSize);
            case Face::condensedSemiBold:
                return juce::Typeface::createSystemTypefaceFor (FontData::BarlowCondensedSemiBold_ttf,
                                                                (size_t) FontData::BarlowCondensedSemiBold_ttfSize);
            case Face::condensedBold:
                return juce::Typeface::createSystemTypefaceFor (FontData::BarlowCondensedBold_ttf,
                                                                (size_t) FontData::BarlowCondensedBold_ttfSize);
            case Face::condensedBlack:
                break;
        }
        return juce::Typeface::createSystemTypefaceFor (FontData::BarlowCondensedBlack_ttf,
                                                        (size_t) FontData::BarlowCondensedBlack_ttfSize);
    }
} // namespace

juce::Font font (Face face, float height, float tracking)
{
    // The four typefaces are loaded on the first call only and indexed by the enum's value, so
    // this array's order must match the order of Face.
    static const juce::Typeface::Ptr faces[] = {loadFace (Face::condensedRegular), loadFace (Face::condensedSemiBold),
                                                loadFace (Face::condensedBold), loadFace (Face::condensedBlack)};
    return halvik::fontOfTypeface (faces[(int) face], height, tracking);
}

juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
{
    // Screen y grows downward, hence the minus: angle 0 with radius 5 from (10, 10) gives (10, 5),
    // and angle pi/2 gives (15, 10).
    return {centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle)};
}

float lightAt (float angle, float sharpness)
{
    // c is 1 when angle equals lightAngle, 0 facing straight away and 0.5 side-on; sharpness
    // narrows the lit band, so side-on with sharpness 2 gives 0.25.
    const float c = 0.5f + 0.5f * std::cos (angle - lightAngle);
    return std::pow (c, sharpness);
}

void fillBrushedMetal (juce::Image& image, juce::Rectangle<int> area, juce::Colour base, int seed, float grain)
{
    // All pixels come from one Random sequence in row order, so changing the area size or the
    // number of draws shifts all the grain after it.
    juce::Random random (seed);
    juce::Image::BitmapData pixels (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                    juce::Image::BitmapData::writeOnly);
    std::vector<float> streak ((size_t) area.getWidth());

    for (int y = 0; y < area.getHeight(); ++y)
    {
        // Each row is a low-passed noise line: long streaks along the grain, fine sparkle across it.
        const float rowShade = (random.nextFloat() - 0.5f) * 0.035f;
        // slow and fast are one-pole low-pass filters on noise in -1..1: a coefficient of 0.015
        // makes streaks that drift over dozens of pixels, 0.35 only over a few.
        float slow = (random.nextFloat() - 0.5f) * 2.0f, fast = 0.0f;

        for (auto& s : streak)
        {
            slow += ((random.nextFloat() - 0.5f) * 2.0f - slow) * 0.015f;
            fast += ((random.nextFloat() - 0.5f) * 2.0f - fast) * 0.35f;
            s = slow * 0.05f + fast * 0.022f;
        }

        for (int x = 0; x < area.getWidth(); ++x)
        {
            // k scales the base colour, clamped to 0..1 with opaque alpha; with grain 1, a streak
            // of 0.03 and rowShade 0.01, k is 1.04, four percent brighter.
            const float k = 1.0f + grain * (streak[(size_t) x] + rowShade);
            const auto c = juce::Colour::fromFloatRGBA (juce::jlimit (0.0f, 1.0f, base.getFloatRed() * k),
                                                        juce::jlimit (0.0f, 1.0f, base.getFloatGreen() * k),
                                                        juce::jlimit (0.0f, 1.0f, base.getFloatBlue() * k), 1.0f);
            pixels.setPixelColour (x, y, c);
        }
    }
}

void fillSpunMetal (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour base, int seed)
{
    juce::Random random (seed);
    g.setColour (base);
    g.fillEllipse (juce::Rectangle<float> (radius * 2, radius * 2).withCentre (centre));

    // Concentric tool marks.
    for (float r = radius; r > 0.6f; r -= 0.35f)
    {
        // Rings are 0.35 apart from the rim inward, each randomly lighter or darker with alpha at
        // most 0.11, since |v| is at most 0.5.
        const float v = (random.nextFloat() - 0.5f);
        g.setColour ((v > 0 ? juce::Colours::white : juce::Colours::black).withAlpha (std::abs (v) * 0.22f));
        g.drawEllipse (juce::Rectangle<float> (r * 2, r * 2).withCentre (centre), 0.3f);
    }

    // The bow-tie sheen: light reflects along the diameter facing the light and its opposite.
    const int wedges = 180;
    for (int i = 0; i < wedges; ++i)
    {
        const float a0 = juce::MathConstants<float>::twoPi * (float) i / (float) wedges;
        // Each wedge spans 5% more than its share of the circle, so neighbours overlap.
        const float a1 = a0 + juce::MathConstants<float>::twoPi / (float) wedges * 1.05f;
        const float mid = 0.5f * (a0 + a1);
        // The abs makes sheen peak at both ends of the diameter 0.2 radians off lightAngle, giving
        // the bow-tie; dark peaks on the perpendicular diameter.
        const float sheen = std::pow (std::abs (std::cos (mid - lightAngle - 0.2f)), 9.0f);
        const float dark = std::pow (std::abs (std::sin (mid - lightAngle - 0.2f)), 6.0f);
        juce::Path wedge;
        wedge.addPieSegment (juce::Rectangle<float> (radius * 2, radius * 2).withCentre (centre), a0, a1, 0.0f);
        g.setColour (juce::Colours::white.withAlpha (0.42f * sheen));
        g.fillPath (wedge);
        g.setColour (juce::Colours::black.withAlpha (0.16f * dark));
        g.fillPath (wedge);
    }
}

void softShadow (juce::Graphics& g, juce::Rectangle<float> area, float alpha)
{
    // Concentric ellipses of low alpha build a smooth fall-off without a blur pass.
    const int steps = 24;
    // Ellipse i shrinks by t of the half-size while its alpha grows with t, and all layers stack
    // at the centre; with alpha 0.55 the outermost adds about 0.015 and the innermost about 0.05.
    for (int i = 0; i < steps; ++i)
    {
        const float t = (float) i / (float) steps;
        const auto r = area.reduced (area.getWidth() * 0.5f * t, area.getHeight() * 0.5f * t);
        g.setColour (juce::Colours::black.withAlpha (alpha / (float) steps * 1.6f * (0.4f + t)));
        g.fillEllipse (r);
    }
}

void drawCentredText (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, const juce::Font& f,
                      juce::Colour colour)
{
    juce::GlyphArrangement glyphs;
    // The glyphs are laid out at the origin and then moved as one. With height 10, extra kerning
    // factor 0.1 and a measured width of 50, the ink is 49 wide, so the text starts 24.5 left of
    // centre with its baseline 2.9 below it.
    glyphs.addLineOfText (f, text, 0.0f, 0.0f);
    // Tracking adds space after the last letter too; centre the ink, not the advance. Capitals
    // are about 0.58 of the font height, so the baseline sits that half below the centre.
    const float inkWidth = halvik::textWidth (f, text) - f.getExtraKerningFactor() * f.getHeight();
    glyphs.moveRangeOfGlyphs (0, -1, centre.x - inkWidth * 0.5f, centre.y + 0.29f * f.getHeight());
    g.setColour (colour);
    glyphs.draw (g);
}

juce::Image makeImage (int w, int h, int scale)
{
    // Sizes are in design pixels: 82 by 82 at scale 2 becomes a 164-by-164 software bitmap, so
    // callers scale their Graphics by the same factor to draw in design units.
    return juce::Image (juce::Image::ARGB, w * scale, h * scale, true, juce::SoftwareImageType());
}
} // namespace artgen
