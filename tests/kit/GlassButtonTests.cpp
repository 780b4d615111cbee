/*
 * Checks the kit's glass drawing by painting into software images and reading pixels back. The
 * shown helpers predict colours: a fill blended over white at its alpha, and per-channel brighten
 * or darken with truncation. Other helpers find ink by weight or by its first row. Buttons are
 * painted through the free function `paintGlassButton` or as real components. Close buttons, field
 * wells and text fields are checked the same way, through rendered pixels and the properties their
 * styling sets.
 */
#include "kit/GlassButton.h"
#include "kit/GlassField.h"
#include "kit/GlassOverlay.h"
#include "kit/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Height of every painted page; the pages are 120 wide, so (60, size / 2) is the button's centre.
constexpr int size = 60;

/** A glass button painted without text over a white page; returns the page. */
juce::Image paintedOnWhite (bool highlighted, bool down, bool enabled, bool accent, bool lit,
                            const juce::String& text = {})
{
    // An RGB page has no alpha, so the button's translucent fill is composited onto the white and
    // reads back as one opaque colour.
    juce::Image page (juce::Image::RGB, 120, size, false, juce::SoftwareImageType());
    juce::Graphics g (page);
    g.fillAll (juce::Colours::white);
    halvik::paintGlassButton (g, {0.0f, 0.0f, 120.0f, (float) size}, text, highlighted, down, enabled, accent, lit,
                              14.0f);
    return page;
}

/** `colour` blended over white at its own alpha, per channel. */
juce::Colour overWhite (juce::Colour colour)
{
    const float a = colour.getFloatAlpha();
    // Worked example: a channel of 0 at alpha 0.06 gives 255 - 255 * 0.06 = 239.7, rounded to 240.
    const auto mix = [a] (int c) { return (juce::uint8) juce::roundToInt (255.0f + (c - 255.0f) * a); };
    return juce::Colour (mix (colour.getRed()), mix (colour.getGreen()), mix (colour.getBlue()));
}

void expectNear (juce::Colour actual, juce::Colour expected, const std::string& what)
{
    // A tolerance of 2 per channel absorbs rounding between the renderer's blending and the
    // prediction.
    EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2) << what;
}

/** Each channel c brightened by 0.12 (255 - (255 - c) / 1.12) or darkened by 0.15 (c / 1.15), truncated. */
juce::Colour brightened (juce::Colour c)
{
    // Example: v = 100 gives (255 - 100) / 1.12 = 138.39, truncated to 138, so 255 - 138 = 117.
    const auto up = [] (int v) { return (juce::uint8) (255 - (int) ((255 - v) / 1.12f)); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()));
}

juce::Colour darkened (juce::Colour c)
{
    // Example: v = 100 gives 100 / 1.15 = 86.96, truncated to 86.
    const auto down = [] (int v) { return (juce::uint8) (int) (v / 1.15f); };
    return juce::Colour (down (c.getRed()), down (c.getGreen()), down (c.getBlue()));
}

/** The vertical centre of the ink's weight: how much darker than the corner each pixel is. */
float inkCentreRow (const juce::Image& image)
{
    // The top-left pixel is taken as the background; pixels lighter than it are clamped to zero
    // weight by the jmax below.
    const double ground = image.getPixelAt (0, 0).getBrightness();
    double weight = 0.0, sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const double w = juce::jmax (0.0, ground - image.getPixelAt (x, y).getBrightness());
            weight += w;
            sum += w * y;
        }
    // Each row counts by how much darker it is in total. A crop with nothing darker than its
    // corner leaves weight at zero, and 0 / 0 gives NaN.
    return (float) (sum / weight);
}

/** The topmost row that holds ink clearly different from the page. */
int topInkRow (const juce::Image& image, juce::Colour page)
{
    // Columns within 20 of either side are skipped, so the outline's sides and rounded corners are
    // not taken for text. A brightness gap above 0.3 counts as ink, and -1 means none was found.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 20; x < image.getWidth() - 20; ++x)
            if (std::abs (image.getPixelAt (x, y).getBrightness() - page.getBrightness()) > 0.3f)
                return y;
    return -1;
}
} // namespace

