/*
 * Renders rotary knobs as vertical film strips, one frame per step of travel, plus a separate soft
 * shadow image for each knob. Each routine scales its Graphics by the output scale and draws in
 * design pixels. drawKnobStrip renders the turned aluminium cap once through drawCap, since its
 * grain looks the same at every rotation, then calls drawKnob per frame, which paints skirt,
 * knurling, face, pointer and cap in that order and rotates only the ridges, pointer and index
 * line.
 */
#include "tools/artgen/KnobArt.h"

#include "tools/artgen/ArtStyle.h"

namespace artgen
{
float knobAngle (float n)
{
    // n from 0 to 1 sweeps 270 degrees: 0 gives -135 (lower left), 0.5 points straight up, 1 gives
    // +135 (lower right).
    return juce::degreesToRadians (-135.0f + 270.0f * n);
}

namespace
{
    /** The turned cap looks the same at every angle: drawn once, then copied into each frame. */
    juce::Image drawCap (float capRadius, int scale, int seed)
    {
        // One design pixel of margin on each side of the disc: the large knob's cap radius is 36 ×
        // 0.52 = 18.72, so ceil gives 38, plus 2 makes 40 design pixels, 80 device pixels at 2x.
        const int size = (int) std::ceil (capRadius * 2.0f) + 2;
        auto image = makeImage (size, size, scale);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        fillSpunMetal (g, {(float) size * 0.5f, (float) size * 0.5f}, capRadius, juce::Colour (0xffb9bcc0), seed);
        return image;
    }

    void drawKnob (juce::Graphics& g, juce::Point<float> c, float R, float angle, const juce::Image& capImage,
                   int scale)
    {
        const auto circle = [c] (float r) { return juce::Rectangle<float> (r * 2, r * 2).withCentre (c); };
        // A radius below 20 counts as small, so hf (13) is small and gain and peak (36) are large;
        // small knobs get half the ridges and thinner strokes.
        const bool small = R < 20.0f;

        // Skirt: black phenolic, lit from the upper left.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4b4f), polar (c, R, lightAngle),
                                                 juce::Colour (0xff08080a),
                                                 polar (c, R, lightAngle + juce::MathConstants<float>::pi), false));
        g.fillEllipse (circle (R));

        // Knurled grip: ridges turn with the knob, their sheen follows the fixed light.
        const int ridges = small ? 40 : 80;
        for (int i = 0; i < ridges; ++i)
        {
            // Ridge positions turn with angle but their brightness comes from lightAt on the
            // absolute direction, so the highlight stays at the upper left as the knob turns; the
            // dark line sits half a ridge spacing further on.
            const float a = angle + juce::MathConstants<float>::twoPi * (float) i / (float) ridges;
            const float lit = lightAt (a, 2.0f);
            g.setColour (juce::Colours::white.withAlpha (0.05f + 0.30f * lit));
            g.drawLine (juce::Line<float> (polar (c, R * 0.86f, a), polar (c, R * 0.985f, a)), small ? 0.45f : 0.7f);
            const float b = a + juce::MathConstants<float>::pi / (float) ridges;
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.drawLine (juce::Line<float> (polar (c, R * 0.86f, b), polar (c, R * 0.985f, b)), small ? 0.45f : 0.8f);
        }

