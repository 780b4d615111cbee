/*
 * Lays out and paints the about card and routes its three keys to the actions in the card's
 * AboutInfo. The constructor builds the keys and calls refresh, which turns the update state, the
 * busy flag and the last check's message into the rows and then re-runs resized, because the keys
 * sit below the last row. getRowsTop and getFooterTop derive every vertical position from the
 * card's height, so paint, paintRows, paintFooter and resized agree without sharing state.
 * Painting is split into a left column, the right-hand rows and a footer whose width all comes
 * from the one value u.
 */
#include "kit/AboutCard.h"

#include "kit/Fonts.h"
#include "kit/GlassButton.h"
#include "kit/Launcher.h"
#include "kit/Palette.h"

#include <cmath>

namespace halvik
{
namespace
{
    constexpr int rightX = 380;
    constexpr int rowHeight = 36;
    constexpr int keyHeight = 36;
    constexpr int keyGap = 10;
    constexpr float logoHeight = 22.0f;

    // The one font for key labels, shared by paintButton and by resized so a key's measured width
    // matches the text drawn in it.
    juce::Font keyFont()
    {
        return font (condensedBold, 14.0f, 0.08f);
    }

    /** The site's name as people write it: the address's domain without "www.". */
    juce::String siteName (const juce::String& siteUrl)
    {
        auto domain = juce::URL (siteUrl).getDomain();
        return domain.startsWithIgnoreCase ("www.") ? domain.substring (4) : domain;
    }

    float textWidth (const juce::Font& f, const juce::String& text)
    {
        return f.getStringWidthFloat (text);
    }
} // namespace

// accentColourToUse is stored as a pointer and read on every paint, so the colour it points at
// must outlive the key.
AboutCard::Key::Key (const juce::String& keyText, const juce::Colour* accentColourToUse)
    : juce::Button (keyText)
    , accent (accentColourToUse)
{
    setButtonText (keyText);
}

void AboutCard::Key::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = getLocalBounds().toFloat().reduced (1.0f);

    // A key with no accent falls back to the shared glass look at the same 14-point size.
    if (accent == nullptr)
    {
        paintGlassButton (g, r, getButtonText(), highlighted, down, isEnabled(), false, false, 14.0f);
        return;
    }

    // Disabled keys keep their shape but draw at 40% alpha; hover brightens and press darkens, and
    // both apply when pressed under the mouse.
    const float a = isEnabled() ? 1.0f : 0.4f;
    auto fill = *accent;
    if (highlighted)
        fill = fill.brighter (0.12f);
    if (down)
        fill = fill.darker (0.15f);

    g.setColour (fill.withMultipliedAlpha (a));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (palette::window.withAlpha (0.18f * a));
    g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.0f);

    // The label's ink follows the accent's own brightness, not the hover or press shade: dark ink
    // above 0.55, white otherwise.
    const auto ink = perceivedBrightness (*accent) > 0.55f ? palette::ink.colour() : juce::Colours::white;
    g.setColour (ink.withMultipliedAlpha (a));
    g.setFont (keyFont());
    // A pressed key drops its label one pixel to read as pushed in.
    g.drawText (getButtonText(), down ? r.translated (0.0f, 1.0f) : r, juce::Justification::centred, false);
}

// checkKey keeps a pointer into info.accent; this works only because info is declared before the
// keys and so is built first.
AboutCard::AboutCard (AboutInfo infoToShow)
    : info (std::move (infoToShow))
    , checkKey ("CHECK FOR UPDATES", &info.accent)
    , manualKey ("MANUAL", nullptr)
    , siteKey (siteName (info.siteUrl).toUpperCase(), nullptr)
{
    checkKey.setTooltip ("Look for a newer version now");
    manualKey.setTooltip ("Open the user manual");
    siteKey.setTooltip ("Open " + siteName (info.siteUrl) + " in your browser");

    for (auto* key : {&checkKey, &manualKey, &siteKey})
        addAndMakeVisible (key);

    checkKey.onClick = [this] { checkForUpdates(); };
    manualKey.onClick = [this] { openManual(); };
    siteKey.onClick = [this] { Launcher::openInBrowser (info.siteUrl); };

    refresh();
}

AboutCard::~AboutCard() = default;