TEST (GlassButton, FillFollowsStateAndADisabledButtonKeepsFortyPercentOfItsAlpha)
{
    const auto accent = halvik::accentColour();
    const auto window = halvik::palette::window.colour();
    struct Case
    {
        const char* name;
        bool highlighted, down, enabled, accent, lit;
        juce::Colour fill;
    };
    // A disabled button scales its alpha by 0.4: 0.06 becomes 0.024, 0.16 becomes 0.064, and an
    // opaque accent becomes 255 * 0.4 = 102. A lit glass button keeps 0.16 when highlighted.
    const Case cases[] = {
        {"glass", false, false, true, false, false, window.withAlpha (0.06f)},
        {"glass highlighted", true, false, true, false, false, window.withAlpha (0.1f)},
        {"glass lit", false, false, true, false, true, window.withAlpha (0.16f)},
        {"glass lit highlighted", true, false, true, false, true, window.withAlpha (0.16f)},
        {"glass disabled", false, false, false, false, false, window.withAlpha (0.024f)},
        {"glass lit disabled", false, false, false, false, true, window.withAlpha (0.064f)},
        {"accent", false, false, true, true, false, accent},
        {"accent highlighted", true, false, true, true, false, brightened (accent)},
        {"accent down", false, true, true, true, false, darkened (accent)},
        {"accent highlighted down", true, true, true, true, false, darkened (brightened (accent))},
        {"accent disabled keeps its hue", false, false, false, true, false, accent.withAlpha ((juce::uint8) 102)},
    };

    for (const auto& c : cases)
    {
        const auto page = paintedOnWhite (c.highlighted, c.down, c.enabled, c.accent, c.lit);
        // The centre pixel is pure fill only because these buttons carry no text.
        expectNear (page.getPixelAt (60, size / 2), overWhite (c.fill), c.name);
    }
}

TEST (GlassButton, OutlineIsDrawnAlongTheEdge)
{
    // A lit glass button's outline (alpha 0.4) runs half a pixel inside its top edge, over the fill.
    const auto page = paintedOnWhite (false, false, true, false, true);
    // Top and bottom rows must be darker than the centre by more than 0.05 brightness, which shows
    // the outline covers the fill at both edges.
    EXPECT_LT (page.getPixelAt (60, 0).getBrightness() + 0.05f, page.getPixelAt (60, size / 2).getBrightness());
    EXPECT_LT (page.getPixelAt (60, size - 1).getBrightness() + 0.05f, page.getPixelAt (60, size / 2).getBrightness());
}

TEST (GlassButton, InkOnTheAccentDependsOnItsBrightness)
{
    // accentColour hands back a mutable reference, so the cases below can change it. It is put
    // back at the end so later tests see the palette's accent.
    auto& accent = halvik::accentColour();
    const auto saved = accent;

    EXPECT_EQ (halvik::accentColour(), halvik::palette::accent.colour()) << "starts as the palette's accent";
    // The palette's accent reads brighter than 0.55, and so it takes the palette's ink rather than
    // white.
    EXPECT_GT (halvik::perceivedBrightness (accent), 0.55f);
    EXPECT_EQ (halvik::inkOnAccent(), halvik::palette::ink.colour());

    struct Case
    {
        juce::Colour accent;
        juce::Colour ink;
    };
    // The dark window colour and a saturated blue get white ink, while pure white and a bright
    // green get the palette's ink.
    const Case cases[] = {{halvik::palette::window, juce::Colours::white},
                          {juce::Colour (0xff2060ff), juce::Colours::white},
                          {juce::Colour (0xffffffff), halvik::palette::ink},
                          {juce::Colour (0xff00d000), halvik::palette::ink}};
    for (const auto& c : cases)
    {
        accent = c.accent;
        EXPECT_EQ (halvik::inkOnAccent(), c.ink) << c.accent.toString();
    }
    accent = saved;
}

TEST (GlassButton, APressedButtonsTextMovesDownOnePixel)
{
    for (bool accent : {false, true})
    {
        const auto up = paintedOnWhite (false, false, true, accent, false, "LOAD");
        const auto down = paintedOnWhite (false, true, true, accent, false, "LOAD");
        // The page colour is sampled at x = 10, inside the button but left of the columns
        // topInkRow scans, so it is the fill behind the text.
        const auto pageColour = up.getPixelAt (10, size / 2);
        const int top = topInkRow (up, pageColour);
        // Requiring ink below row 0 makes sure the text was found and that a shift of one row can
        // show.
        ASSERT_GT (top, 0);
        EXPECT_EQ (topInkRow (down, down.getPixelAt (10, size / 2)), top + 1) << (accent ? "accent" : "glass");
    }
}

