/*
 * Draws the film strips for the toggle lever, the meter selector and the lamp, with frames stacked
 * vertically in one image. Each public function makes an image of its design size at scale,
 * applies a scaling transform and calls a private painter once per frame at that frame's centre:
 * two toggle frames of 32 x 64, three selector frames of 52 x 56 and two lamp frames of 28 x 28,
 * the sizes of the boxes in the layout text. Shading keys off lightAngle and softShadow, and
 * selector angles come from selectorDegrees, which the panel's printed marks also use.
 */
#include "tools/artgen/SwitchArt.h"

#include "tools/artgen/ArtStyle.h"

namespace artgen
{
namespace
{
    juce::Rectangle<float> circle (juce::Point<float> c, float r)
    {
        // Square bounds of side 2r centred on c, as the ellipse calls expect.
        return juce::Rectangle<float> (r * 2, r * 2).withCentre (c);
    }

    /** Chrome: a banded gradient across a cylinder, brightest a little toward the light. */
    juce::ColourGradient chromeAcross (float x0, float x1, float y)
    {
        // The gradient runs across x0 to x1 along one row, so its bands lie along the length of
        // what it fills; the stops at 18 % and 32 % put the brightest band left of centre.
        juce::ColourGradient grad (juce::Colour (0xff5c6066), x0, y, juce::Colour (0xff3a3d42), x1, y, false);
        grad.addColour (0.18, juce::Colour (0xffe9ecef));
        grad.addColour (0.32, juce::Colour (0xffffffff));
        grad.addColour (0.50, juce::Colour (0xff9aa0a6));
        grad.addColour (0.72, juce::Colour (0xff6b7077));
        grad.addColour (0.86, juce::Colour (0xffc4c8cc));
        return grad;
    }

