// Builds the contact sheet: the panel background with a frame of every strip at sample values,
// placed by the layout description, and the needle at -20, -6, 0 and +3 VU drawn by the panel's
// law. The PNG lands in the test artefacts for a person to look at.

#include "editor/panel/ArtCache.h"
#include "editor/panel/VuScale.h"
#include "kit/Fonts.h"
#include "kit/Palette.h"
#include "tests/helpers/GuiHarness.h"

#include <gtest/gtest.h>

namespace
{
using brimel::ui::ArtCache;
using brimel::ui::readPoint;
using brimel::ui::readRect;

constexpr float needleMarks[] = {-20.0f, -6.0f, 0.0f, 3.0f};

/** One film-strip frame into a box, the way the panel draws it. */
void drawFrame (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> box, int index, int frames,
                bool hiRes)
{
    const auto image = ArtCache::getImage (name, "png", hiRes);
    if (!image.isValid())
        return;
    const int frameHeight = image.getHeight() / std::max (frames, 1);
    const auto dest = juce::Rectangle<int> (juce::roundToInt (box.getX()), juce::roundToInt (box.getY()),
                                            juce::roundToInt (box.getWidth()), juce::roundToInt (box.getHeight()));
    g.drawImage (image, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), 0, index * frameHeight,
                 image.getWidth(), frameHeight);
}

juce::Point<float> needleTip (const juce::var& vu, float db)
{
    const auto pivot = readPoint (vu["pivot"]);
    const float angle = brimel::ui::vuNeedleAngle (db, (float) (double) vu["angle0"], (float) (double) vu["angleSpan"]);
    const float length = (float) (double) vu["needle"];
    return {pivot.x + std::sin (angle) * length, pivot.y - std::cos (angle) * length};
}

void drawNeedle (juce::Graphics& g, const juce::var& vu, float db)
{
    const auto pivot = readPoint (vu["pivot"]);
    const auto tip = needleTip (vu, db);
    const auto face = vu["face"];
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (juce::Rectangle<float> ((float) (double) face[0], (float) (double) face[1],
                                                (float) (double) face[2], (float) (double) face[3])
                            .getSmallestIntegerContainer());
    const juce::Point<float> shadow (1.8f, 2.4f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 51));
    g.drawLine (juce::Line<float> (pivot + shadow, tip + shadow), 1.4f);
    g.setColour (halvik::palette::needle);
    g.drawLine (juce::Line<float> (pivot, tip), 1.0f);
}

/** The panel at design size `scale`, with every control at a sample value and four needles. */
juce::Image composePanel (int scale)
{
    const bool hiRes = scale > 1;
    const auto& layout = brimel::ui::layout();
    const auto parts = layout["parts"];
    juce::Image sheet (juce::Image::RGB, 1000 * scale, 276 * scale, true);
    juce::Graphics g (sheet);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    g.drawImage (ArtCache::getImage ("bg", "jpg", hiRes), {0.0f, 0.0f, 1000.0f, 276.0f},
                 juce::RectanglePlacement::stretchToFit);

    // Cell memory at 60 %.
    const auto memory = layout["memory"];
    const float mx = (float) (double) memory[0], my = (float) (double) memory[1], mw = (float) (double) memory[2],
                mh = (float) (double) memory[3];
    g.setColour (halvik::palette::amber.withAlpha (0.25f));
    g.fillRoundedRectangle (mx - 2, my - 1.5f, 0.6f * mw + 4, mh + 3, 3.0f);
    g.setColour (halvik::palette::amber.withAlpha (0.95f));
    g.fillRoundedRectangle (mx, my, 0.6f * mw, mh, mh / 2);

    const std::pair<const char*, float> knobs[] = {{"gain", 0.40f}, {"peak", 0.44f}, {"hf", 0.3f}};
    for (const auto& [name, value] : knobs)
    {
        const auto part = parts[name];
        const int frames = (int) part["frames"];
        if (auto shadow = ArtCache::getImage (juce::String (name) + "_shadow", "png", hiRes); shadow.isValid())
            g.drawImage (shadow, readRect (part["shadowBox"]), juce::RectanglePlacement::stretchToFit);
        drawFrame (g, name, readRect (part["box"]), juce::roundToInt (value * (float) (frames - 1)), frames, hiRes);
    }
    drawFrame (g, "lc", readRect (parts["lc"]["box"]), 1, 2, hiRes);
    drawFrame (g, "pw", readRect (parts["pw"]["box"]), 0, 2, hiRes);
    drawFrame (g, "meter", readRect (parts["meter"]["box"]), 1, 3, hiRes);
    drawFrame (g, "lamp", readRect (parts["lamp"]["box"]), 0, 2, hiRes);

    for (float db : needleMarks)
        drawNeedle (g, layout["vu"], db);
    return sheet;
}

