#pragma once

// Shared materials of the panel art: fonts, inks, brushed and spun metal, soft shadows.
// Everything is deterministic: noise comes from fixed seeds, never from the clock.

#include <juce_graphics/juce_graphics.h>

namespace artgen
{
/** The Barlow faces the art uses, loaded from the embedded font files. */
enum class Face
{
    condensedRegular,
    condensedSemiBold,
    condensedBold,
    condensedBlack
};

juce::Font font (Face face, float height, float tracking = 0.0f);

/** Printing inks on the light faceplate and on the meter face. */
namespace ink
{
    const juce::Colour print{0xff24262a};
    const juce::Colour printSoft{0xff4a4d52};
    const juce::Colour meterInk{0xff1f1b14};
    const juce::Colour meterRed{0xffb3261c};
    const juce::Colour meterFace{0xfff2e4bd};
    const juce::Colour anodised{0xff1d1f23};
    const juce::Colour engraveLight{0xffc9ccd0};
} // namespace ink

/** The light falls from the upper left: the direction (radians, clockwise from up) it comes from. */
constexpr float lightAngle = -0.75f;

/** A point at `radius` from `centre`, at `angle` radians clockwise from straight up. */
juce::Point<float> polar (juce::Point<float> centre, float radius, float angle);

/** How strongly a surface facing `angle` catches the light, 0..1. */
float lightAt (float angle, float sharpness = 1.0f);

/** Brushed aluminium with horizontal grain over the whole image, in device pixels. */
void fillBrushedMetal (juce::Image& image, juce::Rectangle<int> area, juce::Colour base, int seed, float grain);

/** A spun (turned) metal disc: concentric grain with the bow-tie sheen of a lathe finish. */
void fillSpunMetal (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour base, int seed);

/** A soft elliptical shadow, darkest in its middle. */
void softShadow (juce::Graphics& g, juce::Rectangle<float> area, float alpha);

/** Text centred on a point, with letter spacing. */
void drawCentredText (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, const juce::Font& f,
                      juce::Colour colour);

/** An image of `w` x `h` design pixels at `scale`, cleared to transparent. */
juce::Image makeImage (int w, int h, int scale);
} // namespace artgen