// With no updateState action the card shows the default state, status 0.
void AboutCard::refresh()
{
    update = info.updateState ? info.updateState() : AboutUpdate{};

    auto version = info.version;
    if (info.build > 0)
        version << " (build " << info.build << ")";
    version << juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) << "64-bit";

    Row updates{"Updates", {}, false};
    // The order sets precedence: a running check hides any stored status, and only status 0 falls
    // back to the last check's message.
    if (busy)
        updates.value = "Checking...";
    else if (update.status == 2)
        updates = {"Updates", "Version " + update.latest + " available", true};
    else if (update.status == 1)
        updates.value = "Up to date";
    else if (update.status == 3)
        updates.value = "Could not check";
    else
        updates.value = message.isNotEmpty() ? message : "Not checked";

    // The row count feeds getRowsTop and resized, so the keys are laid out again below.
    rows = {{"Version", version, false}, updates};

    checkKey.setEnabled (!busy);
    resized();
    repaint();
}

void AboutCard::checkForUpdates()
{
    // Ignores a second click while a check is running and does nothing when no check action was
    // supplied.
    if (!info.checkForUpdates || busy)
        return;

    busy = true;
    message.clear();
    refresh();

    info.checkForUpdates (
        [safeThis = juce::Component::SafePointer<AboutCard> (this)] (const juce::String& text)
        {
            // The card may have closed while the check ran; then the result is not ours to show.
            if (auto* card = safeThis.getComponent())
            {
                card->busy = false;
                card->message = text;
                card->refresh();
            }
        });
}

void AboutCard::openManual()
{
    if (info.openManual)
        info.openManual();
    else if (info.manualUrl.isNotEmpty())
        Launcher::openInBrowser (info.manualUrl);
}

// Centres the rows and keys vertically, never above 52. With a height of 400, no credits and two
// rows: (400 + 18 - 72 - 236) / 2 = 55, so the rows start at 107.
int AboutCard::getRowsTop() const noexcept
{
    const int creditsRoom = info.credits.isEmpty() ? 18 : 0;
    return 52 + juce::jmax (0, (getHeight() + creditsRoom - rowHeight * (int) rows.size() - 236) / 2);
}

int AboutCard::getFooterTop() const noexcept
{
    // The footer block is 18 pixels a line: 54 for three lines, 72 when the credits add a fourth.
    // With a height of 400 and no credits the footer starts at 316.
    return getHeight() - 30 - (info.credits.isEmpty() ? 54 : 72);
}

void AboutCard::resized()
{
    int x = rightX;
    // The keys sit 28 pixels below the last row; with the rows at 107 that is 107 + 72 + 28 = 207.
    const int y = getRowsTop() + rowHeight * (int) rows.size() + 28;

    for (auto* key : {&checkKey, &manualKey, &siteKey})
    {
        // Each key is as wide as its label plus 20 pixels a side, and the keys run left to right
        // from rightX with keyGap between them.
        const int width = (int) std::ceil (textWidth (keyFont(), key->getButtonText())) + 40;
        key->setBounds (x, y, width, keyHeight);
        x += width + keyGap;
    }
}

void AboutCard::paint (juce::Graphics& g)
{
    paintLeftColumn (g);

    const float h = (float) getHeight();
    float y = h / 2.0f;

    // With a monogram the block starts 115 above the middle and the name goes 154 further down;
    // without one the name sits 38 above the middle.
    if (info.monogram != nullptr)
    {
        y -= 115.0f;
        info.monogram->drawWithin (g, {36.0f, y, 268.0f, 128.0f}, juce::RectanglePlacement::centred, 1.0f);
        y += 154.0f;
    }
    else
    {
        y -= 38.0f;
    }

    g.setColour (palette::window);
    g.setFont (font (condensedBlack, 40.0f, 0.06f));
    g.drawText (info.name, juce::Rectangle<float> (36.0f, y, 268.0f, 40.0f), juce::Justification::centred, false);

    y += 56.0f;
    g.setColour (palette::inkSoft);
    g.setFont (font (condensedSemiBold, 15.0f, 0.16f));
    g.drawText (info.subtitle, juce::Rectangle<float> (12.0f, y, 316.0f, 20.0f), juce::Justification::centred, false);

    // u is the right column's width, leaving 36 pixels on the right. A card 820 wide gives u =
    // 404; any card narrower than rightX + 1 gives 0 and the right column collapses.
    const float u = getWidth() < rightX + 1 ? 0.0f : juce::jmax (0.0f, (float) getWidth() - 416.0f);
    paintRows (g, u);
    paintFooter (g, u);
}