    void drawToggle (juce::Graphics& g, juce::Point<float> c, bool up)
    {
        // Mounting: a knurled ring nut over a dark hole in the plate.
        softShadow (g, circle (c + juce::Point<float> (1.0f, 1.6f), 11.5f), 0.55f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff2f3f4), polar (c, 10, lightAngle),
                                                 juce::Colour (0xff4b4f55),
                                                 polar (c, 10, lightAngle + juce::MathConstants<float>::pi), false));
        g.fillEllipse (circle (c, 10.0f));
        // 36 knurl lines, one every 10 degrees, run from 8.6 to 9.9 just inside the nut's 10
        // radius edge.
        for (int i = 0; i < 36; ++i)
        {
            const float a = juce::MathConstants<float>::twoPi * (float) i / 36.0f;
            g.setColour (juce::Colours::black.withAlpha (0.25f));
            g.drawLine (juce::Line<float> (polar (c, 8.6f, a), polar (c, 9.9f, a)), 0.4f);
        }
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawEllipse (circle (c, 10.0f), 0.6f);
        // The inner ring's gradient is reversed, dark toward the light, so it reads as a hollow
        // round the 4.2 radius dark hole.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6d7177), polar (c, 7, lightAngle),
                                                 juce::Colour (0xffdfe2e5),
                                                 polar (c, 7, lightAngle + juce::MathConstants<float>::pi), false));
        g.fillEllipse (circle (c, 7.2f));
        g.setColour (juce::Colour (0xff121316));
        g.fillEllipse (circle (c, 4.2f));

        // The bat handle, foreshortened: a tapered chrome shaft ending in a ball.
        const float dir = up ? -1.0f : 1.0f;
        // Up means negative y on screen: for the frame at (16, 32) an up tip sits at y 11 and its
        // 4.6 ball reaches 6.4, inside the frame's 0 to 64.
        const auto tip = c + juce::Point<float> (0.0f, dir * 21.0f);

        juce::Path shaft;
        // The shaft widens from a 2.4 half-width at the nut to 3.3 at the tip.
        shaft.startNewSubPath (c.x - 2.4f, c.y);
        shaft.lineTo (tip.x - 3.3f, tip.y);
        shaft.lineTo (tip.x + 3.3f, tip.y);
        shaft.lineTo (c.x + 2.4f, c.y);
        shaft.closeSubPath();

        // Its shadow falls down and right on the plate.
        g.setColour (juce::Colours::black.withAlpha (0.28f));
        // Shadows are drawn before the shaft and ball so the chrome covers their near part; the
        // shaft copy moves 2.2 right and 3 down.
        g.fillPath (shaft, juce::AffineTransform::translation (2.2f, 3.0f));
        softShadow (g, circle (tip + juce::Point<float> (2.4f, 3.4f), 6.0f), 0.5f);

        // The chrome gradient spans the tip's full 6.6 width centred on c.x, so its bands run
        // lengthwise along the shaft.
        g.setGradientFill (chromeAcross (c.x - 3.3f, c.x + 3.3f, c.y));
        g.fillPath (shaft);
        // Shading along the shaft: darker toward its root in the nut.
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.45f), c.x, c.y,
                                                 juce::Colours::transparentBlack, tip.x, tip.y, false));
        g.fillPath (shaft);

        // Ball end with a specular spot.
        juce::ColourGradient ball (juce::Colour (0xffffffff), tip.x - 1.4f, tip.y - 1.8f, juce::Colour (0xff464a50),
                                   tip.x + 3.5f, tip.y + 4.0f, true);
        ball.addColour (0.35, juce::Colour (0xffc9cdd2));
        ball.addColour (0.75, juce::Colour (0xff70757c));
        g.setGradientFill (ball);
        g.fillEllipse (circle (tip, 4.6f));
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawEllipse (circle (tip, 4.6f), 0.5f);
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        // The specular spot at (-1.5, -1.7) from the tip sits on the bright focus of the ball
        // gradient at (-1.4, -1.8).
        g.fillEllipse (circle (tip + juce::Point<float> (-1.5f, -1.7f), 1.1f));
    }

    void drawSelector (juce::Graphics& g, juce::Point<float> c, float angle)
    {
        // A chicken-head pointer knob: round body with a tapered wing toward the pointer.
        const auto wing = [c, angle]
        {
            juce::Path p;
            const float tipR = 21.5f, baseR = 4.0f;
            // The wing's base points sit 4 from the centre, 1.9 radians either side of the
            // pointer, under the body; its sides reach radius 21.5 at 0.11 radians either side,
            // and the quadratic bulges to 23.7 on the pointer line.
            p.startNewSubPath (polar (c, baseR, angle - 1.9f));
            p.lineTo (polar (c, tipR, angle - 0.11f));
            p.quadraticTo (polar (c, tipR + 2.2f, angle), polar (c, tipR, angle + 0.11f));
            p.lineTo (polar (c, baseR, angle + 1.9f));
            p.closeSubPath();
            p.addEllipse (circle (c, 11.0f));
            // Non-zero winding fills the wing and the 11 radius body as one solid shape where they
            // overlap instead of leaving a hole there.
            p.setUsingNonZeroWinding (true);
            return p;
        }();

        // Six faint copies stepped from (1, 1.4) to (3.5, 4.4) pile up most near the knob, giving
        // a soft shadow.
        for (int i = 0; i < 6; ++i)
        {
            g.setColour (juce::Colours::black.withAlpha (0.07f));
            g.fillPath (wing, juce::AffineTransform::translation (1.0f + 0.5f * (float) i, 1.4f + 0.6f * (float) i));
        }

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4b50), polar (c, 16, lightAngle),
                                                 juce::Colour (0xff09090b),
                                                 polar (c, 16, lightAngle + juce::MathConstants<float>::pi), false));
        g.fillPath (wing);
        // The rim highlight fades from 35 % white on the lit side to clear at the centre, so only
        // the lit half of the outline shows.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.35f), polar (c, 16, lightAngle),
                                                 juce::Colours::transparentWhite, c, false));
        g.strokePath (wing, juce::PathStrokeType (0.7f));

        // Dome of the body.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3c3d42), polar (c, 4, lightAngle),
                                                 juce::Colour (0xff111114),
                                                 polar (c, 9, lightAngle + juce::MathConstants<float>::pi), true));
        g.fillEllipse (circle (c, 8.2f));
        g.setColour (juce::Colours::white.withAlpha (0.22f));
        g.drawEllipse (circle (c, 8.2f), 0.5f);

        // Inlaid white index along the wing.
        juce::Path index;
        // The index runs from 9.5 to 19.5 along the pointer, from just outside the 8.2 dome toward
        // the wing tip.
        index.startNewSubPath (polar (c, 9.5f, angle));
        index.lineTo (polar (c, 19.5f, angle));
        g.setColour (juce::Colour (0xfff4f1e8));
        g.strokePath (index, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // A small screw in the centre.
        fillSpunMetal (g, c, 2.4f, juce::Colour (0xffa9adb2), 311);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        // The screw's slot turns with the knob, 0.6 radians off the pointer, across a 4 unit
        // diameter.
        g.drawLine (juce::Line<float> (polar (c, 2.0f, angle + 0.6f),
                                       polar (c, 2.0f, angle + 0.6f + juce::MathConstants<float>::pi)),
                    0.5f);
    }

    void drawLamp (juce::Graphics& g, juce::Point<float> c, bool lit)
    {
        if (lit)
        {
            // Glow spilling over the bezel onto the plate.
            for (int i = 0; i < 10; ++i)
            {
                // Ten discs from radius 13.8 down to 8.4 at 4.5 % alpha each pile up toward the
                // centre; the bezel then covers everything within 10.8, so only the outer ring of
                // glow shows.
                g.setColour (juce::Colour (0xffffa63a).withAlpha (0.045f));
                g.fillEllipse (circle (c, 13.8f - (float) i * 0.6f));
            }
        }

        softShadow (g, circle (c + juce::Point<float> (0.8f, 1.2f), 11.6f), 0.5f);
        // Chrome bezel.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff4f5f6), polar (c, 11, lightAngle),
                                                 juce::Colour (0xff3f4349),
                                                 polar (c, 11, lightAngle + juce::MathConstants<float>::pi), false));
        g.fillEllipse (circle (c, 10.8f));
        // The inner ring's reversed gradient, dark toward the light, sets the jewel into a recess.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4e54), polar (c, 9, lightAngle),
                                                 juce::Colour (0xffeef0f2),
                                                 polar (c, 9, lightAngle + juce::MathConstants<float>::pi), false));
        g.fillEllipse (circle (c, 9.0f));

        // Faceted jewel.
        const float r = 7.6f;
        if (lit)
        {
            juce::ColourGradient jewel (juce::Colour (0xfffff6c8), c.x, c.y, juce::Colour (0xffb0400c), c.x + r, c.y,
                                        true);
            jewel.addColour (0.35, juce::Colour (0xffffc75a));
            jewel.addColour (0.7, juce::Colour (0xffee7d14));
            g.setGradientFill (jewel);
        }
        else
        {
            juce::ColourGradient jewel (juce::Colour (0xff7a3512), c.x - 2, c.y - 2, juce::Colour (0xff240c05), c.x + r,
                                        c.y + r, true);
            jewel.addColour (0.5, juce::Colour (0xff4a1a08));
            g.setGradientFill (jewel);
        }
        g.fillEllipse (circle (c, r));

        for (int i = 0; i < 8; ++i)
        {
            // Eight facets, one per 45 degrees; each triangle runs from 3.19 (0.42 r) out to the
            // rim 0.39 radians either side, so neighbours nearly touch.
            const float a0 = juce::MathConstants<float>::twoPi * (float) i / 8.0f;
            juce::Path facet;
            facet.startNewSubPath (polar (c, r * 0.42f, a0));
            facet.lineTo (polar (c, r, a0 - 0.39f));
            facet.lineTo (polar (c, r, a0 + 0.39f));
            facet.closeSubPath();
            const float lightness = lightAt (a0, 1.5f);
            // Facets toward the light get white, the rest black, stronger the further lightness is
            // from 0.5: a lightness of 0.9 gives white at 0.4 x 0.30 = 0.12 alpha when lit.
            g.setColour ((lightness > 0.5f ? juce::Colours::white : juce::Colours::black)
                             .withAlpha (std::abs (lightness - 0.5f) * (lit ? 0.30f : 0.45f)));
            g.fillPath (facet);
        }
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.drawEllipse (circle (c, r), 0.6f);

        // Specular highlights on the dome of the glass.
        g.setColour (juce::Colours::white.withAlpha (lit ? 0.85f : 0.55f));
        // A larger highlight up-left at (-2.6, -3.4) and a faint one down-right at (3.0, 3.6) sit
        // on opposite sides of the glass.
        g.fillEllipse (juce::Rectangle<float> (4.0f, 2.6f).withCentre (c + juce::Point<float> (-2.6f, -3.4f)));
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        g.fillEllipse (juce::Rectangle<float> (2.2f, 1.4f).withCentre (c + juce::Point<float> (3.0f, 3.6f)));
    }
} // namespace