        // Rim light on the skirt's edge.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.45f), polar (c, R, lightAngle),
                                                 juce::Colours::transparentWhite, c, false));
        g.drawEllipse (circle (R - 0.4f), 0.8f);

        // Top face: a shallow dome with a soft highlight toward the light.
        const float face = R * 0.84f;
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        // A slightly larger black ellipse under the face leaves a dark ring where the face meets
        // the knurling.
        g.fillEllipse (circle (face + (small ? 0.6f : 1.2f)));
        // The last argument makes this gradient radial, centred partway toward the light, so the
        // dome is brightest on that side.
        juce::ColourGradient dome (juce::Colour (0xff3d3e43), polar (c, face * 0.55f, lightAngle),
                                   juce::Colour (0xff0e0e11),
                                   polar (c, face * 1.1f, lightAngle + juce::MathConstants<float>::pi), true);
        dome.addColour (0.45, juce::Colour (0xff202125));
        g.setGradientFill (dome);
        g.fillEllipse (circle (face));
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.35f), polar (c, face, lightAngle),
                                                 juce::Colours::transparentWhite, polar (c, face * 0.2f, lightAngle),
                                                 false));
        g.drawEllipse (circle (face - 0.5f), small ? 0.6f : 1.0f);

        // The white pointer line on the black face.
        const float pointerWidth = small ? 1.9f : 2.6f;
        // The dark pass is one pixel wider and 0.4 longer than the white stroke painted over it,
        // so a thin shadow shows around the pointer.
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        const float pointerFrom = small ? R * 0.56f : R * 0.60f, pointerTo = face - (small ? 0.8f : 1.6f);
        g.drawLine (juce::Line<float> (polar (c, pointerFrom, angle), polar (c, pointerTo + 0.4f, angle)),
                    pointerWidth + 1.0f);
        g.setColour (juce::Colour (0xfff4f1e8));
        juce::Path pointer;
        pointer.startNewSubPath (polar (c, pointerFrom, angle));
        pointer.lineTo (polar (c, pointerTo, angle));
        g.strokePath (pointer,
                      juce::PathStrokeType (pointerWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // Turned aluminium cap with a bevelled edge and an engraved index line.
        const float cap = R * 0.52f;
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillEllipse (circle (cap + (small ? 0.7f : 1.3f)).translated (0.4f, 0.6f));
        // The Graphics already scales by scale, so the cap image is scaled by 1/scale, a net scale
        // of 1 into device pixels, and offset by half its design width to centre it on c: an
        // 80-pixel image at 2x gives half = 20.
        const float half = (float) capImage.getWidth() / (float) scale * 0.5f;
        g.drawImageTransformed (
            capImage, juce::AffineTransform::scale (1.0f / (float) scale).translated (c.x - half, c.y - half));
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.9f), polar (c, cap, lightAngle),
                                                 juce::Colours::black.withAlpha (0.5f),
                                                 polar (c, cap, lightAngle + juce::MathConstants<float>::pi), false));
        g.drawEllipse (circle (cap - 0.4f), small ? 0.6f : 0.9f);

        const auto from = polar (c, cap * 0.25f, angle), to = polar (c, cap * 0.9f, angle);
        g.setColour (juce::Colours::black.withAlpha (0.65f));
        g.drawLine (juce::Line<float> (from, to), small ? 0.8f : 1.3f);
        // The light edge is offset down and right, away from the light at the upper left, so the
        // index reads as a groove cut into the cap.
        const auto lightOffset = juce::Point<float> (0.35f, 0.45f);
        g.setColour (juce::Colours::white.withAlpha (0.55f));
        g.drawLine (juce::Line<float> (from + lightOffset, to + lightOffset), small ? 0.35f : 0.5f);
    }
} // namespace

juce::Image drawKnobStrip (int frameSize, float radius, int frames, int scale)
{
    auto image = makeImage (frameSize, frameSize * frames, scale);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));

    // The seed depends on the radius, 7037 for the large knobs and 7014 for the small, so gain and
    // peak get the same cap grain.
    const auto capImage = drawCap (radius * 0.52f, scale, 7001 + (int) radius);
    for (int i = 0; i < frames; ++i)
    {
        // Frame i is centred at frameSize × (i + 0.5) down the strip; with 101 frames, frame 50
        // has n = 0.5 and points straight up.
        const float n = (float) i / (float) (frames - 1);
        const juce::Point<float> centre ((float) frameSize * 0.5f, (float) frameSize * (0.5f + (float) i));
        drawKnob (g, centre, radius, knobAngle (n), capImage, scale);
    }
    return image;
}

juce::Image drawKnobShadow (int w, int h, juce::Point<float> centre, float radius, int scale)
{
    auto image = makeImage (w, h, scale);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));

    // A tight contact shadow and a long, faint cast shadow away from the light.
    const float r = radius;
    // Three overlapping shadows, broadest first: a long faint cast shifted down and right away
    // from the light (at radius 36 a 122.4 by 108 box offset by 28.8, 36), a tighter one under the
    // skirt, and a contact shadow offset only half a pixel right and one down.
    softShadow (
        g, juce::Rectangle<float> (r * 3.4f, r * 3.0f).withCentre (centre + juce::Point<float> (r * 0.8f, r * 1.0f)),
        0.26f);
    softShadow (
        g,
        juce::Rectangle<float> (r * 2.35f, r * 2.35f).withCentre (centre + juce::Point<float> (r * 0.18f, r * 0.24f)),
        0.55f);
    softShadow (g, juce::Rectangle<float> (r * 2.12f, r * 2.12f).withCentre (centre + juce::Point<float> (0.5f, 1.0f)),
                0.55f);
    return image;
}
} // namespace artgen
