/*
 * Paints the 1000 x 276 panel background into an RGB image scale times that size, with a scaling
 * transform so every coordinate below is in design units. drawPanelBackground layers the
 * faceplate, the logo, the printed control legends, the VU meter window and the maker mark in that
 * order, each later layer painting over the earlier. Positions come from the parsed layout's
 * parts, vu, memory and logo entries. Knob scales use knobAngle, meter marks use the editor's
 * vuNeedleAngle and selector marks use selectorDegrees, the same laws the control strips are drawn
 * with, so the print lines up with the moving parts.
 */
#include "tools/artgen/PanelBackground.h"

#include "editor/panel/VuScale.h"
#include "tools/artgen/ArtStyle.h"
#include "tools/artgen/KnobArt.h"
#include "tools/artgen/SwitchArt.h"

namespace artgen
{
namespace
{
    using Point = juce::Point<float>;
    using Rect = juce::Rectangle<float>;

    // Layout numbers arrive as doubles inside var arrays; the double cast takes the number out of
    // the var before narrowing to float.
    Point readPoint (const juce::var& v)
    {
        return {(float) (double) v[0], (float) (double) v[1]};
    }

    // Reads x, y, width, height, the form of the "memory" and VU "face" entries.
    Rect readArea (const juce::var& v)
    {
        return {(float) (double) v[0], (float) (double) v[1], (float) (double) v[2], (float) (double) v[3]};
    }

    // Reads left, top, right, bottom: the logo entry [84, 55.16, 239.84, 92.32] becomes a
    // rectangle 155.84 wide and 37.17 high.
    Rect readBox (const juce::var& v)
    {
        return Rect::leftTopRightBottom ((float) (double) v[0], (float) (double) v[1], (float) (double) v[2],
                                         (float) (double) v[3]);
    }

    constexpr float pi = juce::MathConstants<float>::pi;