juce::Image drawToggleStrip (bool upFirst, int scale)
{
    // 32 x 128 holds two 32 x 64 frames with lever centres at y 32 and 96; upFirst decides whether
    // frame 0 shows the lever up and frame 1 down, or the reverse.
    auto image = makeImage (32, 128, scale);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    drawToggle (g, {16.0f, 32.0f}, upFirst);
    drawToggle (g, {16.0f, 96.0f}, !upFirst);
    return image;
}

juce::Image drawSelectorStrip (int scale)
{
    // Frame i spans y 56 i to 56 i + 56 with the pivot at 30 + 56 i, 2 below the frame's middle,
    // drawn at selectorDegrees[i].
    auto image = makeImage (52, 168, scale);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    for (int i = 0; i < 3; ++i)
        drawSelector (g, {26.0f, 30.0f + 56.0f * (float) i}, juce::degreesToRadians (selectorDegrees[i]));
    return image;
}

juce::Image drawLampStrip (int scale)
{
    // Frame 0 is the lit lamp and frame 1 the unlit one, each centred in its 28 x 28 square.
    auto image = makeImage (28, 56, scale);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    drawLamp (g, {14.0f, 14.0f}, true);
    drawLamp (g, {14.0f, 42.0f}, false);
    return image;
}
} // namespace artgen