TEST (GlassButton, TheButtonPaintsItsNameInsideAOnePixelMargin)
{
    halvik::GlassButton button ("KEEP OPEN");
    EXPECT_EQ (button.getButtonText(), "KEEP OPEN");
    EXPECT_FALSE (button.accent);
    EXPECT_FALSE (button.lit);
    button.setBounds (0, 0, 120, 36);
    // Lighting the button gives its outline enough alpha to appear in the snapshot's second row.
    button.setLit (true);

    const auto image = button.createComponentSnapshot (button.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (60, 0).getAlpha(), 0) << "the top row is the margin";
    EXPECT_GT (image.getPixelAt (60, 1).getAlpha(), 0) << "the outline starts below it";
    // At mid-height (18) the leftmost and rightmost columns are also empty, so the margin runs
    // round all sides.
    EXPECT_EQ (image.getPixelAt (0, 18).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (119, 18).getAlpha(), 0);
}

TEST (GlassOverlayCloseButton, ThePressedCrossSinksHalfAPixel)
{
    halvik::GlassOverlay::CloseButton close;
    close.setBounds (0, 0, 28, 28);

    const auto render = [&close]
    {
        juce::Image page (juce::Image::RGB, 28, 28, false, juce::SoftwareImageType());
        juce::Graphics g (page);
        g.fillAll (juce::Colours::white);
        close.paintEntireComponent (g, true);
        // The 14 x 14 crop from (7, 7) keeps the cross and leaves out the surrounding ring, which
        // does not move when pressed.
        return page.getClippedImage ({7, 7, 14, 14}).createCopy(); // the cross, inside the ring
    };

    const float upCentre = inkCentreRow (render());
    close.setState (juce::Button::buttonDown);
    const float downCentre = inkCentreRow (render());
    // The weighted centre must drop by half a pixel, within 0.08, once the button is down.
    EXPECT_NEAR (downCentre - upCentre, 0.5f, 0.08f);
}

TEST (GlassField, WellAndFieldStyle)
{
    juce::Image page (juce::Image::RGB, 200, 40, false, juce::SoftwareImageType());
    {
        juce::Graphics g (page);
        // Painting over black makes the well's colour come back as paper premultiplied by 0xd9,
        // which the check below predicts.
        g.fillAll (juce::Colours::black);
        halvik::paintFieldWell (g, {0.0f, 0.0f, 200.0f, 40.0f});
    }
    const auto paper = halvik::palette::paper.withAlpha ((std::uint8_t) 0xd9);
    const auto inside = page.getPixelAt (100, 20);
    EXPECT_NEAR (inside.getRed(), paper.getRed() * 0xd9 / 255, 2);
    // The edge row's red is below the inside's, which the message attributes to an outline in the
    // window colour.
    EXPECT_LT (page.getPixelAt (100, 0).getRed(), inside.getRed()) << "outlined in the window colour";

    for (bool roomForIcon : {true, false})
    {
        juce::TextEditor field;
        halvik::styleTextField (field, "Search presets", roomForIcon);
        // Leaving room for an icon widens the left indent from 10 to 32.
        EXPECT_EQ (field.getLeftIndent(), roomForIcon ? 32 : 10);
        EXPECT_EQ (field.getTopIndent(), 7);
        EXPECT_EQ (field.getTextToShowWhenEmpty(), "Search presets");
        EXPECT_EQ (field.findColour (juce::TextEditor::backgroundColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (field.findColour (juce::TextEditor::outlineColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (field.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (field.findColour (juce::TextEditor::textColourId), halvik::palette::window.colour());
        EXPECT_EQ (field.findColour (juce::TextEditor::highlightColourId),
                   halvik::palette::window.withAlpha ((std::uint8_t) 0x2e));
        EXPECT_EQ (field.findColour (juce::CaretComponent::caretColourId), halvik::palette::window.colour());
        EXPECT_EQ (field.getFont().getTypefacePtr()->getStyle(), "SemiBold");
        EXPECT_FLOAT_EQ (field.getFont().getHeight(), 15.0f);
    }
}
