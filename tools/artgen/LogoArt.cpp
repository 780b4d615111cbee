/*
 * Builds the two logos as SVG text from JUCE paths: a slanted wedge and glyph outlines scaled into
 * fixed boxes become absolute SVG path data inside an svg element whose view box equals its pixel
 * size. monogramSvg lays a dark letter over an amber wedge; makerLogoSvg joins the wedge and an
 * initial into one even-odd path so the initial is cut out, then adds the word beside it.
 */
#include "tools/artgen/LogoArt.h"

#include "tools/artgen/ArtStyle.h"

namespace artgen
{
namespace
{
    // Two decimals, then trailing zeros and a bare point are trimmed: 12.50 gives "12.5" and 3.00
    // gives "3".
    juce::String number (float v)
    {
        return juce::String (v, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    /** SVG path data (absolute commands) of a path. */
    juce::String svgPathData (const juce::Path& path)
    {
        // Commands are written back to back with no separator, since each letter ends the previous
        // numbers; every subpath starts with M, so two results can be joined in one d attribute.
        juce::String d;
        juce::Path::Iterator it (path);
        while (it.next())
        {
            using P = juce::Path::Iterator;
            switch (it.elementType)
            {
                case P::startNewSubPath:
                    d << "M" << number (it.x1) << " " << number (it.y1);
                    break;
                case P::lineTo:
                    d << "L" << number (it.x1) << " " << number (it.y1);
                    break;
                case P::quadraticTo:
                    d << "Q" << number (it.x1) << " " << number (it.y1) << " " << number (it.x2) << " "
                      << number (it.y2);
                    break;
                case P::cubicTo:
                    d << "C" << number (it.x1) << " " << number (it.y1) << " " << number (it.x2) << " "
                      << number (it.y2) << " " << number (it.x3) << " " << number (it.y3);
                    break;
                case P::closePath:
                    d << "Z";
                    break;
            }
        }
        return d;
    }

    /** The wedge: a slanted, rounded trapezoid that reads as a forward-leaning B-block. */
    juce::Path wedge (juce::Rectangle<float> box)
    {
        juce::Path p;
        const float x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
        // The top edge spans 22 % to 100 % of the width and the bottom 0 to 78 %, so both are 0.78
        // w long and the shape leans right; for w 216 the corners round by 12.96.
        p.startNewSubPath (x + w * 0.22f, y);
        p.lineTo (x + w, y);
        p.lineTo (x + w * 0.78f, y + h);
        p.lineTo (x, y + h);
        p.closeSubPath();
        return p.createPathWithRoundedCorners (w * 0.06f);
    }

    juce::Path letters (const juce::String& text, Face face, float height, float tracking,
                        juce::Rectangle<float> fitInto)
    {
        juce::GlyphArrangement glyphs;
        // Laid out at the origin; only the shape matters, because the transform below scales it
        // proportionally and centres it in fitInto, filling its width or height, whichever limits
        // first.
        glyphs.addLineOfText (font (face, height, tracking), text, 0.0f, 0.0f);
        juce::Path p;
        glyphs.createPath (p);
        p.applyTransform (p.getTransformToScaleToFit (fitInto, true, juce::Justification::centred));
        return p;
    }

    juce::String svg (int w, int h, const juce::String& body)
    {
        juce::String s;
        s << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << w << " " << h << "\" width=\"" << w
          << "\" height=\"" << h << "\">\n"
          << body << "</svg>\n";
        return s;
    }
} // namespace

juce::String monogramSvg()
{
    const auto block = wedge ({20.0f, 36.0f, 216.0f, 184.0f});
    const auto letter = letters ("B", Face::condensedBlack, 200.0f, 0.0f, {76.0f, 62.0f, 104.0f, 132.0f});
    juce::String body;
    body << "  <path fill=\"#e4a43c\" d=\"" << svgPathData (block) << "\"/>\n";
    body << "  <path fill=\"#172036\" d=\"" << svgPathData (letter) << "\"/>\n";
    return svg (256, 256, body);
}

juce::String makerLogoSvg()
{
    const auto block = wedge ({8.0f, 48.0f, 188.0f, 160.0f});
    const auto word = letters ("HALVIK", Face::condensedBlack, 200.0f, 0.08f, {236.0f, 58.0f, 818.0f, 140.0f});
    // The block is the window colour with the word's initial knocked out of it.
    const auto initial = letters ("H", Face::condensedBlack, 200.0f, 0.0f, {66.0f, 78.0f, 72.0f, 100.0f});
    juce::String body;
    // The initial's box (x 66 to 138, y 78 to 178) lies inside the wedge, whose slanted sides at y
    // 178 are near x 16 and 162, so the even-odd rule turns the letter into a hole.
    body << "  <path fill=\"#172036\" fill-rule=\"evenodd\" d=\"" << svgPathData (block) << svgPathData (initial)
         << "\"/>\n";
    body << "  <path fill=\"#172036\" d=\"" << svgPathData (word) << "\"/>\n";
    return svg (1062, 256, body);
}
} // namespace artgen