void AboutCard::paintLeftColumn (juce::Graphics& g)
{
    const float h = (float) getHeight();
    // The save state undoes the rounded clip once the column is painted, so the rows and footer
    // are not clipped to it.
    juce::Graphics::ScopedSaveState clip (g);

    juce::Path cardShape;
    cardShape.addRoundedRectangle (getLocalBounds().toFloat(), 16.0f);
    g.reduceClipRegion (cardShape);

    const juce::Rectangle<float> column (0.0f, 0.0f, 340.0f, h);
    g.setGradientFill (juce::ColourGradient (palette::frost.withAlpha ((std::uint8_t) 0xeb), 0.0f, 0.0f,
                                             palette::paper.withAlpha ((std::uint8_t) 0x8c), 340.0f, h, false));
    g.fillRect (column);
    g.setGradientFill (juce::ColourGradient (palette::window.withAlpha ((std::uint8_t) 0x0f), 0.0f, 0.0f,
                                             palette::window.withAlpha ((std::uint8_t) 0x00), 0.0f, h / 2.0f, false));
    g.fillRect (column);

    g.setColour (palette::window.withAlpha ((std::uint8_t) 0x1a));
    g.fillRect (339.0f, 0.0f, 1.0f, h);
}

void AboutCard::paintRows (juce::Graphics& g, float u)
{
    // Labels take 34% of u and values the rest. With u = 404 the values start at 380 + 137 = 517
    // and are 267 wide.
    const float labelWidth = 0.34f * u;
    const int valueX = rightX + juce::roundToInt (labelWidth);
    const int valueWidth = juce::roundToInt (u - labelWidth);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const int y = getRowsTop() + rowHeight * (int) i;

        g.setColour (palette::inkFaint);
        g.setFont (font (condensedSemiBold, 15.0f, 0.04f));
        g.drawText (row.label, juce::Rectangle<float> ((float) rightX, (float) y, labelWidth, (float) rowHeight),
                    juce::Justification::centredLeft, false);

        g.setColour (row.highlight ? palette::brass.colour() : palette::window.colour());
        g.setFont (font (condensedSemiBold, 16.0f, 0.03f));
        // Fitted text shrinks a long value to at most 90% horizontal scale on one line before
        // cutting it.
        g.drawFittedText (row.value, {valueX, y, valueWidth, rowHeight}, juce::Justification::centredLeft, 1, 0.9f);

        g.setColour (palette::window.withAlpha ((std::uint8_t) 0x17));
        g.fillRect ((float) rightX, (float) (y + rowHeight - 1), u, 1.0f);
    }
}

juce::StringArray AboutCard::footerLines() const
{
    juce::StringArray lines;
    lines.add (juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 2026 Halvik DSP. All rights reserved.")));
    // The credits line is added only when set, which is why the footer block grows from 54 to 72.
    if (info.credits.isNotEmpty())
        lines.add (info.credits);
    lines.add (info.trademark);
    lines.add ("All other trademarks are the property of their owners.");
    return lines;
}

void AboutCard::paintFooter (juce::Graphics& g, float u)
{
    const int f = getFooterTop();
    const int block = info.credits.isEmpty() ? 54 : 72;

    g.setColour (palette::window.withAlpha ((std::uint8_t) 0x1a));
    g.fillRect ((float) rightX, (float) (f - 12), u, 1.0f);

    float logoWidth = 0.0f;
    if (info.logo != nullptr)
    {
        const auto bounds = info.logo->getDrawableBounds();
        // The logo keeps its aspect at a height of 22: bounds of 200 by 50 give a width of 88.
        // Empty bounds give a width of 0.
        logoWidth = bounds.getHeight() > 0.0f ? logoHeight * bounds.getWidth() / bounds.getHeight() : 0.0f;
        // The logo is right-aligned and centred vertically in the footer block, since 11 is half
        // its height.
        const juce::Rectangle<float> area ((float) rightX + u - logoWidth, (float) f + (float) block / 2.0f - 11.0f,
                                           logoWidth, logoHeight);
        info.logo->drawWithin (g, area, juce::RectanglePlacement::stretchToFit, 0.85f);
    }

    const auto lines = footerLines();
    g.setFont (font (condensedSemiBold, 13.0f, 0.03f));
    for (int i = 0; i < lines.size(); ++i)
    {
        g.setColour (i == 0 ? palette::inkSoft.colour() : palette::inkFaint.colour());
        // The text stops 20 pixels short of the logo, and the last argument lets long lines end in
        // an ellipsis.
        g.drawText (lines[i],
                    juce::Rectangle<float> ((float) rightX, (float) (f + 18 * i), u - logoWidth - 20.0f, 18.0f),
                    juce::Justification::centredLeft, true);
    }
}
} // namespace halvik
