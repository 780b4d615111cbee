/*
 * Draws two flat widgets straight into the given Graphics and keeps no state. The first is a
 * rounded text pill whose fill, outline and text take the accent colour when on. The second is a
 * small knob: the boxes of the layout's "hf" part are scaled about that part's centre to the
 * requested radius, and the film-strip frame is picked from the control's normalised value.
 */
#include "editor/StripPainting.h"

#include "editor/panel/ArtCache.h"
#include "kit/Fonts.h"
#include "kit/Palette.h"

namespace brimel::ui
{
void paintPill (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool on)
{
    constexpr float corner = 3.0f;

    g.setColour (on ? halvik::palette::accent.withAlpha ((juce::uint8) 46)
                    : juce::Colours::black.withAlpha ((juce::uint8) 89));
    g.fillRoundedRectangle (area, corner);

    // The inset is half the 1-pixel stroke, so the stroke stays inside the fill. jmin caps it at
    // half the size, so an area thinner than a pixel shrinks to nothing instead of turning
    // negative.
    const auto outline =
        area.reduced (juce::jmin (0.5f, area.getWidth() / 2.0f), juce::jmin (0.5f, area.getHeight() / 2.0f));
    g.setColour (on ? halvik::palette::accent.colour() : halvik::palette::stripTextDim.withAlpha ((juce::uint8) 153));
    g.drawRoundedRectangle (outline, corner, 1.0f);

    g.setColour (on ? halvik::palette::accent.colour() : halvik::palette::stripText.colour());
    g.setFont (halvik::font (halvik::condensedSemiBold, 11.5f, 0.12f));
    g.drawText (text, area, juce::Justification::centred, true);
}

void paintSmallKnob (juce::Graphics& g, const Control& control, juce::Point<float> centre, float radius, bool hiRes)
{
    const auto& part = layout()["parts"]["hf"];
    const auto knobCentre = readPoint (part["centre"]);
    // k turns layout units into the requested size: a part radius of 20 drawn at radius 10 gives k
    // = 0.5, which halves each box and its distance from the centre.
    const auto k = radius / (float) (double) part["radius"];

    // A rectangle of the panel's "hf" part, moved and scaled around the small knob's centre.
    const auto mapped = [&] (juce::Rectangle<float> r)
    {
        return juce::Rectangle<float> ((r.getX() - knobCentre.x) * k + centre.x,
                                       (r.getY() - knobCentre.y) * k + centre.y, r.getWidth() * k, r.getHeight() * k);
    };

    g.setOpacity (1.0f); // images take the opacity of the colour last set
    const auto shadow = ArtCache::getImage ("hf_shadow", "png", hiRes);
    // The shadow is optional, so a missing image or an empty clip only skips it, while a missing
    // strip ends the drawing below.
    if (shadow.isValid() && !g.isClipEmpty())
        g.drawImage (shadow, mapped (readRect (part["shadowBox"])), juce::RectanglePlacement::stretchToFit);

    const auto strip = ArtCache::getImage ("hf", "png", hiRes);
    if (!strip.isValid())
        return;

    const int frames = (int) part["frames"];
    // With 65 frames a value of 0.5 picks frame 32. jmax keeps the division defined when the
    // layout gives no frame count.
    const int index = juce::roundToInt (control.param->getValue() * (float) (frames - 1));
    const int frameHeight = strip.getHeight() / juce::jmax (frames, 1);
    const auto dest = mapped (readRect (part["box"]));
    // Only the band of the strip starting at row index * frameHeight, one frame tall, is stretched
    // into the rounded destination box.
    g.drawImage (strip, juce::roundToInt (dest.getX()), juce::roundToInt (dest.getY()),
                 juce::roundToInt (dest.getWidth()), juce::roundToInt (dest.getHeight()), 0, index * frameHeight,
                 strip.getWidth(), frameHeight);
}
} // namespace brimel::ui