/** Every frame of the small strips and nine frames of a knob, on a piece of the background. */
juce::Image composeFrameRow (int scale)
{
    const bool hiRes = scale > 1;
    juce::Image row (juce::Image::RGB, 1000 * scale, 110 * scale, true);
    juce::Graphics g (row);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    // Plain faceplate grey, so every frame reads against the colour it sits on in the panel.
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xffcfd1d0), 0, 0, juce::Colour (0xffb4b6b5), 0, 110, false));
    g.fillRect (0, 0, 1000, 110);

    float x = 10.0f;
    for (int i = 0; i <= 8; ++i, x += 54.0f)
        drawFrame (g, "gain", {x, 16.0f, 52.0f, 52.0f}, juce::roundToInt ((float) i / 8.0f * 127.0f), 128, hiRes);
    for (int i = 0; i < 2; ++i, x += 34.0f)
        drawFrame (g, "lc", {x, 14.0f, 32.0f, 64.0f}, i, 2, hiRes);
    for (int i = 0; i < 2; ++i, x += 34.0f)
        drawFrame (g, "pw", {x, 14.0f, 32.0f, 64.0f}, i, 2, hiRes);
    for (int i = 0; i < 3; ++i, x += 50.0f)
        drawFrame (g, "meter", {x, 18.0f, 52.0f, 56.0f}, i, 3, hiRes);
    for (int i = 0; i < 2; ++i, x += 30.0f)
        drawFrame (g, "lamp", {x, 32.0f, 28.0f, 28.0f}, i, 2, hiRes);
    for (int i = 0; i <= 3; ++i, x += 32.0f)
        drawFrame (g, "hf", {x, 32.0f, 30.0f, 30.0f}, juce::roundToInt ((float) i / 3.0f * 127.0f), 128, hiRes);

    g.setColour (juce::Colour (0xff24262a));
    g.setFont (halvik::font (halvik::condensedSemiBold, 11.0f, 0.1f));
    g.drawText ("GAIN 0 .. 1 IN EIGHTHS  |  MODE  COMPRESS, LIMIT  |  POWER  ON, OFF  |  METER  GR, +4, +10  |  LAMP  "
                "ACTIVE, BYPASSED  |  HF 0 .. 1 IN THIRDS",
                juce::Rectangle<int> (10, 86, 980, 16), juce::Justification::centredLeft, true);
    return row;
}

TEST (ContactSheet, NeedleLandsOnThePrintedMarks)
{
    auto holder = brimel::ui::sharedArtCache();
    const auto& vu = brimel::ui::layout()["vu"];
    const auto background = ArtCache::getImage ("bg", "jpg", true);
    ASSERT_TRUE (background.isValid());

    // Along the needle's path the scale's mark band is printed dark; a little to either side it is
    // the bare face. Read on the 2x background for the finest print.
    const auto pivot = readPoint (vu["pivot"]);
    const auto brightnessAt = [&] (float angle, float radius)
    {
        const float x = 2.0f * (pivot.x + std::sin (angle) * radius), y = 2.0f * (pivot.y - std::cos (angle) * radius);
        return background.getPixelAt (juce::roundToInt (x), juce::roundToInt (y)).getBrightness();
    };
    // A mark is a thin line: take the darkest pixel right round the needle's path.
    const auto darkestAt = [&] (float angle, float radius)
    {
        float least = 1.0f;
        for (float d : {-0.25f, 0.0f, 0.25f})
            least = std::min (least, brightnessAt (angle + juce::degreesToRadians (d), radius));
        return least;
    };

    for (float db : needleMarks)
    {
        SCOPED_TRACE (db);
        const float angle =
            brimel::ui::vuNeedleAngle (db, (float) (double) vu["angle0"], (float) (double) vu["angleSpan"]);
        const float aside = juce::degreesToRadians (1.6f);
        const float band = db > 0.0f ? 90.8f : 88.5f; // in every tick; beyond the red zone's own band
        const float onMark = darkestAt (angle, band);
        EXPECT_LT (onMark, brightnessAt (angle - aside, band) - 0.15f);
        EXPECT_LT (onMark, brightnessAt (angle + aside, band) - 0.15f);
    }

    // The law's own fixed points.
    EXPECT_FLOAT_EQ (brimel::ui::vuScalePosition (-20.0f), 0.0f);
    EXPECT_FLOAT_EQ (brimel::ui::vuScalePosition (3.0f), 1.0f);
    EXPECT_NEAR (brimel::ui::vuScalePosition (0.0f), 0.6857f, 1e-4);
    EXPECT_NEAR (juce::radiansToDegrees (brimel::ui::vuNeedleAngle (-6.0f, -46.0f, 92.0f)), -17.9f, 0.05f);
    EXPECT_FLOAT_EQ (brimel::ui::vuScalePosition (9.0f), 1.0f);
}

TEST (ContactSheet, IsWrittenForPeopleToLookAt)
{
    auto holder = brimel::ui::sharedArtCache();
    const auto panel = composePanel (2);
    const auto frames = composeFrameRow (2);

    juce::Image sheet (juce::Image::RGB, panel.getWidth(), panel.getHeight() + frames.getHeight(), true);
    {
        juce::Graphics g (sheet);
        g.drawImageAt (panel, 0, 0);
        g.drawImageAt (frames, 0, panel.getHeight());
    }
    const auto file = brimel::test::savePng (sheet, "contact-sheet");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_GT (file.getSize(), 100000);

    // The needles are really drawn: the +3 VU tip differs from the bare background.
    const auto tip = needleTip (brimel::ui::layout()["vu"], 3.0f);
    const auto bare = ArtCache::getImage ("bg", "jpg", true);
    const auto along = (tip + (readPoint (brimel::ui::layout()["vu"]["pivot"]) - tip) * 0.2f) * 2.0f;
    const auto darkest = [&along] (const juce::Image& image)
    {
        float least = 1.0f;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                least =
                    std::min (least, image.getPixelAt (juce::roundToInt (along.x) + dx, juce::roundToInt (along.y) + dy)
                                         .getBrightness());
        return least;
    };
    EXPECT_LT (darkest (panel), darkest (bare) - 0.3f);
}
} // namespace