    void drawScrew (juce::Graphics& g, Point c, float slotAngle)
    {
        // The 9 x 9 head's shadow is grown by 2 and pushed 0.8 right and 1.2 down so it shows
        // below the head.
        const Rect head = Rect (9.0f, 9.0f).withCentre (c);
        softShadow (g, head.expanded (2.0f).translated (0.8f, 1.2f), 0.5f);
        // Bright on the side facing lightAngle and dark opposite, 4.5 units out each way, so the
        // dome reads as lit from one side.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeff1f2), polar (c, 4.5f, lightAngle),
                                                 juce::Colour (0xff55595f), polar (c, 4.5f, lightAngle + pi), false));
        g.fillEllipse (head);
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.drawEllipse (head, 0.5f);
        // Cross-recess slot.
        for (float a : {slotAngle, slotAngle + pi * 0.5f})
        {
            g.setColour (juce::Colour (0xff2b2d31));
            // Each arm is a full diameter from a to a + pi, 6 units long; the second pass a
            // quarter turn later completes the cross.
            g.drawLine (juce::Line<float> (polar (c, 3.0f, a), polar (c, 3.0f, a + pi)), 1.2f);
            g.setColour (juce::Colours::white.withAlpha (0.5f));
            // A thinner white copy shifted 0.4 right and 0.5 down leaves a bright edge beside each
            // dark slot.
            g.drawLine (juce::Line<float> (polar (c, 3.0f, a).translated (0.4f, 0.5f),
                                           polar (c, 3.0f, a + pi).translated (0.4f, 0.5f)),
                        0.3f);
        }
    }

    void drawEngravedRule (juce::Graphics& g, float x0, float x1, float y)
    {
        // A dark line with a lighter one 0.7 below it reads as a groove cut into the plate.
        g.setColour (juce::Colours::black.withAlpha (0.28f));
        g.drawLine (x0, y, x1, y, 0.7f);
        g.setColour (juce::Colours::white.withAlpha (0.55f));
        g.drawLine (x0, y + 0.7f, x1, y + 0.7f, 0.6f);
    }

    void drawFaceplate (juce::Graphics& g, juce::Image& image, int scale)
    {
        // The brushed texture is given the image and its pixel bounds rather than the scaled
        // Graphics, and comes first because every later layer is drawn over it.
        fillBrushedMetal (image, image.getBounds(), juce::Colour (0xffc3c5c4), 4242, 1.0f);

        // Broad lighting: brighter toward the top, a little falloff to the bottom and the ends.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.16f), 0, 0,
                                                 juce::Colours::black.withAlpha (0.10f), 0, 276, false));
        // Vertical wash over the full design height 0 to 276: 16 % white at the top fading to 10 %
        // black at the bottom.
        g.fillRect (0, 0, 1000, 276);
        juce::ColourGradient sides (juce::Colours::black.withAlpha (0.08f), 0, 0,
                                    juce::Colours::black.withAlpha (0.08f), 1000, 0, false);
        // Transparent stops at 25 % and 75 % leave the middle half untouched; only the outer 250
        // units on each side darken toward 8 % at the ends.
        sides.addColour (0.25, juce::Colours::transparentBlack);
        sides.addColour (0.75, juce::Colours::transparentBlack);
        g.setGradientFill (sides);
        g.fillRect (0, 0, 1000, 276);

        // Rack ears: a step in the plate with slotted holes.
        for (float x : {34.0f, 966.0f})
        {
            g.setColour (juce::Colours::black.withAlpha (0.30f));
            // At x 34 and 966 a dark line left of a light one forms the step between each rack ear
            // and the main plate.
            g.fillRect (x - 0.6f, 0.0f, 1.0f, 276.0f);
            g.setColour (juce::Colours::white.withAlpha (0.55f));
            g.fillRect (x + 0.5f, 0.0f, 0.8f, 276.0f);
        }
        for (float x : {17.0f, 983.0f})
            for (float y : {38.0f, 238.0f})
            {
                // Slots 10 x 17 at x 17 and 983, y 38 and 238; the 5 radius rounds their ends
                // fully, and the rim shades dark at the top to light at the bottom like a hole in
                // a lit plate.
                const Rect slot = Rect (10.0f, 17.0f).withCentre ({x, y});
                g.setColour (juce::Colour (0xff17181b));
                g.fillRoundedRectangle (slot, 5.0f);
                g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.6f), x, slot.getY(),
                                                         juce::Colours::white.withAlpha (0.35f), x, slot.getBottom(),
                                                         false));
                g.drawRoundedRectangle (slot, 5.0f, 0.9f);
                // The screw sits 1 unit below the slot centre and its slot angle varies with
                // position: (17, 38) gives 0.3 + 0.17 + 0.114 = 0.584 radians.
                drawScrew (g, {x, y + 1.0f}, 0.3f + x * 0.01f + y * 0.003f);
            }

        // Bevel of the plate's own edges.
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        // One-unit white top row and black bottom row (y 275, the last row of the 276 tall plate)
        // bevel the long edges.
        g.fillRect (0.0f, 0.0f, 1000.0f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRect (0.0f, 275.0f, 1000.0f, 1.0f);
        juce::ignoreUnused (scale);
    }

    void drawLogo (juce::Graphics& g, const juce::var& logo)
    {
        const Rect area = readBox (logo);
        const auto title = font (Face::condensedBlack, 38.0f, 0.16f);
        juce::GlyphArrangement glyphs;
        // addLineOfText takes a baseline, so the title's baseline sits 24 units below the logo box
        // top.
        glyphs.addLineOfText (title, "BRIMEL", area.getX(), area.getY() + 24.0f);
        juce::Path letters;
        glyphs.createPath (letters);
        // Printed in dark ink with a faint pressed-in highlight under each stroke.
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        // The white copy 0.8 lower is drawn first and then mostly covered by the ink, so only a
        // thin strip shows under each stroke.
        g.fillPath (letters, juce::AffineTransform::translation (0.0f, 0.8f));
        g.setColour (ink::print);
        g.fillPath (letters);

        const auto sub = font (Face::condensedSemiBold, 9.0f, 0.32f);
        g.setColour (ink::printSoft);
        g.setFont (sub);
        g.drawText ("OPTICAL LEVELING AMPLIFIER", Rect (area.getX() + 1.0f, area.getBottom() - 9.0f, 200.0f, 10.0f),
                    juce::Justification::centredLeft, false);
        // Amber accent block in front of the model line.
        g.setColour (juce::Colour (0xffd2902c));
        // The 26 x 1.6 accent sits 2 units above the subtitle's text box (bottom - 11 against
        // bottom - 9).
        g.fillRect (Rect (area.getX() + 1.0f, area.getBottom() - 11.0f, 26.0f, 1.6f));
    }

    /** Ticks and numbers round a rotary control, printed with the knob's own angle law. */
    void drawKnobScale (juce::Graphics& g, Point c, float radius, bool large)
    {
        const float tickIn = radius + (large ? 4.5f : 3.0f);
        const int majors = 11, minorsPerMajor = large ? 5 : 1;
        // Steps counts gaps: a large scale has 10 x 5 = 50 gaps (51 ticks, every fifth major), a
        // small one 10 gaps, and with one minor per major every small tick is major.
        const int steps = (majors - 1) * minorsPerMajor;

        for (int i = 0; i <= steps; ++i)
        {
            const bool major = i % minorsPerMajor == 0;
            // knobAngle is the law the knob strip uses, so tick i lands where the pointer sits at
            // value i / steps.
            const float a = knobAngle ((float) i / (float) steps);
            const float len = major ? (large ? 6.0f : 4.0f) : 3.0f;
            g.setColour (ink::print.withAlpha (major ? 0.95f : 0.7f));
            g.drawLine (juce::Line<float> (polar (c, tickIn, a), polar (c, tickIn + len, a)),
                        major ? (large ? 1.4f : 1.0f) : 0.8f);
        }

        if (large)
        {
            const auto numbers = font (Face::condensedSemiBold, 11.0f, 0.02f);
            // Numbers 0 to 10 at value i / 10 fall on every fifth tick of the 50-step scale, 18.5
            // units out from the knob edge.
            for (int i = 0; i < majors; ++i)
                drawCentredText (g, juce::String (i), polar (c, radius + 18.5f, knobAngle ((float) i / 10.0f)), numbers,
                                 ink::print);
        }
        else
        {
            // A thin arc that widens toward the top of the range: more emphasis.
            juce::Path wedge;
            // The arc starts 8.5 outside the knob edge; for hf (radius 13) that is 21.5.
            const float r0 = radius + 8.5f;
            const float a0 = knobAngle (0.0f), a1 = knobAngle (1.0f);
            // The first pass traces the inner edge at r0 in 60 equal steps from value 0 to value
            // 1.
            for (int i = 0; i <= 60; ++i)
            {
                const float t = (float) i / 60.0f;
                const auto p = polar (c, r0, a0 + (a1 - a0) * t);
                i == 0 ? wedge.startNewSubPath (p) : wedge.lineTo (p);
            }
            // Coming back the radius grows with t, so the band is 0.3 thick at value 0 and 1.8 at
            // value 1; closing the path joins the two ends.
            for (int i = 60; i >= 0; --i)
            {
                const float t = (float) i / 60.0f;
                wedge.lineTo (polar (c, r0 + 0.3f + 1.5f * t, a0 + (a1 - a0) * t));
            }
            wedge.closeSubPath();
            g.setColour (ink::print.withAlpha (0.85f));
            g.fillPath (wedge);
        }
    }

    void drawLabel (juce::Graphics& g, const juce::String& text, Point centre, float height, float tracking = 0.22f)
    {
        drawCentredText (g, text, centre, font (Face::condensedBold, height, tracking), ink::print);
    }

    void drawVuMeter (juce::Graphics& g, const juce::var& vu, const juce::var& memory)
    {
        const Rect face = readArea (vu["face"]);
        const Point pivot = readPoint (vu["pivot"]);
        const float angle0 = (float) (double) vu["angle0"], span = (float) (double) vu["angleSpan"];
        // The dB-to-angle function from the editor's VuScale, fed the layout's angle0 and
        // angleSpan, places every arc, mark and number below.
        const auto angleOf = [&] (float db) { return brimel::ui::vuNeedleAngle (db, angle0, span); };

        // The dark meter housing: an anodised plate inset into the faceplate.
        const Rect housing =
            Rect::leftTopRightBottom (face.getX() - 12.0f, face.getY() - 12.0f, face.getRight() + 12.0f, 196.0f);
        // With the layout's face (414, 49, 172, 102) the housing spans x 402 to 598 and y 37 to
        // 196; its fixed bottom of 196 also takes in the memory bar at y 175.8.
        softShadow (g, housing.expanded (3.0f).translated (0.0f, 2.5f), 0.35f);
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        // A white outline 0.6 lower, mostly covered by the plate drawn next, leaves a lit lip
        // along the housing's lower edge.
        g.drawRoundedRectangle (housing.expanded (1.0f).translated (0.0f, 0.6f), 7.0f, 1.0f);
        juce::ColourGradient plate (juce::Colour (0xff2c2e33), housing.getX(), housing.getY(),
                                    juce::Colour (0xff151619), housing.getX(), housing.getBottom(), false);
        g.setGradientFill (plate);
        g.fillRoundedRectangle (housing, 7.0f);
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.drawRoundedRectangle (housing.reduced (0.8f), 6.4f, 0.8f);

        // Four small screws on the housing.
        for (auto p : {housing.getTopLeft() + Point (6.5f, 6.5f), housing.getTopRight() + Point (-6.5f, 6.5f),
                       housing.getBottomLeft() + Point (6.5f, -6.5f), housing.getBottomRight() + Point (-6.5f, -6.5f)})
        {
            g.setColour (juce::Colour (0xff0b0b0d));
            g.fillEllipse (Rect (5.0f, 5.0f).withCentre (p));
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff7d8187), p.x - 2, p.y - 2,
                                                     juce::Colour (0xff2a2c30), p.x + 2, p.y + 2, false));
            g.fillEllipse (Rect (4.0f, 4.0f).withCentre (p));
        }

        // The window: a bevelled frame round the backlit face.
        const Rect frame = face.expanded (3.0f);
        // Dark at the top and light at the bottom, the 3 unit frame round the face reads as a
        // recessed window.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff060607), frame.getX(), frame.getY(),
                                                 juce::Colour (0xff5a5d63), frame.getX(), frame.getBottom(), false));
        g.fillRoundedRectangle (frame, 4.0f);

        {
            // The save state limits the clip to the face for the scale, text and glass shading and
            // restores it at the closing brace, so the memory groove below the face is not clipped
            // away.
            juce::Graphics::ScopedSaveState save (g);
            // The layout's face values are whole numbers, so rounding keeps the clip on the exact
            // face.
            g.reduceClipRegion (face.toNearestInt());

            juce::ColourGradient light (juce::Colour (0xfffbf0cf), pivot.x, face.getY() + face.getHeight() * 0.55f,
                                        ink::meterFace.darker (0.32f), face.getX() - 20.0f, face.getY(), true);
            light.addColour (0.55, ink::meterFace);
            g.setGradientFill (light);
            g.fillRect (face);

            // Scale arcs: black from -20 to 0, a red band from 0 to +3.
            const float arcR = 86.0f;
            const auto arc = [&] (float fromDb, float toDb, float r, float width, juce::Colour colour)
            {
                juce::Path p;
                // Angles come from angleOf, so each arc spans exactly its dB range; butt caps stop
                // the stroke at those angles instead of running past.
                p.addCentredArc (pivot.x, pivot.y, r, r, 0.0f, angleOf (fromDb), angleOf (toDb), true);
                g.setColour (colour);
                g.strokePath (p,
                              juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
            };
            arc (-20.0f, 3.0f, arcR, 0.9f, ink::meterInk);
            // The red band is 3 wide at radius 87.9, lying just outside the thin black arc from 0
            // to +3.
            arc (0.0f, 3.0f, arcR + 1.9f, 3.0f, ink::meterRed);

            // Major marks with numbers, minor marks between, all placed by the needle law.
            const float majors[] = {-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3};
            const float minors[] = {-15, -8, -6, -4, -2.5f, -1.5f, -0.5f, 0.5f, 1.5f, 2.5f};
            const auto numbers = font (Face::condensedSemiBold, 10.5f, 0.0f);
            // Marks above 0 dB are red and the 0 mark is thicker; numbers show the magnitude only,
            // so -20 prints as "20", with signs added once at the ends below.
            for (float db : majors)
            {
                const float a = angleOf (db);
                const auto colour = db > 0.0f ? ink::meterRed : ink::meterInk;
                g.setColour (colour);
                g.drawLine (juce::Line<float> (polar (pivot, arcR - 0.4f, a), polar (pivot, arcR + 8.0f, a)),
                            db == 0.0f ? 1.5f : 1.1f);
                const auto text = juce::String ((int) std::abs (db));
                drawCentredText (g, text, polar (pivot, arcR + 15.5f, a), numbers, colour);
            }
            for (float db : minors)
            {
                const float a = angleOf (db);
                g.setColour (db > 0.0f ? ink::meterRed : ink::meterInk);
                g.drawLine (juce::Line<float> (polar (pivot, arcR - 0.4f, a), polar (pivot, arcR + 5.5f, a)), 0.8f);
            }
            const auto signs = font (Face::condensedBold, 13.0f, 0.0f);
            // The "-" and "+" sit 0.12 radians beyond the -20 and +3 marks, at the number radius.
            drawCentredText (g, "-", polar (pivot, arcR + 15.0f, angleOf (-20.0f) - 0.12f), signs, ink::meterInk);
            drawCentredText (g, "+", polar (pivot, arcR + 15.0f, angleOf (3.0f) + 0.12f), signs, ink::meterRed);

            // A percentage scale inside the arc, linear in amplitude like the needle: 100 % is 0 VU.
            const auto small = font (Face::condensedRegular, 7.5f, 0.0f);
            for (int percent = 20; percent <= 100; percent += 20)
            {
                // Percent of amplitude to dB: 20 % gives 20 log10 0.2 = -13.98 dB, 40 % gives
                // -7.96, 80 % gives -1.94 and 100 % gives 0, on the 0 VU mark.
                const float db = 20.0f * std::log10 ((float) percent / 100.0f);
                const float a = angleOf (db);
                g.setColour (ink::meterInk.withAlpha (0.8f));
                g.drawLine (juce::Line<float> (polar (pivot, arcR - 4.0f, a), polar (pivot, arcR - 1.0f, a)), 0.7f);
                drawCentredText (g, juce::String (percent), polar (pivot, arcR - 9.5f, a), small,
                                 ink::meterInk.withAlpha (0.8f));
            }

            // Legends are centred under the pivot, 24 and 10 units above the face bottom: y 127
            // and 141 for this layout.
            drawCentredText (g, "VU", {pivot.x, face.getBottom() - 24.0f}, font (Face::condensedBold, 19.0f, 0.08f),
                             ink::meterInk);
            drawCentredText (g, "OPTO  CELL", {pivot.x, face.getBottom() - 10.0f},
                             font (Face::condensedSemiBold, 7.0f, 0.35f), ink::meterInk.withAlpha (0.7f));

            // Inner shadow of the window's top edge and a faint glass sheen.
            g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.45f), 0, face.getY(),
                                                     juce::Colours::transparentBlack, 0, face.getY() + 12.0f, false));
            // A dark band fades out over the top 12 units, then 14 unit fades darken each side,
            // all inside the face clip.
            g.fillRect (face);
            juce::ColourGradient sideShade (juce::Colours::black.withAlpha (0.25f), face.getX(), 0,
                                            juce::Colours::transparentBlack, face.getX() + 14.0f, 0, false);
            g.setGradientFill (sideShade);
            g.fillRect (face);
            g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.25f), face.getRight(), 0,
                                                     juce::Colours::transparentBlack, face.getRight() - 14.0f, 0,
                                                     false));
            g.fillRect (face);
            juce::Path sheen;
            // The sheen is a quadrilateral 70 wide at the top and 20 at the bottom along the
            // face's left edge, fading toward 40 right and 50 down.
            sheen.addQuadrilateral (face.getX(), face.getY(), face.getX() + 70.0f, face.getY(), face.getX() + 20.0f,
                                    face.getBottom(), face.getX(), face.getBottom());
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.16f), face.getX(), face.getY(),
                                                     juce::Colours::transparentWhite, face.getX() + 40.0f,
                                                     face.getY() + 50.0f, false));
            g.fillPath (sheen);
        }

        // Memory-bar groove under the window, with its legend.
        const Rect bar = readArea (memory);
        // The groove is the bar grown 2.5 sideways and 2.2 vertically: for memory (432, 175.8,
        // 136, 3.4) it spans x 429.5 to 570.5 and y 173.6 to 181.4, and half its 7.8 height as
        // corner radius gives round ends.
        const Rect groove = bar.expanded (2.5f, 2.2f);
        g.setColour (juce::Colour (0xff050506));
        g.fillRoundedRectangle (groove, groove.getHeight() * 0.5f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black, 0, groove.getY(),
                                                 juce::Colours::white.withAlpha (0.18f), 0, groove.getBottom(), false));
        g.drawRoundedRectangle (groove, groove.getHeight() * 0.5f, 0.7f);
        g.setColour (juce::Colour (0xff3a2a12).withAlpha (0.55f));
        g.fillRoundedRectangle (bar, bar.getHeight() * 0.5f);
        const auto legend = font (Face::condensedSemiBold, 7.5f, 0.4f);
        // The legend goes 9 below the bar, "0" 9 left of it and "MAX" 12 right of it: y 188.2, x
        // 423 and x 580 for this layout.
        drawCentredText (g, "CELL MEMORY", {bar.getCentreX(), bar.getBottom() + 9.0f}, legend,
                         ink::engraveLight.withAlpha (0.85f));
        drawCentredText (g, "0", {bar.getX() - 9.0f, bar.getCentreY()}, legend, ink::engraveLight.withAlpha (0.6f));
        drawCentredText (g, "MAX", {bar.getRight() + 12.0f, bar.getCentreY()}, legend,
                         ink::engraveLight.withAlpha (0.6f));
    }

    void drawControlsPrint (juce::Graphics& g, const juce::var& parts)
    {
        // Both lambdas index the parts object by key, so the keys used here must match those in
        // the layout text.
        const auto centreOf = [&] (const char* part) { return readPoint (parts[part]["centre"]); };
        const auto radiusOf = [&] (const char* part) { return (float) (double) parts[part]["radius"]; };

        // Big knobs.
        for (auto [part, label] : {std::pair{"gain", "GAIN"}, std::pair{"peak", "PEAK REDUCTION"}})
        {
            const Point c = centreOf (part);
            drawKnobScale (g, c, radiusOf (part), true);
            // Label centre 34 below the knob edge: for gain 152 + 36 + 34 = 222, the same row as
            // the maker mark.
            drawLabel (g, label, {c.x, c.y + radiusOf (part) + 34.0f}, 13.0f);
        }

        // HF emphasis.
        {
            const Point c = centreOf ("hf");
            drawKnobScale (g, c, radiusOf ("hf"), false);
            drawLabel (g, "HF", {c.x, c.y - 30.0f}, 11.0f);
            const auto small = font (Face::condensedSemiBold, 7.5f, 0.1f);
            // FLAT and 10 sit just beyond the ends of the sweep, 0.25 radians before value 0 and
            // 0.22 after value 1, outside the wedge arc.
            drawCentredText (g, "FLAT", polar (c, 27.0f, knobAngle (0.0f) - 0.25f), small, ink::printSoft);
            drawCentredText (g, "10", polar (c, 26.0f, knobAngle (1.0f) + 0.22f), small, ink::printSoft);
        }

        // Toggles: the lever points at the printed position.
        const auto toggleLegend = [&] (const char* part, const char* title, const char* upText, const char* downText)
        {
            const Point c = centreOf (part);
            // Title 46 above the toggle centre, positions 34.5 above and 36.5 below: for lc at y
            // 196 that is 150, 161.5 and 232.5, outside its 164 to 228 box.
            drawLabel (g, title, {c.x, c.y - 46.0f}, 11.0f);
            const auto small = font (Face::condensedSemiBold, 8.5f, 0.2f);
            drawCentredText (g, upText, {c.x, c.y - 34.5f}, small, ink::printSoft);
            drawCentredText (g, downText, {c.x, c.y + 36.5f}, small, ink::printSoft);
        };
        toggleLegend ("lc", "MODE", "LIMIT", "COMPRESS");
        toggleLegend ("pw", "POWER", "ON", "OFF");

        // Meter selector positions.
        {
            const Point c = centreOf ("meter");
            drawLabel (g, "METER", {c.x, c.y - 50.0f}, 11.0f);
            const char* names[] = {"GR", "+4", "+10"};
            const auto small = font (Face::condensedBold, 9.0f, 0.05f);
            for (int i = 0; i < 3; ++i)
            {
                // drawSelectorStrip uses the same selectorDegrees entry for frame i, so each
                // printed mark lines up with that frame's pointer; the ticks from 23.5 to 27 start
                // about where the wing's tip ends.
                const float a = juce::degreesToRadians (selectorDegrees[i]);
                g.setColour (ink::print);
                g.drawLine (juce::Line<float> (polar (c, 23.5f, a), polar (c, 27.0f, a)), 1.0f);
                drawCentredText (g, names[i], polar (c, 33.0f, a), small, ink::print);
            }
        }

        // Lamp legend.
        {
            const Point c = centreOf ("lamp");
            const auto small = font (Face::condensedSemiBold, 8.5f, 0.2f);
            // ACTIVE sits 22 below the lamp centre, 8 below its 28 unit box.
            drawCentredText (g, "ACTIVE", {c.x, c.y + 22.0f}, small, ink::printSoft);
        }

        // Both rules sit at y 19, each 332 long and mirrored about x 500.
        drawEngravedRule (g, 60.0f, 392.0f, 19.0f);
        drawEngravedRule (g, 608.0f, 940.0f, 19.0f);
    }

    void drawMakerMark (juce::Graphics& g)
    {
        const auto f = font (Face::condensedBold, 12.0f, 0.45f);
        // Centred on x 500, midway between the gain and peak knobs at x 318 and 682.
        drawCentredText (g, "HALVIK", {500.0f, 222.0f}, f, ink::print.withAlpha (0.85f));
        drawCentredText (g, "AUDIO  INSTRUMENTS", {500.0f, 234.0f}, font (Face::condensedSemiBold, 6.5f, 0.45f),
                         ink::printSoft);
    }
} // namespace

juce::Image drawPanelBackground (const juce::var& layout, int scale)
{
    // The size is the design size times scale, e.g. 2000 x 552 at scale 2; the true argument
    // clears the pixels first.
    juce::Image image (juce::Image::RGB, 1000 * scale, 276 * scale, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // After this transform the helpers and layout values work in design units; only the
    // brushed-metal fill gets pixel bounds.
    g.addTransform (juce::AffineTransform::scale ((float) scale));

    // The call order is the stacking order: faceplate first, the VU housing after the control
    // print, the maker mark last.
    drawFaceplate (g, image, scale);
    drawLogo (g, layout["logo"]);
    drawControlsPrint (g, layout["parts"]);
    drawVuMeter (g, layout["vu"], layout["memory"]);
    drawMakerMark (g);
    return image;
}
} // namespace artgen
